// SPDX-License-Identifier: MIT
#include "first_world.h"
#include "simulation/setup.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace ambrevil {
namespace {

// Turns layers off whatever the caller asked for, so tests that look at pixels must call
// SetupWorld themselves. The seed source returns the same seed at each Randomize.
TWorld MakeWorld(TSetupValues values, uint32_t seed = 7) {
    TWorld world;
    world.Rng.SeedSource = FixedSeed(seed);
    values.DrawsLayers = false;
    SetupWorld(world, values);
    return world;
}

// Each draw sets the state to state * 134775813 + 1 modulo 2^32 and returns the upper 32 bits of
// state * n. For the second draw, 134775814 * 67 / 2^32 is about 2.1, which gives 2.
TEST(Generator, FollowsTheLinearCongruentialRule) {
    TRandom rng;
    EXPECT_EQ(rng.Random(67), 0); // state 1
    EXPECT_EQ(rng.State, 1u);
    EXPECT_EQ(rng.Random(67), 2); // state 134775814
    EXPECT_EQ(rng.State, 134775814u);
    rng.State = 0xFFFFFFFFu; // wraps to 0xF7F77BFC; its upper part times 100
    EXPECT_EQ(rng.Random(100), 96);
    // A range of zero or less gives 0 but still uses up one step, so later draws don't depend on
    // whether the range was valid.
    for (const int32_t n : {0, -1, INT32_MIN}) {
        const uint32_t before = rng.State;
        EXPECT_EQ(rng.Random(n), 0) << n;
        EXPECT_EQ(rng.State, before * 134775813u + 1u) << "a draw of " << n << " still advances";
    }
    rng.SeedSource = FixedSeed(42);
    rng.Randomize();
    EXPECT_EQ(rng.State, 42u);
}

// The origins are drawn before the first Randomize, from the generator's start state, so the seed
// MakeWorld is given has no effect on them.
TEST(Setup, FirstWorldFromTheStartStateHasTheKnownOrigins) {
    const TWorld world = MakeWorld(TSetupValues{});
    EXPECT_EQ(world.Origins, test::kFirstWorldOrigins);
}

// Distances worked out along each row are the rounded roots themselves, on a grid as wide as a
// panel may be.
TEST(Setup, DistancesAlongARowAreTheRoundedRoots) {
    TSetupValues values;
    // One pixel per cell makes the grid as many columns wide as the panel has pixels, while seven
    // rows keep the test quick.
    values.CellSize = 1;
    values.PanelWidth = kMaxPanelPixels;
    values.PanelHeight = 7;
    values.NumberOfAgents = 0;
    values.DrawsLayers = false;
    const TWorld world = MakeWorld(values);
    const TGrid& grid = world.Grid();
    int32_t far = 0;
    for (int32_t j = 0; j < grid.RowCount(); ++j) {
        for (int32_t i = 0; i < grid.ColCount(); ++i) {
            const TCellDistances& d = grid.CellDistances(i, j);
            for (std::size_t k = 0; k < kOriginCount; ++k)
                ASSERT_EQ(d.Distances[k],
                          TGrid::CellDistance(i, j, world.Origins[k].Column, world.Origins[k].Row))
                    << i << ", " << j << " from origin " << k;
            // Guards the test itself: without a cell this far from origin 0, the comparisons above
            // would say nothing about large distances.
            far += d.Distances[0] > 10000 ? 1 : 0;
        }
    }
    EXPECT_GT(far, 0) << "distances past 10000 are covered";
}

TEST(Setup, DefaultWorldFacts) {
    const TWorld world = MakeWorld(TSetupValues{});
    ASSERT_EQ(world.Grid().ColCount(), 67);
    int32_t origins = 0;
    int32_t resources = 0;
    for (int32_t j = 0; j < 67; ++j) {
        for (int32_t i = 0; i < 67; ++i) {
            const auto cell = world.Grid().Cell(i, j);
            const TCellDistances& d = world.Grid().CellDistances(i, j);
            EXPECT_EQ(cell.Chemical, 10);
            EXPECT_EQ(cell.DrawnChemical, 10);
            EXPECT_EQ(cell.GrayLevel, 245);
            // The resource block is the centre cell (34, 34) and two cells each way, 5 x 5, which
            // is the 25 counted below.
            const bool inBlock = i >= 32 && i <= 36 && j >= 32 && j <= 36;
            EXPECT_EQ(cell.IsResource, inBlock);
            resources += cell.IsResource;
            origins += cell.IsOrigin;
            int32_t nearest = 0;
            for (int32_t k = 0; k < kOriginCount; ++k) {
                const TGridPoint o = world.Origins[k];
                EXPECT_EQ(d.Distances[k], TGrid::CellDistance(i, j, o.Column, o.Row));
                // The strict comparison keeps the lower origin number on a tie, the rule setup has
                // to follow as well.
                if (d.Distances[k] < d.Distances[nearest])
                    nearest = k;
            }
            EXPECT_EQ(d.NearestOrigin, nearest);
            EXPECT_EQ(d.MinDistance, d.Distances[nearest]);
        }
    }
    EXPECT_EQ(resources, 25);
    // Ten flagged cells also show that no two origins of this world share a cell.
    EXPECT_EQ(origins, 10);
    for (const TGridPoint o : world.Origins)
        EXPECT_EQ(world.Grid().CellDistances(o.Column, o.Row).MinDistance, 0);
    ASSERT_EQ(world.Agents().size(), 200u);
    for (std::size_t index = 0; index < world.Agents().size(); ++index) {
        const TAgent& agent = world.Agents()[index];
        // Agents are dealt out to the ten origins in turn: agent 13 starts at origin 3, and each
        // origin gets 20 of the 200.
        const TGridPoint home = world.Origins[index % 10];
        EXPECT_EQ(agent.CellX, home.Column);
        EXPECT_EQ(agent.CellY, home.Row);
        EXPECT_EQ(agent.HomeX, home.Column);
        // The pixel position is the centre of a 6-pixel cell: column 34 gives 34 * 6 + 3 = 207.
        EXPECT_EQ(agent.PosX, home.Column * 6 + 3);
        EXPECT_EQ(agent.PosY, home.Row * 6 + 3);
        EXPECT_TRUE(agent.Searching);
        EXPECT_EQ(agent.KnowsCenter, 0);
        EXPECT_EQ(agent.Radius, 2);
        EXPECT_EQ(agent.CenterX, 34);
        EXPECT_EQ(agent.CenterY, 34);
        EXPECT_GE(agent.Heading, 0);
        EXPECT_LT(agent.Heading, 360);
        // Sensing has an entry for each agent from the start, but it holds no candidates after
        // setup.
        EXPECT_TRUE(world.Sensing()[index].Candidates.empty());
    }
    EXPECT_EQ(SniffMethodAfterSetup(world.SetupMode), kHillClimbing);
    EXPECT_EQ(world.StepCount, 0);
}

TEST(Setup, DrawsInOrderReseedsTwiceAndGivesHeadingsFromTheSecondSeed) {
    // Setup mode: 20 origin draws from the state as it is, Randomize in InitCells, Randomize in
    // PlaceAgents, then one heading draw per agent.
    TSetupValues values;
    values.NumberOfAgents = 3;
    values.DrawsLayers = false;
    int32_t seedCalls = 0;
    TWorld world;
    // Returns 1000, 1001, 1002 and so on, so the state left behind tells which reseeding came
    // last. The counter is captured by reference, so the test can read and reset it.
    world.Rng.SeedSource = [&seedCalls] { return static_cast<uint32_t>(1000 + seedCalls++); };
    SetupWorld(world, values);
    EXPECT_EQ(seedCalls, 2);
    TRandom expect;
    // The second seed. Randomize replaces the state, so nothing drawn after the first seed, 1000,
    // can affect the headings.
    expect.State = 1001;
    for (const TAgent& agent : world.Agents())
        EXPECT_EQ(agent.Heading, expect.Random(360));
    // Equal states show that setup draws nothing more after the last heading.
    EXPECT_EQ(world.Rng.State, expect.State);

    // Plain mode: a third Randomize in InitCellsPlain; column, row, heading per agent.
    values.SetupMode = false;
    values.KnowsCenter = true;
    world.ClearWorld();
    // Starts the seeds at 1000 again, so the third Randomize of plain mode gives the 1002 expected
    // below.
    seedCalls = 0;
    SetupWorld(world, values);
    EXPECT_EQ(seedCalls, 3);
    expect.State = 1002;
    for (const TAgent& agent : world.Agents()) {
        // The three checks must stay in this order, since each call advances the expected
        // generator: column, row, then heading.
        EXPECT_EQ(agent.CellX, expect.Random(67));
        EXPECT_EQ(agent.CellY, expect.Random(67));
        EXPECT_EQ(agent.Heading, expect.Random(360));
        EXPECT_EQ(agent.KnowsCenter, 0) << "plain mode ignores the centre box";
    }
}

TEST(Setup, PlainModeCellsAndMethod) {
    TSetupValues values;
    values.SetupMode = false;
    const TWorld world = MakeWorld(values);
    for (std::size_t i = 0; i < world.Grid().CellCount(); ++i) {
        // Plain mode works out no distances: the nearest one is a fixed 10000 and the entries for
        // the origins stay 0.
        EXPECT_EQ(world.Grid().Distances()[i].MinDistance, 10000);
        EXPECT_EQ(world.Grid().Distances()[i].Distances[3], 0);
    }
    for (const auto cell : world.Grid().AllCells()) {
        EXPECT_EQ(cell.Chemical, 1);
        EXPECT_EQ(cell.DrawnChemical, 1);
        EXPECT_EQ(cell.GrayLevel, 254);
        EXPECT_FALSE(cell.IsOrigin);
        EXPECT_FALSE(cell.IsResource);
    }
    // Homes are still dealt out from the ten origins, although no cell is flagged as one.
    for (std::size_t index = 0; index < world.Agents().size(); ++index)
        EXPECT_EQ(world.Agents()[index].HomeX, world.Origins[index % 10].Column);
    EXPECT_EQ(SniffMethodAfterSetup(false), kRouletteWheel);
}

TEST(Setup, CentreBoxAndOtherSizes) {
    TSetupValues values;
    values.KnowsCenter = true;
    values.NumberOfAgents = 10000;
    TWorld world = MakeWorld(values);
    int32_t atOrigin0 = 0;
    for (const TAgent& agent : world.Agents()) {
        EXPECT_EQ(agent.KnowsCenter, 1);
        // The index test counts only agents dealt to origin 0. Without it, agents of another
        // origin drawn on the same cell would be counted too. One in ten of 10000 is 1000.
        atOrigin0 += agent.HomeX == world.Origins[0].Column &&
                     agent.HomeY == world.Origins[0].Row &&
                     (&agent - world.Agents().data()) % 10 == 0;
    }
    EXPECT_EQ(atOrigin0, 1000);

    values = TSetupValues{};
    values.CellSize = 8;
    values.NumberOfAgents = 1;
    world = MakeWorld(values);
    // 404 / 8 is 50 whole cells, with 4 pixels left over.
    ASSERT_EQ(world.Grid().ColCount(), 50);
    std::set<std::pair<int32_t, int32_t>> block;
    for (int32_t j = 0; j < 50; ++j)
        for (int32_t i = 0; i < 50; ++i)
            if (world.Grid().Cell(i, j).IsResource)
                block.insert({i, j});
    EXPECT_EQ(block.size(), 25u);
    // The pairs are ordered by column and then row, so the first and last are opposite corners of
    // the block, two cells either side of the centre at 25.
    EXPECT_EQ(*block.begin(), std::make_pair(23, 23));
    EXPECT_EQ(*block.rbegin(), std::make_pair(27, 27));
    EXPECT_EQ(world.Agents()[0].CenterX, 25);
    EXPECT_EQ(world.Agents()[0].CellX, world.Origins[0].Column);
}

// Builds the grid directly so that the origins can be chosen. Origins 0 and 4 share (2, 2), 7 is
// at (3, 2), and the other seven are at (15, 15), where 1 is the lowest number.
TEST(Setup, CoincidingOriginsKeepTheLowerNumber) {
    TWorld world;
    world.Build(TGridShape::For(6, 120, 120), 0, false); // 20 x 20
    std::array<TGridPoint, kOriginCount> origins;
    origins.fill({15, 15});
    origins[0] = {2, 2};
    origins[4] = {2, 2};
    origins[7] = {3, 2};
    InitCellsWithOrigins(world, origins);
    EXPECT_EQ(world.Grid().CellDistances(2, 2).NearestOrigin, 0);
    EXPECT_EQ(world.Grid().CellDistances(0, 0).NearestOrigin, 0);
    EXPECT_EQ(world.Grid().CellDistances(15, 15).NearestOrigin, 1);
    // Origin 7 is one cell away and origin 0 two, so a smaller distance wins over a lower number.
    EXPECT_EQ(world.Grid().CellDistances(4, 2).NearestOrigin, 7);
    int32_t flagged = 0;
    for (const auto cell : world.Grid().AllCells())
        flagged += cell.IsOrigin;
    // Ten origins lie on three different cells, and a shared cell is flagged once.
    EXPECT_EQ(flagged, 3);
}

TEST(Setup, PaintsEveryCellAndAgentOnItsLayer) {
    TSetupValues values;
    values.NumberOfAgents = 2;
    TWorld world;
    world.Rng.SeedSource = FixedSeed(1);
    // Called directly because MakeWorld would turn the layers off.
    SetupWorld(world, values);
    const TRasterLayer& cells = *world.CellLayer();
    const TRasterLayer& agents = *world.AgentLayer();
    // Every cell's square in gray 245, the 2-pixel strip beyond the last cell left white.
    for (int32_t y = 0; y < 404; y += 5)
        for (int32_t x = 0; x < 404; x += 5)
            ASSERT_EQ(cells.Pixel(x, y),
                      cells.ToPixel(x < 402 && y < 402 ? GrayColor(245) : clWhite))
                << x << "," << y;
    EXPECT_EQ(cells.BrushValue(), cells.ToPixel(GrayColor(245)));
    // Each agent a red dot at its cell's centre; the rest of the agent layer see-through, and the
    // layer left with the agents' pen and brush.
    int32_t opaque = 0;
    for (int32_t y = 0; y < 404; ++y)
        for (int32_t x = 0; x < 404; ++x)
            opaque += agents.Pixel(x, y) != 0 ? 1 : 0;
    for (const TAgent& a : world.Agents())
        EXPECT_EQ(agents.Pixel(a.PosX, a.PosY), agents.ToPixel(clRed));
    EXPECT_GT(opaque, 0);
    // A dot of radius 2 fits in a box of 4 x 4 pixels, so two agents can cover at most 32.
    EXPECT_LE(opaque, 2 * 16);
    EXPECT_EQ(agents.PenValue(), agents.ToPixel(clGray));
    EXPECT_EQ(agents.BrushValue(), agents.ToPixel(clRed));
    EXPECT_EQ(agents.PenWidthValue(), 1);
}

TEST(Setup, SetupWorldRefusesWhatCannotMakeAWorld) {
    // Each function spoils one field of otherwise default values, so a refusal can be put down to
    // that field.
    for (const auto& change : std::initializer_list<void (*)(TSetupValues&)>{
             [](TSetupValues& v) { v.CellSize = 0; }, [](TSetupValues& v) { v.CellSize = -4; },
             [](TSetupValues& v) { v.NumberOfAgents = -1; },
             [](TSetupValues& v) { v.PanelWidth = 0; },
             [](TSetupValues& v) { v.PanelHeight = kMaxPanelPixels + 1; },
             [](TSetupValues& v) { v.CellSize = 100; }}) {
        TSetupValues values;
        change(values);
        TWorld world;
        world.Rng.State = 77;
        EXPECT_THROW(SetupWorld(world, values), std::invalid_argument);
        EXPECT_FALSE(world.HasWorld());
        // The values must be checked before the first draw. Otherwise a refused setup would change
        // the origins of the next world.
        EXPECT_EQ(world.Rng.State, 77u) << "nothing drawn before the refusal";
    }
}

TEST(Setup, CheckSetupValuesRefusesGridsTooSmall) {
    TSetupValues values;
    EXPECT_EQ(CheckSetupValues(values), "");
    values.PanelWidth = 24; // 4 columns
    EXPECT_NE(CheckSetupValues(values), "");
    // The same 4 columns pass in plain mode, which flags no resource block. An empty text means
    // the values are accepted.
    values.SetupMode = false;
    EXPECT_EQ(CheckSetupValues(values), "");
    values.CellSize = 0;
    EXPECT_NE(CheckSetupValues(values), "");
}

// The cells keep their pixel geometry in 16 bits: a panel past the bound is refused, and the last
// cell of the largest one has its exact centre.
TEST(Setup, CheckSetupValuesBoundsThePanelSoCellGeometryFits) {
    TSetupValues values;
    values.CellSize = 20;
    values.NumberOfAgents = 1;
    values.PanelWidth = kMaxPanelPixels + 1;
    EXPECT_NE(CheckSetupValues(values), "");
    // The width goes back to a valid value so that the height alone causes the next refusal.
    values.PanelWidth = 404;
    values.PanelHeight = kMaxPanelPixels + 1;
    EXPECT_NE(CheckSetupValues(values), "");
    values.PanelHeight = kMaxPanelPixels;
    ASSERT_EQ(CheckSetupValues(values), "");
    TWorld world;
    values.DrawsLayers = false;
    SetupWorld(world, values);
    const auto last = world.Grid().Cell(world.Grid().ColCount() - 1, world.Grid().RowCount() - 1);
    // The last row starts at (rows - 1) * 20 pixels and its centre is 10 further on. Size holds
    // half the side of the cell, 10 for a cell of 20.
    EXPECT_EQ(last.PositionY, (world.Grid().RowCount() - 1) * 20 + 10);
    EXPECT_EQ(last.Size, 10);
}

} // namespace
} // namespace ambrevil
