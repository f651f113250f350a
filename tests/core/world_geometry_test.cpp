// SPDX-License-Identifier: MIT
#include "simulation/setup.h"
#include "simulation/world.h"

#include <gtest/gtest.h>

namespace ambrevil {
namespace {

// Pins down the geometry of the cell grid and how a world holds its parts. The parameterised cases
// and the default-size test send TSetupValues through SetupWorld and read the finished grid, while
// the wrapping and distance tests use TGrid without a world. The last two tests reuse one world:
// they clear it, set it up again with another shape, and hand parts straight to Adopt to see which
// combinations it takes.
struct GridCase {
    int32_t CellSize;
    int32_t HalfCell;
    int32_t Columns;
};

class WorldValues : public testing::TestWithParam<GridCase> {};

TEST_P(WorldValues, FollowFromCellSizeOnTheDefaultPanel) {
    const GridCase c = GetParam();
    TWorld world;
    TSetupValues values;
    values.CellSize = c.CellSize;
    values.DrawsLayers = false;
    SetupWorld(world, values);
    EXPECT_EQ(world.Grid().HalfCell(), c.HalfCell);
    EXPECT_EQ(world.Grid().ColCount(), c.Columns);
    EXPECT_EQ(world.Grid().RowCount(), c.Columns);
    const auto last = world.Grid().Cell(c.Columns - 1, c.Columns - 1);
    EXPECT_EQ(last.PositionX, (c.Columns - 1) * c.CellSize + c.HalfCell);
    EXPECT_EQ(last.Size, c.HalfCell);
}

// Both derived numbers round to nearest, with halves going to the even neighbour. On the 404
// panel, size 5 gives 80.8, so 81 columns, and size 8 gives 50.5, so 50. The half cell of 5 is
// 2.5, so 2, while that of 7 is 3.5, so 4.
INSTANTIATE_TEST_SUITE_P(CellSizes, WorldValues,
                         testing::Values(GridCase{6, 3, 67}, GridCase{8, 4, 50}, GridCase{5, 2, 81},
                                         GridCase{7, 4, 58}, GridCase{9, 4, 45},
                                         GridCase{2, 1, 202}, GridCase{10, 5, 40},
                                         GridCase{20, 10, 20}));

TEST(WorldGeometry, CellCentresAtDefaultSize) {
    TWorld world;
    TSetupValues values;
    values.DrawsLayers = false;
    SetupWorld(world, values);
    EXPECT_EQ(world.Grid().Cell(0, 0).PositionX, 3);
    EXPECT_EQ(world.Grid().Cell(0, 0).PositionY, 3);
    EXPECT_EQ(world.Grid().Cell(66, 66).PositionX, 399);
    EXPECT_EQ(world.Grid().Cell(66, 66).PositionY, 399);
    // Unequal indices show that the column comes first: 12 * 6 + 3 = 75 across and 40 * 6 + 3 =
    // 243 down.
    EXPECT_EQ(world.Grid().Cell(12, 40).PositionX, 75);
    EXPECT_EQ(world.Grid().Cell(12, 40).PositionY, 243);
}

TEST(WorldGeometry, WrapCellCorrectsOnceEachWay) {
    const TGrid grid(TGridShape::For(6, 402, 300)); // 67 x 50
    struct Case {
        int32_t Column, Row, WantColumn, WantRow;
    };
    // Each axis wraps by its own count, so column 67 and row 50 both become 0, and -1 becomes 66
    // or 49.
    for (const Case c : {Case{-1, 5, 66, 5}, Case{67, 50, 0, 0}, Case{66, -1, 66, 49},
                         Case{12, 7, 12, 7}, Case{0, 49, 0, 49}, Case{-1, -1, 66, 49}}) {
        int32_t column = c.Column;
        int32_t row = c.Row;
        grid.WrapCell(column, row);
        EXPECT_EQ(column, c.WantColumn) << c.Column << "," << c.Row;
        EXPECT_EQ(row, c.WantRow) << c.Column << "," << c.Row;
    }
}

TEST(WorldGeometry, CellDistanceIsRoundedFlatEuclidean) {
    struct Case {
        int32_t A, B, C, D, Want;
    };
    // Distances ignore the wrapping: columns 0 and 66 are 66 apart, though they would be
    // neighbours on a wrapped grid of 67. The root of 2 gives 1, and 284.26 gives 284.
    for (const Case c : {Case{0, 0, 3, 4, 5}, Case{0, 0, 1, 1, 1}, Case{0, 0, 1, 2, 2},
                         Case{2, 7, 2, 7, 0}, Case{0, 0, 66, 0, 66}, Case{0, 0, 201, 201, 284}}) {
        EXPECT_EQ(TGrid::CellDistance(c.A, c.B, c.C, c.D), c.Want);
        EXPECT_EQ(TGrid::CellDistance(c.C, c.D, c.A, c.B), c.Want) << "symmetric";
    }
}

TEST(WorldGeometry, ClearWorldReleasesEverythingAndANewSetupTakesTheNewShape) {
    TWorld world;
    SetupWorld(world, TSetupValues{});
    // No step is run here, so the count is set by hand to give ClearWorld something to reset.
    world.StepCount = 12;
    world.ClearWorld();
    EXPECT_FALSE(world.HasWorld());
    EXPECT_TRUE(world.Agents().empty());
    EXPECT_EQ(world.CellLayer(), nullptr);
    EXPECT_EQ(world.AgentLayer(), nullptr);
    EXPECT_EQ(world.StepCount, 0);

    TSetupValues values;
    values.CellSize = 10;
    values.NumberOfAgents = 7;
    SetupWorld(world, values);
    EXPECT_EQ(world.Grid().ColCount(), 40);
    EXPECT_EQ(world.Grid().CellCount(), 40u * 40u);
    EXPECT_EQ(world.Agents().size(), 7u);
}

// A world's parts are made together: a setup over a world of another shape, without clearing it
// first, leaves no part of the old one; parts that disagree are refused whole.
TEST(WorldGeometry, AWorldsPartsAreMadeTogether) {
    TWorld world;
    SetupWorld(world, TSetupValues{});
    TSetupValues values;
    values.CellSize = 20;
    values.PanelWidth = 300;
    values.NumberOfAgents = 3;
    values.DrawsLayers = false;
    SetupWorld(world, values);
    EXPECT_EQ(world.Grid().Shape(), TGridShape::For(20, 300, 404));
    // 300 / 20 gives 15 columns, and 404 / 20 = 20.2 rounds to 20 rows.
    EXPECT_EQ(world.Grid().CellCount(), 15u * 20u);
    EXPECT_EQ(world.Sensing().size(), 3u);
    EXPECT_FALSE(world.DrawsLayers());
    EXPECT_EQ(world.AgentLayer(), nullptr);

    const TGridShape shape = TGridShape::For(10, 100, 50);
    const auto layer = [&shape](int32_t Width) {
        return std::make_unique<TRasterLayer>(Width, shape.PanelHeight(), false);
    };
    // Refused in turn: two agents with one sensing entry, one layer without the other, and layers
    // of different widths.
    EXPECT_THROW(world.Adopt(TGrid(shape), TAgentList(2), TSensingList(1), nullptr, nullptr),
                 std::invalid_argument);
    EXPECT_THROW(world.Adopt(TGrid(shape), {}, {}, layer(100), nullptr), std::invalid_argument);
    EXPECT_THROW(world.Adopt(TGrid(shape), {}, {}, layer(100), layer(99)), std::invalid_argument);
    EXPECT_EQ(world.Grid().CellCount(), 15u * 20u) << "a refused world leaves the old one";
    world.Adopt(TGrid(shape), {}, {}, layer(100), layer(100));
    EXPECT_EQ(world.Grid().CellCount(), 50u);

    // The move must also reset the source's shape, or it would describe cells the grid no longer
    // holds.
    TGrid grid(shape);
    const TGrid moved(std::move(grid));
    EXPECT_EQ(moved.CellCount(), 50u);
    EXPECT_FALSE(grid.HasCells()); // NOLINT(bugprone-use-after-move): a moved-from grid is empty
    EXPECT_EQ(grid.Shape(), TGridShape());
}

} // namespace
} // namespace ambrevil
