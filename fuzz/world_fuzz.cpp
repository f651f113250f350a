// SPDX-License-Identifier: MIT
// Builds small worlds from fuzzed settings, pours fuzzed chemical (up to the largest 32-bit value)
// onto their cells, and steps them with fuzzed step values, checking after every step what a step
// must keep: every agent on the grid, its heading within 0 .. 360, between 1 and 8 candidates
// whose shares sum to 100 (or are all zero), and no cell with negative chemical.
#include "simulation/setup.h"
#include "simulation/step.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace ambrevil;

void Require(bool Condition) {
    if (!Condition)
        std::abort();
}

void CheckWorld(const TWorld& World) {
    for (std::size_t i = 0; i < World.Grid().CellCount(); ++i)
        Require(World.Grid().Chemical()[i] >= 0);
    for (const TAgent& agent : World.Agents()) {
        Require(agent.CellX >= 0 && agent.CellX < World.Grid().ColCount());
        Require(agent.CellY >= 0 && agent.CellY < World.Grid().RowCount());
        Require(agent.Heading >= 0 && agent.Heading <= 360);
    }
    if (!World.SensingCurrent())
        return;
    for (const TAgentSensing& sensed : World.Sensing()) {
        Require(sensed.Candidates.size() >= 1 && sensed.Candidates.size() <= 8);
        double sum = 0;
        bool allZero = true;
        for (std::size_t k = 0; k < sensed.Candidates.size(); ++k) {
            const double share = sensed.Share(k);
            Require(share >= 0.0 && share <= 100.0);
            sum += share;
            allZero = allZero && share == 0.0;
        }
        Require(allZero || std::fabs(sum - 100.0) < 1e-9);
        Require(sensed.ScentSum >= 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    FuzzedDataProvider in(Data, Size);
    TSetupValues values;
    values.CellSize = in.ConsumeIntegralInRange<int32_t>(2, 20);
    values.NumberOfAgents = in.ConsumeIntegralInRange<int32_t>(1, 60);
    values.SetupMode = in.ConsumeBool();
    values.KnowsCenter = in.ConsumeBool();
    values.PanelWidth = in.ConsumeIntegralInRange<int32_t>(1, 160);
    values.PanelHeight = in.ConsumeIntegralInRange<int32_t>(1, 160);
    if (!CheckSetupValues(values).empty())
        return 0;

    TWorld world;
    values.DrawsLayers = in.ConsumeBool();
    world.Rng.State = in.ConsumeIntegral<uint32_t>();
    world.Rng.SeedSource = FixedSeed(in.ConsumeIntegral<uint32_t>());
    SetupWorld(world, values);

    // Chemical poured onto cells picked by the input: small amounts, amounts near the bound.
    const int32_t pours = in.ConsumeIntegralInRange<int32_t>(0, 64);
    for (int32_t p = 0; p < pours && in.remaining_bytes() > 0; ++p) {
        const auto index = in.ConsumeIntegralInRange<std::size_t>(0, world.Grid().CellCount() - 1);
        world.Grid().Chemical()[index] = in.ConsumeBool()
                                             ? in.ConsumeIntegralInRange<int32_t>(0, 1000)
                                             : in.ConsumeIntegralInRange<int32_t>(0, kChemicalMax);
    }

    const int32_t steps = in.ConsumeIntegralInRange<int32_t>(1, 40);
    for (int32_t s = 0; s < steps; ++s) {
        StepParameters parameters;
        parameters.AngleThreshold = in.ConsumeIntegralInRange<int32_t>(0, 180);
        parameters.WiggleThreshold = in.ConsumeIntegralInRange<int32_t>(0, 180);
        parameters.MarkStrength = in.ConsumeIntegralInRange<int32_t>(0, 100);
        parameters.EvaporationRate =
            TExtended::Quotient(in.ConsumeIntegralInRange<int32_t>(0, 100), 100);
        parameters.SniffMethod = in.ConsumeIntegralInRange<int32_t>(0, 2);
        DoStep(world, parameters, in.ConsumeBool() ? ESensing::Keep : ESensing::Discard);
        CheckWorld(world);
    }
    return 0;
}
