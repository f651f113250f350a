// SPDX-License-Identifier: MIT
// The step on several threads against the step on one: two copies of a world stepped side by
// side, one by each, must hold the same cells, pictures, generator and events after every step,
// and the same agents and sensing records after every step that keeps them. The worlds run from
// 67 x 67 to 2020 x 2020 cells, in both modes with every method, on more threads than most
// machines have and with bands one row high; some start from chemical that a state file can hold
// and no step makes (below zero, at the largest), or from a painted patch.
#include "base/thread_team.h"
#include "simulation/setup.h"
#include "simulation/step.h"
#include "simulation/world_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace ambrevil {
namespace {

struct ParallelCase {
    const char* Name;
    bool SetupMode;
    bool KnowsCenter;
    int32_t Method;
    int32_t CellSize;
    int32_t Panel; // pixels either way
    int32_t Agents;
    int32_t Angle;
    int32_t Steps;   // compared, after the steps on one thread that lay trails
    int32_t Warming; // those steps
    // The chemical after the setup: as it leaves it; a band of cells below zero and at the
    // largest, as a state file may hold; or a painted square full of chemical.
    enum EFill { AsSetUp, Extremes, Painted } Fill;
    bool Layers; // draws, painting on some steps and putting it off on others
};

void PrintTo(const ParallelCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

TWorld BuildWorld(const ParallelCase& Case) {
    TWorld world;
    world.Rng.SeedSource = FixedSeed(7);
    TSetupValues values;
    values.CellSize = Case.CellSize;
    values.PanelWidth = Case.Panel;
    values.PanelHeight = Case.Panel;
    values.NumberOfAgents = Case.Agents;
    values.SetupMode = Case.SetupMode;
    values.KnowsCenter = Case.KnowsCenter;
    values.DrawsLayers = Case.Layers;
    SetupWorld(world, values);
    TGrid& grid = world.Grid();
    int32_t* const chemical = grid.Chemical();
    const std::size_t columns = static_cast<std::size_t>(grid.ColCount());
    if (Case.Fill == ParallelCase::Extremes) {
        // Rows near the middle and across the wrap, where the bands meet.
        for (std::size_t i = 0; i < grid.CellCount(); ++i) {
            const std::size_t row = i / columns;
            if (row % 7 == 3)
                chemical[i] = -static_cast<int32_t>(i % 97) - 1;
            else if (row % 7 == 5 || row + 1 == static_cast<std::size_t>(grid.RowCount()))
                chemical[i] = kChemicalMax - static_cast<int32_t>(i % 3);
        }
    } else if (Case.Fill == ParallelCase::Painted) {
        for (int32_t row = 0; row < grid.RowCount() / 2; ++row)
            for (int32_t column = 0; column < grid.ColCount() / 2; ++column)
                chemical[grid.Index(column, row)] = 400;
    }
    return world;
}

StepParameters ParametersOf(const ParallelCase& Case) {
    StepParameters p;
    p.SniffMethod = Case.Method;
    p.AngleThreshold = Case.Angle;
    return p;
}

// The same arrays of cells, generator and step count.
void ExpectTheSameCells(const TWorld& One, const TWorld& Many, const std::string& Where) {
    const TGrid& a = One.Grid();
    const TGrid& b = Many.Grid();
    const std::size_t cells = a.CellCount();
    ASSERT_EQ(std::memcmp(a.Chemical(), b.Chemical(), 4 * cells), 0) << Where;
    ASSERT_EQ(std::memcmp(a.DrawnChemical(), b.DrawnChemical(), 4 * cells), 0) << Where;
    ASSERT_EQ(std::memcmp(a.GrayLevel(), b.GrayLevel(), cells), 0) << Where;
    ASSERT_TRUE(std::equal(a.Visits(), a.Visits() + cells, b.Visits())) << Where;
    ASSERT_EQ(One.Rng.State, Many.Rng.State) << Where;
    ASSERT_EQ(One.StepCount, Many.StepCount) << Where;
}

// The same agents, field for field, and what each sensed.
void ExpectTheSameAgents(const TWorld& One, const TWorld& Many, const std::string& Where) {
    ASSERT_TRUE(Many.AgentsCurrent()) << Where;
    const auto a = One.Agents();
    const auto b = Many.Agents();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(TAgent)), 0) << Where << ", agent " << i;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const TAgentSensing& x = One.Sensing()[i];
        const TAgentSensing& y = Many.Sensing()[i];
        ASSERT_EQ(x.ScentSum, y.ScentSum) << Where << ", agent " << i;
        ASSERT_EQ(x.Candidates.size(), y.Candidates.size()) << Where << ", agent " << i;
        for (std::size_t k = 0; k < x.Candidates.size(); ++k) {
            ASSERT_EQ(x.Candidates[k], y.Candidates[k]) << Where << ", agent " << i;
            ASSERT_EQ(x.Chemical[k], y.Chemical[k]) << Where << ", agent " << i;
        }
    }
    ASSERT_EQ(WorldHash(One), WorldHash(Many)) << Where;
}

void ExpectTheSamePictures(const TWorld& One, const TWorld& Many, const std::string& Where) {
    for (const auto& [a, b] : {std::pair(One.CellLayer(), Many.CellLayer()),
                               std::pair(One.AgentLayer(), Many.AgentLayer())}) {
        const std::size_t pixels =
            static_cast<std::size_t>(a->Width()) * static_cast<std::size_t>(a->Height());
        ASSERT_EQ(std::memcmp(a->Pixels(), b->Pixels(), 4 * pixels), 0) << Where;
    }
}

class ParallelStep : public testing::TestWithParam<ParallelCase> {};

TEST_P(ParallelStep, GivesTheWorldOfTheStepOnOneThread) {
    const ParallelCase& c = GetParam();
    const StepParameters p = ParametersOf(c);
    TWorld start = BuildWorld(c);
    {
        TStepper warming(start);
        for (int32_t i = 0; i < c.Warming; ++i)
            warming.Step(p, ESensing::Keep, EPictures::Paint);
    }
    for (const int32_t threads : {1, 2, 3, 7, 16}) {
        TWorld one = start.Clone();
        TWorld many = start.Clone();
        TThreadTeam team(threads);
        TStepper stepperOne(one);
        TStepper stepperMany(many, &team);
        for (int32_t step = 1; step <= c.Steps; ++step) {
            const std::string where =
                std::to_string(threads) + " threads, step " + std::to_string(step);
            // Kept on some steps, painted on others (after some put off), both on the last.
            const bool keeps = step % 3 == 0 || step == c.Steps;
            const bool paints = step % 4 == 0 || step == c.Steps;
            const ESensing sensing = keeps ? ESensing::Keep : ESensing::Discard;
            const EPictures pictures = paints ? EPictures::Paint : EPictures::Later;
            const TStepEvents a = stepperOne.Step(p, sensing, pictures);
            const TStepEvents b = stepperMany.Step(p, sensing, pictures);
            ASSERT_EQ(a.FoundResource, b.FoundResource) << where;
            ASSERT_EQ(a.ReturnedHome, b.ReturnedHome) << where;
            ASSERT_NO_FATAL_FAILURE(ExpectTheSameCells(one, many, where));
            if (keeps) {
                ASSERT_NO_FATAL_FAILURE(ExpectTheSameAgents(one, many, where));
            } else if (threads > 1) {
                EXPECT_THROW(many.Agents(), std::logic_error) << where;
            }
            if (paints && c.Layers) {
                ASSERT_NO_FATAL_FAILURE(ExpectTheSamePictures(one, many, where));
            }
        }
    }
}

using enum ParallelCase::EFill;

INSTANTIATE_TEST_SUITE_P(
    , ParallelStep,
    testing::Values(
        // The window's default world, and its largest, drawn.
        ParallelCase{"SetupHill67", true, false, kHillClimbing, 6, 404, 200, 45, 12, 300, AsSetUp,
                     true},
        ParallelCase{"PlainRoulette67", false, false, kRouletteWheel, 6, 404, 200, 45, 12, 300,
                     AsSetUp, true},
        ParallelCase{"PlainNone67", false, false, 0, 6, 404, 400, 45, 12, 100, AsSetUp, false},
        ParallelCase{"SetupRouletteCentre67", true, true, kRouletteWheel, 6, 404, 3000, 45, 12, 150,
                     AsSetUp, false},
        ParallelCase{"SetupNoneCentre202", true, true, 0, 2, 404, 10000, 45, 9, 100, AsSetUp,
                     false},
        ParallelCase{"SetupHill202Drawn", true, false, kHillClimbing, 2, 404, 10000, 45, 9, 150,
                     AsSetUp, true},
        ParallelCase{"PlainRoulette202Drawn", false, false, kRouletteWheel, 2, 404, 10000, 45, 9,
                     150, AsSetUp, true},
        // Cones of one and of five candidates, which the general rules turn.
        ParallelCase{"PlainHillNarrow202", false, false, kHillClimbing, 2, 404, 10000, 0, 9, 100,
                     AsSetUp, false},
        ParallelCase{"SetupRouletteWide202", true, false, kRouletteWheel, 2, 404, 10000, 90, 9, 100,
                     AsSetUp, false},
        // Chemical no step makes, and chemical painted on.
        ParallelCase{"PlainRouletteExtremes67", false, false, kRouletteWheel, 6, 404, 2000, 45, 9,
                     0, Extremes, false},
        ParallelCase{"SetupHillExtremes202", true, false, kHillClimbing, 2, 404, 10000, 45, 9, 0,
                     Extremes, false},
        ParallelCase{"PlainNoneExtremes67", false, false, 0, 6, 404, 2000, 45, 9, 0, Extremes,
                     false},
        ParallelCase{"SetupHillPainted67", true, true, kHillClimbing, 6, 404, 1000, 45, 12, 0,
                     Painted, true},
        // Crowded past a grid that fits the caches: on two and three threads, several bands a
        // thread, which the threads take over from one another.
        ParallelCase{"PlainRouletteCrowded404", false, false, kRouletteWheel, 1, 404, 100000, 45, 6,
                     10, AsSetUp, false},
        ParallelCase{"SetupHillCrowded404", true, false, kHillClimbing, 1, 404, 100000, 45, 6, 20,
                     AsSetUp, false},
        // The runner's largest world, with fewer agents than it allows, so that the test stays
        // short.
        ParallelCase{"PlainRoulette2020", false, false, kRouletteWheel, 2, 4040, 100000, 45, 4, 3,
                     AsSetUp, false},
        ParallelCase{"SetupHill2020", true, false, kHillClimbing, 2, 4040, 100000, 45, 4, 20,
                     AsSetUp, false}),
    [](const testing::TestParamInfo<ParallelCase>& Info) { return Info.param.Name; });

// The stepper gives the agents back when it ends, whatever its last step kept.
TEST(ParallelStepper, GivesTheAgentsBackWhenItEnds) {
    const ParallelCase c{"", false, false, kRouletteWheel, 6, 404, 500, 45, 0, 0, AsSetUp, false};
    TWorld one = BuildWorld(c);
    TWorld many = BuildWorld(c);
    TThreadTeam team(4);
    {
        TStepper stepperOne(one);
        TStepper stepperMany(many, &team);
        for (int32_t i = 0; i < 5; ++i) {
            stepperOne.Step(ParametersOf(c), ESensing::Discard, EPictures::Later);
            stepperMany.Step(ParametersOf(c), ESensing::Discard, EPictures::Later);
        }
        EXPECT_FALSE(many.AgentsCurrent());
        EXPECT_THROW(static_cast<void>(many.Clone()), std::logic_error);
    }
    ASSERT_TRUE(many.AgentsCurrent());
    for (std::size_t i = 0; i < one.Agents().size(); ++i)
        ASSERT_EQ(std::memcmp(&one.Agents()[i], &many.Agents()[i], sizeof(TAgent)), 0) << i;
}

} // namespace
} // namespace ambrevil
