// SPDX-License-Identifier: MIT
// The step turns most agents by the common cones' fast path and the rest by the general rules;
// both must give the same worlds. Each case steps two copies of one world side by side, one of
// them turning every agent by the general rules, and requires the same cells, agents, generator
// and events after every step. The worlds are small and crowded, so that agents often stand on
// the edges and smell little chemical: the roulette wheel's draws then tie with its running sums,
// and cones hold just about the scent threshold.
#include "simulation/setup.h"
#include "simulation/step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <string>

namespace ambrevil {
namespace {

struct TurningCase {
    const char* Name;
    bool SetupMode;
    bool KnowsCenter;
    int32_t Method;
    int32_t Angle;
    int32_t Wiggle;
    int32_t Mark;
    const char* Evaporation;
    // The chemical the cells start with: as the setup leaves it, full (past what a cone's sum
    // holds), or patchy: every third cell cleared, as the right mouse button leaves it, the rest
    // enough to follow.
    enum EFill { AsSetUp, Full, Patchy } Fill;
};

void PrintTo(const TurningCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class Turning : public testing::TestWithParam<TurningCase> {};

// Steps Fast by the fastest code and General by the general rules, Steps times, and requires the
// same cells, agents, generator and events after every step.
void ExpectTheSameWorlds(TWorld& Fast, TWorld& General, const StepParameters& P, int32_t Steps) {
    const std::size_t cells = Fast.Grid().CellCount();
    for (int32_t step = 1; step <= Steps; ++step) {
        for (TWorld* w : {&Fast, &General})
            EvaporateAndDraw(*w, P.EvaporationRate);
        const TStepEvents a = MoveAgents(Fast, P, ESensing::Discard, ETurning::Fastest);
        const TStepEvents b = MoveAgents(General, P, ESensing::Discard, ETurning::General);
        ASSERT_EQ(Fast.Rng.State, General.Rng.State) << "step " << step;
        for (std::size_t i = 0; i < Fast.Agents().size(); ++i)
            ASSERT_EQ(std::memcmp(&Fast.Agents()[i], &General.Agents()[i], sizeof(TAgent)), 0)
                << "step " << step << ", agent " << i;
        ASSERT_EQ(std::memcmp(Fast.Grid().Chemical(), General.Grid().Chemical(), 4 * cells), 0)
            << "step " << step;
        ASSERT_TRUE(
            std::equal(Fast.Grid().Visits(), Fast.Grid().Visits() + cells, General.Grid().Visits()))
            << "step " << step;
        ASSERT_EQ(a.FoundResource, b.FoundResource) << "step " << step;
        ASSERT_EQ(a.ReturnedHome, b.ReturnedHome) << "step " << step;
    }
}

TEST_P(Turning, TheFastPathGivesTheWorldsOfTheGeneralRules) {
    const TurningCase& c = GetParam();
    TWorld fast;
    fast.Rng.SeedSource = FixedSeed(25);
    TSetupValues values;
    values.CellSize = 2;
    values.PanelWidth = 60; // 30 x 30 cells
    values.PanelHeight = 60;
    values.NumberOfAgents = 1100; // enough for the fast path's tables
    values.SetupMode = c.SetupMode;
    values.KnowsCenter = c.KnowsCenter;
    values.DrawsLayers = false;
    SetupWorld(fast, values);
    // Every heading from the start.
    for (std::size_t i = 0; i < fast.Agents().size(); ++i)
        fast.Agents()[i].Heading = static_cast<int32_t>(i % 361);
    for (std::size_t i = 0; i < fast.Grid().CellCount(); ++i) {
        int32_t& chemical = fast.Grid().Chemical()[i];
        if (c.Fill == TurningCase::Full)
            chemical = kChemicalMax - static_cast<int32_t>(i % 7);
        else if (c.Fill == TurningCase::Patchy)
            chemical = i % 3 == 0 ? 0 : 20;
    }
    TWorld general = fast.Clone();

    StepParameters p;
    p.SniffMethod = c.Method;
    p.AngleThreshold = c.Angle;
    p.WiggleThreshold = c.Wiggle;
    p.MarkStrength = c.Mark;
    p.EvaporationRate = *TExtended::FromDecimal(c.Evaporation);
    ExpectTheSameWorlds(fast, general, p, 120);
}

// On a grid too large for the caches the fast code also puts each agent's visit to the cell it
// enters off by a few agents. The agents here crowd onto nine cells inside a block of resource,
// so that agents close in turn enter the same cells and find the resource there.
TEST(Turning, OnALargeGridTheVisitsPutOffGiveTheWorldsOfVisitsInTurn) {
    for (const bool setupMode : {true, false}) {
        SCOPED_TRACE(setupMode ? "setup mode" : "plain");
        TWorld fast;
        fast.Rng.SeedSource = FixedSeed(26);
        TSetupValues values;
        values.CellSize = 2;
        values.PanelWidth = 740; // 370 x 370 cells, past what the caches hold
        values.PanelHeight = 740;
        values.NumberOfAgents = 1100;
        values.SetupMode = setupMode;
        values.DrawsLayers = false;
        SetupWorld(fast, values);
        TGrid& grid = fast.Grid();
        for (int32_t row = 170; row < 190; ++row)
            for (int32_t column = 170; column < 190; ++column)
                grid.Cell(column, row).IsResource = true;
        for (std::size_t i = 0; i < fast.Agents().size(); ++i) {
            TAgent& agent = fast.Agents()[i];
            agent.CellX = 179 + static_cast<int32_t>(i % 3);
            agent.CellY = 179 + static_cast<int32_t>(i / 3 % 3);
            agent.SetPosX(agent.CellX * 2 + 1);
            agent.SetPosY(agent.CellY * 2 + 1);
            agent.Heading = static_cast<int32_t>(i % 361);
            agent.Searching = i % 4 != 0;
        }
        TWorld general = fast.Clone();
        StepParameters p;
        p.SniffMethod = SniffMethodAfterSetup(setupMode);
        p.EvaporationRate = *TExtended::FromDecimal("0.5");
        ExpectTheSameWorlds(fast, general, p, 40);
    }
}

// The common cones' table is kept from step to step while the angle and the grid's width stay:
// worlds of two widths, of a few agents each, stepped in turn at changing angles, must each give
// the worlds of the general rules.
TEST(Turning, TheCommonConesFollowTheAngleAndTheGridsWidth) {
    std::array<TWorld, 2> fast;
    std::array<TWorld, 2> general;
    for (std::size_t w = 0; w < 2; ++w) {
        fast[w].Rng.SeedSource = FixedSeed(27);
        TSetupValues values;
        values.CellSize = 2;
        values.PanelWidth = w == 0 ? 60 : 74; // 30 and 37 cells wide
        values.PanelHeight = 60;
        values.NumberOfAgents = 200;
        values.DrawsLayers = false;
        SetupWorld(fast[w], values);
        for (std::size_t i = 0; i < fast[w].Grid().CellCount(); ++i)
            fast[w].Grid().Chemical()[i] = i % 3 == 0 ? 0 : 20;
        general[w] = fast[w].Clone();
    }
    StepParameters p;
    p.SniffMethod = kRouletteWheel;
    p.EvaporationRate = *TExtended::FromDecimal("0");
    // The world stepped last at one angle is the first at the next: a new angle on the same grid.
    const std::array<int32_t, 6> angles{45, 45, 30, 90, 30, 45};
    for (std::size_t k = 0; k < angles.size(); ++k) {
        p.AngleThreshold = angles[k];
        for (const std::size_t w :
             k % 2 == 0 ? std::array<std::size_t, 2>{0, 1} : std::array<std::size_t, 2>{1, 0}) {
            SCOPED_TRACE("angle " + std::to_string(angles[k]) + ", world " + std::to_string(w));
            ExpectTheSameWorlds(fast[w], general[w], p, 3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothMethodsBothModes, Turning,
    testing::Values(
        TurningCase{"plain_roulette_ties", false, false, kRouletteWheel, 45, 25, 1, "0",
                    TurningCase::AsSetUp},
        TurningCase{"plain_roulette", false, false, kRouletteWheel, 45, 25, 50, "0.5",
                    TurningCase::AsSetUp},
        TurningCase{"plain_hill_ties", false, false, kHillClimbing, 45, 25, 1, "0",
                    TurningCase::AsSetUp},
        TurningCase{"plain_hill", false, false, kHillClimbing, 45, 25, 50, "0.5",
                    TurningCase::AsSetUp},
        TurningCase{"setup_hill", true, false, kHillClimbing, 45, 25, 50, "0.5",
                    TurningCase::AsSetUp},
        TurningCase{"setup_roulette", true, false, kRouletteWheel, 45, 25, 20, "0.1",
                    TurningCase::AsSetUp},
        TurningCase{"setup_hill_centre", true, true, kHillClimbing, 45, 25, 50, "0.5",
                    TurningCase::AsSetUp},
        TurningCase{"setup_roulette_centre", true, true, kRouletteWheel, 45, 25, 3, "0",
                    TurningCase::AsSetUp},
        TurningCase{"narrow_cones", false, false, kRouletteWheel, 10, 25, 5, "0",
                    TurningCase::AsSetUp},
        TurningCase{"wide_cones", true, false, kRouletteWheel, 100, 180, 5, "0.2",
                    TurningCase::AsSetUp},
        TurningCase{"widest_cones", false, false, kHillClimbing, 170, 0, 5, "0",
                    TurningCase::AsSetUp},
        TurningCase{"no_turns", true, true, kHillClimbing, 0, 0, 50, "0.3", TurningCase::AsSetUp},
        TurningCase{"patchy_roulette", false, false, kRouletteWheel, 45, 25, 0, "0",
                    TurningCase::Patchy},
        TurningCase{"patchy_hill", true, true, kHillClimbing, 45, 25, 0, "0", TurningCase::Patchy},
        TurningCase{"saturated_roulette", false, false, kRouletteWheel, 45, 25, 50, "0",
                    TurningCase::Full},
        TurningCase{"saturated_hill", true, false, kHillClimbing, 45, 25, 50, "1",
                    TurningCase::Full}),
    [](const testing::TestParamInfo<TurningCase>& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace ambrevil
