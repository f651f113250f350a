// SPDX-License-Identifier: MIT
#include "simulation/painting.h"
#include "simulation/setup.h"

#include <gtest/gtest.h>

namespace ambrevil {
namespace {

// The default world (cell size 6) with every cell at chemical 10, as painted by the setup.
class Painting : public testing::Test {
protected:
    void SetUp() override {
        // The seed source is set before the setup runs, so the world comes out the same for every
        // test.
        World.Rng.SeedSource = FixedSeed(5);
        SetupWorld(World, TSetupValues{});
    }
    // The colour of the pixel at the centre of the cell at Column, Row.
    uint32_t CentrePixel(int32_t Column, int32_t Row) const {
        const auto cell = World.Grid().Cell(Column, Row);
        return World.CellLayer()->Pixel(cell.PositionX, cell.PositionY);
    }
    TWorld World;
};

// With cells of 6 pixels the column is X / 6 rounded, and the halves here go to the even
// neighbour: 3 / 6 = 0.5 gives 0, 9 / 6 = 1.5 gives 2, 15 / 6 = 2.5 gives 2. At the far edge 402 /
// 6 = 67 still has to land in column 66.
TEST_F(Painting, ColumnIsRoundedNotTruncated) {
    const struct {
        int32_t X, Column;
    } cases[] = {{2, 0}, {3, 0}, {4, 1}, {9, 2}, {15, 2}, {402, 66}, {403, 66}};
    const std::vector<uint32_t> before(World.CellLayer()->Pixels(),
                                       World.CellLayer()->Pixels() + 404 * 404);
    for (const auto& c : cases) {
        // TCell refers to the grid's storage, so writing through the loop's copy resets the cell
        // itself. Without the reset, cells painted by earlier cases would be counted below.
        for (TCell cell : World.Grid().AllCells())
            cell.Chemical = 10;
        PaintCell(World, c.X, c.X, true, false);
        EXPECT_EQ(World.Grid().Cell(c.Column, c.Column).Chemical, 255) << "X " << c.X;
        int32_t painted = 0;
        for (const auto cell : World.Grid().AllCells())
            painted += cell.Chemical == 255 ? 1 : 0;
        EXPECT_EQ(painted, 1) << "X " << c.X;
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), World.CellLayer()->Pixels()))
        << "left painting shows at the next step";
}

TEST_F(Painting, NoButtonPaintsNothing) {
    PaintCell(World, 30, 30, false, false);
    for (const auto cell : World.Grid().AllCells())
        EXPECT_EQ(cell.Chemical, 10);
}

TEST_F(Painting, RightErasesAndRepaintsAtOnceButNotASecondTime) {
    // Chemical and painted chemical start equal, so only the erase's move from 200 to 1 can cause
    // the repaint; the gray is then 255 - 1 = 254.
    World.Grid().Cell(5, 5).Chemical = 200;
    World.Grid().Cell(5, 5).DrawnChemical = 200;
    PaintCell(World, 30, 30, false, true);
    EXPECT_EQ(World.Grid().Cell(5, 5).Chemical, 1);
    EXPECT_EQ(CentrePixel(5, 5), World.CellLayer()->ToPixel(GrayColor(254)));
    // Drawn again at 1, so a second erase finds nothing to repaint: a mark made on the layer in
    // between stays.
    World.CellLayer()->SetBrushColor(clRed);
    World.CellLayer()->SetPenColor(clRed);
    World.CellLayer()->Rectangle(30, 30, 36, 36);
    // 31 / 6 = 5.17 rounds to 5, the same cell as before.
    PaintCell(World, 31, 31, false, true);
    EXPECT_EQ(CentrePixel(5, 5), World.CellLayer()->ToPixel(clRed));
}

TEST_F(Painting, LeftWinsWithBothButtons) {
    PaintCell(World, 60, 60, true, true);
    EXPECT_EQ(World.Grid().Cell(10, 10).Chemical, 255);
}

TEST_F(Painting, PositionsOffThePanelPaintNothing) {
    // The panel's pixels run from 0 to 403, so 404 is the first position off it; one bad
    // coordinate is enough.
    for (const auto& [x, y] : {std::pair{-1, 10}, {10, -1}, {404, 10}, {10, 404}, {-500, 9000}})
        PaintCell(World, x, y, true, false);
    for (const auto cell : World.Grid().AllCells())
        EXPECT_EQ(cell.Chemical, 10);
}

TEST_F(Painting, OriginKeepsItsColourWhenErased) {
    TCell cell = World.Grid().Cell(7, 7);
    cell.IsOrigin = true;
    // Erasing moves the chemical 99 away from what was painted, which forces a repaint; a plain
    // cell would turn gray 254 here.
    cell.Chemical = cell.DrawnChemical = 100;
    PaintCell(World, 42, 42, false, true);
    EXPECT_EQ(CentrePixel(7, 7), World.CellLayer()->ToPixel(clRed));
}

TEST(PaintingWithoutLayers, ErasingStillTakesThePaintingState) {
    TWorld world;
    TSetupValues values;
    values.DrawsLayers = false;
    SetupWorld(world, values);
    world.Grid().Cell(5, 5).Chemical = 200;
    world.Grid().Cell(5, 5).DrawnChemical = 200;
    PaintCell(world, 30, 30, false, true);
    // With no pixels to compare, the repaint shows only in the cell's own state.
    EXPECT_EQ(world.Grid().Cell(5, 5).DrawnChemical, 1);
    EXPECT_EQ(world.Grid().Cell(5, 5).GrayLevel, 254);
}

} // namespace
} // namespace ambrevil
