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

#include <cstring>
#include <ostream>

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
    const std::size_t cells = fast.Grid().CellCount();
    for (int32_t step = 1; step <= 120; ++step) {
        for (TWorld* w : {&fast, &general})
            EvaporateAndDraw(*w, p.EvaporationRate);
        const TStepEvents a = MoveAgents(fast, p, ESensing::Discard, ETurning::Fastest);
        const TStepEvents b = MoveAgents(general, p, ESensing::Discard, ETurning::General);
        ASSERT_EQ(fast.Rng.State, general.Rng.State) << "step " << step;
        for (std::size_t i = 0; i < fast.Agents().size(); ++i)
            ASSERT_EQ(std::memcmp(&fast.Agents()[i], &general.Agents()[i], sizeof(TAgent)), 0)
                << "step " << step << ", agent " << i;
        ASSERT_EQ(std::memcmp(fast.Grid().Chemical(), general.Grid().Chemical(), 4 * cells), 0)
            << "step " << step;
        ASSERT_EQ(std::memcmp(fast.Grid().LastAgent(), general.Grid().LastAgent(), 4 * cells), 0)
            << "step " << step;
        ASSERT_EQ(std::memcmp(fast.Grid().State(), general.Grid().State(), cells), 0)
            << "step " << step;
        ASSERT_EQ(a.FoundResource, b.FoundResource) << "step " << step;
        ASSERT_EQ(a.ReturnedHome, b.ReturnedHome) << "step " << step;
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
