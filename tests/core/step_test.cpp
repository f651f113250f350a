#include "agents/sensing.h"
#include "recording_canvas.h"
#include "simulation/null_canvas.h"
#include "simulation/step.h"
#include "world/setup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace ambrevil {
namespace {

// The evaporation rate as the window's label writes it for a scroll-bar position: position / 100
// with at most 15 significant digits, read back as a real.
long double RateFromLabel(int32_t Position) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", Position / 100.0);
    return std::strtold(text, nullptr);
}

TEST(EvaporationAmount, FollowsTheScrollBarTable) {
    const struct {
        int32_t From, To, Amount;
    } table[] = {{0, 5, 0},   {6, 14, 1},  {15, 25, 2}, {26, 34, 3}, {35, 45, 4},  {46, 54, 5},
                 {55, 65, 6}, {66, 74, 7}, {75, 85, 8}, {86, 94, 9}, {95, 100, 10}};
    for (const auto& row : table)
        for (int32_t p = row.From; p <= row.To; ++p)
            EXPECT_EQ(EvaporationAmount(RateFromLabel(p)), row.Amount) << "position " << p;
}

// A small plain world of empty cells and agents placed by hand.
class Step : public testing::Test {
protected:
    void Build(bool SetupMode, int32_t Agents) {
        World.LayerFactory = MakeNullLayer;
        World.Rng.SeedSource = FixedSeed(11);
        SetupValues values;
        values.SetupMode = SetupMode;
        values.NumberOfAgents = Agents;
        SetupWorld(World, values);
        for (TCell& cell : World.Cells()) {
            cell.Chemical = 0;
            cell.IsOrigin = cell.IsResource = false;
        }
    }

    // Puts agent i on (x, y) facing `Heading`, with a cone of one candidate (threshold 0 in the
    // parameters) and no wiggle, so its move is known.
    void Place(std::size_t i, int32_t x, int32_t y, int32_t Heading, bool Searching = true) {
        TAgent& a = World.Agents[i];
        a.CellX = x;
        a.CellY = y;
        a.Heading = Heading;
        a.Searching = Searching;
        a.KnowsCenter = 0;
    }

    StepParameters Straight(int32_t Mark = 50) const {
        StepParameters p;
        p.AngleThreshold = 0;
        p.WiggleThreshold = 0;
        p.MarkStrength = Mark;
        p.EvaporationRate = 0;
        return p;
    }

    TWorld World;
};

TEST_F(Step, EvaporationKeepsAFloorAboveTheAmountPlusTwo) {
    Build(false, 1);
    World.Cell(1, 1).Chemical = 8;
    World.Cell(2, 1).Chemical = 7;
    World.Cell(3, 1).Chemical = 10;
    EvaporateAndDraw(World, 0.5L);
    EXPECT_EQ(World.Cell(1, 1).Chemical, 3);
    EXPECT_EQ(World.Cell(2, 1).Chemical, 7);
    EXPECT_EQ(World.Cell(3, 1).Chemical, 5);
    EvaporateAndDraw(World, 0.5L);
    EXPECT_EQ(World.Cell(3, 1).Chemical, 5);
    World.Cell(1, 1).Chemical = 400;
    EvaporateAndDraw(World, 0.05L);
    EXPECT_EQ(World.Cell(1, 1).Chemical, 400);
}

TEST_F(Step, FirstHalfClearsAgentLayerRepaintsMovedCellsAndDrawsAgentsInOrder) {
    Build(false, 2);
    auto cells = std::make_unique<test::TRecordingCanvas>();
    auto agents = std::make_unique<test::TRecordingCanvas>();
    test::TRecordingCanvas& cellCalls = *cells;
    test::TRecordingCanvas& agentCalls = *agents;
    World.CellLayer = std::move(cells);
    World.AgentLayer = std::move(agents);
    for (TCell& cell : World.Cells())
        cell.DrawnChemical = 0;
    World.Cell(5, 0).Chemical = 60;
    World.Cell(4, 1).Chemical = 200;
    World.Cell(6, 2).Chemical = 4; // moved by less than 5: not repainted
    EvaporateAndDraw(World, 0.5L);
    const std::vector<test::TCanvasCall> wantCells{
        {"brush", {GrayColor(200)}}, {"pen", {GrayColor(200)}}, {"rect", {30, 0, 36, 6}},
        {"brush", {GrayColor(60)}},  {"pen", {GrayColor(60)}},  {"rect", {24, 6, 30, 12}}};
    EXPECT_EQ(cellCalls.Calls, wantCells);
    ASSERT_EQ(agentCalls.Calls.size(), 3u + 2 * 4u);
    EXPECT_EQ(agentCalls.Calls[2], (test::TCanvasCall{"rect", {0, 0, 404, 404}}));
    EXPECT_EQ(agentCalls.Calls[6].Args[0], World.Agents[0].PosX - 2);
    EXPECT_EQ(agentCalls.Calls[10].Args[0], World.Agents[1].PosX - 2);
}

TEST_F(Step, PlainModeMarksTheCellLeftAndWrapsAtTheEdge) {
    Build(false, 1);
    Place(0, 66, 0, 0); // east, off the right edge
    const TStepEvents events = DoStep(World, Straight());
    const TAgent& a = World.Agents[0];
    EXPECT_EQ(a.CellX, 0);
    EXPECT_EQ(a.CellY, 0);
    EXPECT_EQ(a.PosX, 3);
    EXPECT_EQ(World.Cell(66, 0).Chemical, 50);
    EXPECT_EQ(World.Cell(0, 0).Chemical, 0);
    EXPECT_EQ(World.Cell(0, 0).LastAgent, 0);
    EXPECT_EQ(World.StepCount, 1);
    EXPECT_EQ(events.FoundResource, 0);

    Place(0, 0, 0, 270); // north, off the top edge
    DoStep(World, Straight());
    EXPECT_EQ(World.Agents[0].CellY, 66);
    EXPECT_EQ(World.Agents[0].PosY, 399);
}

TEST_F(Step, MarkStrengthZeroLeavesNothing) {
    Build(false, 1);
    Place(0, 10, 10, 90);
    DoStep(World, Straight(0));
    EXPECT_EQ(World.Agents[0].CellY, 11);
    for (const TCell& cell : World.Cells())
        EXPECT_EQ(cell.Chemical, 0);
}

TEST_F(Step, SetupModeMarksOnlyWhileCarryingFromTheResourceOn) {
    Build(true, 1);
    TAgent& a = World.Agents[0];
    a.HomeX = 0;
    a.HomeY = 10;
    World.Cell(12, 10).IsResource = true;
    Place(0, 11, 10, 0);
    TStepEvents events = DoStep(World, Straight());
    EXPECT_EQ(a.CellX, 12);
    EXPECT_FALSE(a.Searching);
    EXPECT_EQ(events.FoundResource, 1);
    EXPECT_EQ(World.Cell(11, 10).Chemical, 0) << "a searching agent leaves no mark";
    // Carrying: aims home (180) and, with no scent, walks along the aim; the first mark goes on
    // the resource cell it leaves.
    events = DoStep(World, Straight());
    EXPECT_EQ(a.CellX, 11);
    EXPECT_EQ(World.Cell(12, 10).Chemical, 50);
    EXPECT_EQ(events.FoundResource, 0);
}

TEST_F(Step, ArrivingHomeSearchesAgainBeforeTheMark) {
    Build(true, 1);
    TAgent& a = World.Agents[0];
    a.HomeX = 20;
    a.HomeY = 20;
    Place(0, 20, 20, 0, false);
    const TStepEvents events = DoStep(World, Straight());
    EXPECT_TRUE(a.Searching);
    EXPECT_EQ(events.ReturnedHome, 1);
    EXPECT_EQ(a.CellX, 19) << "turned about: 180";
    EXPECT_EQ(World.Cell(20, 20).Chemical, 0);
}

TEST_F(Step, LaterAgentsOverwriteTheEnteredCellAndBothMarkTheLeftOne) {
    Build(false, 2);
    Place(0, 5, 5, 0);
    Place(1, 5, 5, 0);
    World.Agents[1].KnowsCenter = 1; // plain data: State records it whatever the mode
    World.Agents[1].CenterX = 5;
    World.Agents[1].CenterY = 5; // on the centre: aims 0, walks east like agent 0
    DoStep(World, Straight());
    EXPECT_EQ(World.Cell(5, 5).Chemical, 100);
    EXPECT_EQ(World.Cell(6, 5).LastAgent, 1);
    EXPECT_EQ(World.Cell(6, 5).State, 1);
}

TEST_F(Step, AgentsSenseMarksOfEarlierAgentsInTheSameStep) {
    Build(false, 2);
    Place(0, 10, 10, 0);   // leaves (10, 10), marking it with 20
    Place(1, 10, 11, 270); // its one-candidate cone is (10, 10)
    DoStep(World, Straight(20));
    EXPECT_EQ(World.Agents[1].ScentSum, 20);
    EXPECT_EQ(World.Agents[1].CellY, 10) << "20 is above the scent threshold: it follows";
}

TEST_F(Step, SaturatesInsteadOfOverflowing) {
    Build(false, 1);
    Place(0, 3, 3, 0);
    World.Cell(3, 3).Chemical = kChemicalMax - 10;
    DoStep(World, Straight(100));
    EXPECT_EQ(World.Cell(3, 3).Chemical, kChemicalMax);
}

TEST_F(Step, ANewWorldFromTheSameSeedsEvolvesIdentically) {
    auto run = [](TWorld& w) {
        w.LayerFactory = MakeNullLayer;
        w.Rng.SeedSource = FixedSeed(2024);
        SetupWorld(w, SetupValues{});
        StepParameters p;
        for (int32_t i = 0; i < 300; ++i)
            DoStep(w, p);
    };
    TWorld a;
    TWorld b;
    run(a);
    run(b);
    ASSERT_EQ(a.Rng.State, b.Rng.State);
    for (std::size_t i = 0; i < a.Cells().size(); ++i)
        ASSERT_EQ(a.Cells()[i].Chemical, b.Cells()[i].Chemical);
    for (std::size_t i = 0; i < a.Agents.size(); ++i)
        ASSERT_EQ(a.Agents[i].Heading, b.Agents[i].Heading);
}

} // namespace
} // namespace ambrevil
