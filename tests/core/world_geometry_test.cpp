#include "simulation/setup.h"
#include "simulation/world.h"

#include <gtest/gtest.h>

namespace ambrevil {
namespace {

struct GridCase {
    int32_t CellSize;
    int32_t HalfCell;
    int32_t Columns;
};

class WorldValues : public testing::TestWithParam<GridCase> {};

TEST_P(WorldValues, FollowFromCellSizeOnTheDefaultPanel) {
    const GridCase c = GetParam();
    TWorld world;
    world.DrawsLayers = false;
    SetupValues values;
    values.CellSize = c.CellSize;
    SetupWorld(world, values);
    EXPECT_EQ(world.HalfCell, c.HalfCell);
    EXPECT_EQ(world.ColCount, c.Columns);
    EXPECT_EQ(world.RowCount, c.Columns);
    const auto last = world.Cell(c.Columns - 1, c.Columns - 1);
    EXPECT_EQ(last.PositionX, (c.Columns - 1) * c.CellSize + c.HalfCell);
    EXPECT_EQ(last.Size, c.HalfCell);
    EXPECT_EQ(last.FillColor, 0);
}

INSTANTIATE_TEST_SUITE_P(CellSizes, WorldValues,
                         testing::Values(GridCase{6, 3, 67}, GridCase{8, 4, 50}, GridCase{5, 2, 81},
                                         GridCase{7, 4, 58}, GridCase{9, 4, 45},
                                         GridCase{2, 1, 202}, GridCase{10, 5, 40},
                                         GridCase{20, 10, 20}));

TEST(WorldGeometry, CellCentresAtDefaultSize) {
    TWorld world;
    world.DrawsLayers = false;
    SetupWorld(world, SetupValues{});
    EXPECT_EQ(world.Cell(0, 0).PositionX, 3);
    EXPECT_EQ(world.Cell(0, 0).PositionY, 3);
    EXPECT_EQ(world.Cell(66, 66).PositionX, 399);
    EXPECT_EQ(world.Cell(66, 66).PositionY, 399);
    EXPECT_EQ(world.Cell(12, 40).PositionX, 75);
    EXPECT_EQ(world.Cell(12, 40).PositionY, 243);
}

TEST(WorldGeometry, WrapCellCorrectsOnceEachWay) {
    TWorld world;
    world.ColCount = 67;
    world.RowCount = 50;
    struct Case {
        int32_t Column, Row, WantColumn, WantRow;
    };
    for (const Case c : {Case{-1, 5, 66, 5}, Case{67, 50, 0, 0}, Case{66, -1, 66, 49},
                         Case{12, 7, 12, 7}, Case{0, 49, 0, 49}, Case{-1, -1, 66, 49}}) {
        int32_t column = c.Column;
        int32_t row = c.Row;
        world.WrapCell(column, row);
        EXPECT_EQ(column, c.WantColumn) << c.Column << "," << c.Row;
        EXPECT_EQ(row, c.WantRow) << c.Column << "," << c.Row;
    }
}

TEST(WorldGeometry, CellDistanceIsRoundedFlatEuclidean) {
    struct Case {
        int32_t A, B, C, D, Want;
    };
    for (const Case c : {Case{0, 0, 3, 4, 5}, Case{0, 0, 1, 1, 1}, Case{0, 0, 1, 2, 2},
                         Case{2, 7, 2, 7, 0}, Case{0, 0, 66, 0, 66}, Case{0, 0, 201, 201, 284}}) {
        EXPECT_EQ(TWorld::CellDistance(c.A, c.B, c.C, c.D), c.Want);
        EXPECT_EQ(TWorld::CellDistance(c.C, c.D, c.A, c.B), c.Want) << "symmetric";
    }
}

TEST(WorldGeometry, ClearWorldReleasesEverythingAndANewSetupTakesTheNewShape) {
    TWorld world;
    SetupWorld(world, SetupValues{});
    world.StepCount = 12;
    world.ClearWorld();
    EXPECT_FALSE(world.HasWorld());
    EXPECT_TRUE(world.Agents.empty());
    EXPECT_EQ(world.CellLayer, nullptr);
    EXPECT_EQ(world.AgentLayer, nullptr);
    EXPECT_EQ(world.StepCount, 0);

    SetupValues values;
    values.CellSize = 10;
    values.NumberOfAgents = 7;
    SetupWorld(world, values);
    EXPECT_EQ(world.ColCount, 40);
    EXPECT_EQ(world.CellCount(), 40u * 40u);
    EXPECT_EQ(world.Agents.size(), 7u);
}

} // namespace
} // namespace ambrevil
