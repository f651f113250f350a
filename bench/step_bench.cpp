// SPDX-License-Identifier: MIT
// Time of one step: the default world (67 x 67 cells, 200 agents) and the largest the window
// builds (202 x 202 cells, 10000 agents), in setup mode with hill climbing and in plain mode with
// the roulette wheel, drawing discarded or painted into raster layers.
#include "simulation/setup.h"
#include "simulation/step.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ambrevil;

void StepWorld(benchmark::State& state) {
    const int32_t cellSize = static_cast<int32_t>(state.range(0));
    const int32_t agents = static_cast<int32_t>(state.range(1));
    const bool setupMode = state.range(2) != 0;
    const bool paint = state.range(3) != 0;
    TWorld world;
    world.Rng.SeedSource = FixedSeed(1);
    TSetupValues values;
    values.DrawsLayers = paint;
    values.CellSize = cellSize;
    values.NumberOfAgents = agents;
    values.SetupMode = setupMode;
    SetupWorld(world, values);
    StepParameters parameters;
    parameters.SniffMethod = SniffMethodAfterSetup(setupMode);
    for (int i = 0; i < 200; ++i) // past the start, into trail-following
        DoStep(world, parameters);
    for (auto _ : state)
        benchmark::DoNotOptimize(DoStep(world, parameters));
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(StepWorld)
    ->ArgNames({"cell", "agents", "setup", "paint"})
    ->Args({6, 200, 1, 0})
    ->Args({6, 200, 0, 0})
    ->Args({2, 10000, 1, 0})
    ->Args({2, 10000, 0, 0})
    ->Args({6, 200, 1, 1})
    ->Args({6, 200, 0, 1})
    ->Args({2, 10000, 1, 1})
    ->Args({2, 10000, 0, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
