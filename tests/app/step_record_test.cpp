// SPDX-License-Identifier: MIT
#include "app/state/step_record.h"
#include "simulation/painting.h"
#include "simulation/setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace ambrevil::app {
namespace {

void ExpectSameRecord(const TStepRecord& Fast, const TStepRecord& Plain) {
    EXPECT_EQ(Fast.Step, Plain.Step);
    EXPECT_EQ(Fast.Searching, Plain.Searching);
    EXPECT_EQ(Fast.Carrying, Plain.Carrying);
    EXPECT_EQ(Fast.FoundResource, Plain.FoundResource);
    EXPECT_EQ(Fast.ReturnedHome, Plain.ReturnedHome);
    EXPECT_EQ(Fast.TotalChemical, Plain.TotalChemical);
    EXPECT_EQ(Fast.DarkCells, Plain.DarkCells);
}

// The recorder's rows are RecordStep's, step after step, in worlds whose agents find the
// resource and come home (setup mode, with and without the centre known) and in plain ones,
// with grids whose cell count is no multiple of the lanes, and across cells painted by hand
// between steps.
TEST(SeriesRecorder, GivesRecordStepsRowsEveryStep) {
    const struct {
        bool SetupMode;
        bool KnowsCenter;
        int32_t CellSize;
        int32_t Panel;
        int32_t Agents;
        int32_t Method;
    } cases[] = {{true, false, 4, 202, 400, kHillClimbing},
                 {true, true, 3, 150, 300, kRouletteWheel},
                 {false, false, 2, 101, 500, kHillClimbing},
                 {true, false, 5, 203, 200, 0}};
    int32_t cellsPastTheLanes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "setup mode " << c.SetupMode << ", knows centre "
                                        << c.KnowsCenter << ", cell size " << c.CellSize);
        TWorld world;
        world.Rng.SeedSource = FixedSeed(7);
        TSetupValues values;
        values.SetupMode = c.SetupMode;
        values.KnowsCenter = c.KnowsCenter;
        values.CellSize = c.CellSize;
        values.PanelWidth = values.PanelHeight = c.Panel;
        values.NumberOfAgents = c.Agents;
        values.DrawsLayers = false;
        SetupWorld(world, values);
        StepParameters p;
        p.EvaporationRate = *TExtended::FromDecimal("0.3");
        p.SniffMethod = c.Method;
        TSeriesRecorder recorder(world);
        int32_t found = 0;
        int32_t returned = 0;
        int64_t darkSeen = 0;
        for (int32_t i = 1; i <= 400; ++i) {
            const TStepEvents events = DoStep(world, p);
            const TStepRecord plain = RecordStep(world, events);
            const TStepRecord fast = recorder.Record(world, events);
            ExpectSameRecord(fast, plain);
            if (testing::Test::HasFailure())
                FAIL() << "step " << i;
            found += events.FoundResource;
            returned += events.ReturnedHome;
            darkSeen = std::max(darkSeen, plain.DarkCells);
            if (i % 150 == 0) {
                for (int32_t x = 0; x < c.Panel; ++x)
                    PaintCell(world, x, c.Panel / 3, true, false);
            }
        }
        if (c.SetupMode) {
            EXPECT_GT(found, 0) << "agents found the resource, so the count followed them";
        }
        if (c.SetupMode && c.Method != 0) {
            EXPECT_GT(returned, 0) << "agents came home, so the count followed them";
        }
        EXPECT_GT(darkSeen, 0) << "cells were dark, so that count was taken";
        cellsPastTheLanes += world.Grid().CellCount() % 4 != 0 ? 1 : 0;
    }
    EXPECT_GT(cellsPastTheLanes, 0) << "a grid whose last cells are summed on their own";
}

// The cells' sums over a grid of more cells than one block of the recorder's sums, with chemical
// from none to the most a cell holds, around the display threshold too.
TEST(SeriesRecorder, SumsAnyChemicalOverMoreCellsThanABlock) {
    TWorld world;
    world.Rng.SeedSource = FixedSeed(2);
    TSetupValues values;
    values.CellSize = 2;
    values.PanelWidth = values.PanelHeight = 800;
    values.NumberOfAgents = 10;
    values.DrawsLayers = false;
    SetupWorld(world, values);
    ASSERT_GT(world.Grid().CellCount(), std::size_t{1} << 17);
    const int32_t pattern[] = {
        kChemicalMax, kChemicalMax - 1, 0, kDisplayThreshold, kDisplayThreshold + 1, 65535,
        65536,        1 << 30};
    for (const bool allAtMost : {true, false}) {
        int32_t* const chemical = world.Grid().Chemical();
        for (std::size_t i = 0; i < world.Grid().CellCount(); ++i)
            chemical[i] = allAtMost ? kChemicalMax : pattern[(i * 7) % std::size(pattern)];
        TSeriesRecorder recorder(world);
        ExpectSameRecord(recorder.Record(world, {}), RecordStep(world, {}));
    }
}

} // namespace
} // namespace ambrevil::app
