#include "recording_canvas.h"
#include "simulation/null_canvas.h"
#include "simulation/painting.h"
#include "world/setup.h"

#include <gtest/gtest.h>

namespace ambrevil {
namespace {

class Painting : public testing::Test {
protected:
    void SetUp() override {
        World.LayerFactory = MakeNullLayer;
        World.Rng.SeedSource = FixedSeed(5);
        SetupWorld(World, SetupValues{});
        auto canvas = std::make_unique<test::TRecordingCanvas>();
        Canvas = canvas.get();
        World.CellLayer = std::move(canvas);
    }
    TWorld World;
    test::TRecordingCanvas* Canvas = nullptr;
};

TEST_F(Painting, ColumnIsRoundedNotTruncated) {
    const struct {
        int32_t X, Column;
    } cases[] = {{2, 0}, {3, 0}, {4, 1}, {9, 2}, {15, 2}, {402, 66}, {403, 66}};
    for (const auto& c : cases) {
        for (TCell& cell : World.Cells())
            cell.Chemical = 10;
        ZeichenPanelMouseDown(World, TMouseButton::Left);
        ZeichenPanelMouseMove(World, c.X, c.X);
        ZeichenPanelMouseUp(World);
        EXPECT_EQ(World.Cell(c.Column, c.Column).Chemical, 255) << "X " << c.X;
    }
    EXPECT_TRUE(Canvas->Calls.empty()) << "left painting shows at the next step";
}

TEST_F(Painting, PressAndReleaseWithoutMovePaintNothing) {
    ZeichenPanelMouseDown(World, TMouseButton::Left);
    ZeichenPanelMouseUp(World);
    ZeichenPanelMouseMove(World, 30, 30);
    for (const TCell& cell : World.Cells())
        EXPECT_EQ(cell.Chemical, 10);
    ZeichenPanelMouseDown(World, TMouseButton::Other);
    ZeichenPanelMouseMove(World, 30, 30);
    EXPECT_EQ(World.Cell(5, 5).Chemical, 10);
}

TEST_F(Painting, RightErasesAndRepaintsAtOnceButNotASecondTime) {
    World.Cell(5, 5).Chemical = 200;
    World.Cell(5, 5).DrawnChemical = 200;
    ZeichenPanelMouseDown(World, TMouseButton::Right);
    ZeichenPanelMouseMove(World, 30, 30);
    EXPECT_EQ(World.Cell(5, 5).Chemical, 1);
    ASSERT_EQ(Canvas->Calls.size(), 3u);
    EXPECT_EQ(Canvas->Calls[0], (test::TCanvasCall{"brush", {GrayColor(254)}}));
    ZeichenPanelMouseMove(World, 31, 31);
    EXPECT_EQ(Canvas->Calls.size(), 3u);
}

TEST_F(Painting, LeftWinsWithBothButtonsAndEitherReleaseEndsBoth) {
    ZeichenPanelMouseDown(World, TMouseButton::Right);
    ZeichenPanelMouseDown(World, TMouseButton::Left);
    ZeichenPanelMouseMove(World, 60, 60);
    EXPECT_EQ(World.Cell(10, 10).Chemical, 255);
    ZeichenPanelMouseUp(World);
    EXPECT_FALSE(World.LeftButtonDown);
    EXPECT_FALSE(World.RightButtonDown);
}

TEST_F(Painting, PositionsOffThePanelPaintNothing) {
    ZeichenPanelMouseDown(World, TMouseButton::Left);
    for (const auto& [x, y] : {std::pair{-1, 10}, {10, -1}, {404, 10}, {10, 404}, {-500, 9000}})
        ZeichenPanelMouseMove(World, x, y);
    for (const TCell& cell : World.Cells())
        EXPECT_EQ(cell.Chemical, 10);
}

TEST_F(Painting, OriginKeepsItsColourWhenErased) {
    TCell& cell = World.Cell(7, 7);
    cell.IsOrigin = true;
    cell.Chemical = cell.DrawnChemical = 100;
    ZeichenPanelMouseDown(World, TMouseButton::Right);
    ZeichenPanelMouseMove(World, 42, 42);
    ASSERT_FALSE(Canvas->Calls.empty());
    EXPECT_EQ(Canvas->Calls[0], (test::TCanvasCall{"brush", {clRed}}));
}

} // namespace
} // namespace ambrevil
