// SPDX-License-Identifier: MIT
// The largest worlds the runner builds (2020 x 2020 cells at cell size 2, 1,000,000 agents, setup
// mode, drawing discarded), and a batch of independent worlds stepped on their own threads, whose
// throughput shows whether the worlds share anything (statics, cache lines) that holds them back.
#include "simulation/setup.h"
#include "simulation/step.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace ambrevil;

std::unique_ptr<TWorld> BuildWorld(int32_t Panel, int32_t CellSize, int32_t Agents, uint32_t Seed) {
    auto world = std::make_unique<TWorld>();
    world->Rng.SeedSource = FixedSeed(Seed);
    TSetupValues values;
    values.DrawsLayers = false;
    values.CellSize = CellSize;
    values.NumberOfAgents = Agents;
    values.SetupMode = true;
    values.PanelWidth = Panel;
    values.PanelHeight = Panel;
    SetupWorld(*world, values);
    return world;
}

void LargeWorld(benchmark::State& state) {
    const auto world = BuildWorld(4040, 2, 1000000, 1);
    StepParameters parameters;
    parameters.SniffMethod = kHillClimbing;
    for (int i = 0; i < 20; ++i) // agents leave their homes and spread out
        DoStep(*world, parameters);
    for (auto _ : state)
        benchmark::DoNotOptimize(DoStep(*world, parameters));
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(LargeWorld)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration runs kBatchSteps steps on every world, one thread per world; the worlds are built
// on their own threads so that their memory comes from separate allocations.
constexpr int kBatchSteps = 100;

void Batch(benchmark::State& state) {
    const auto jobs = static_cast<std::size_t>(state.range(0));
    const int32_t panel = static_cast<int32_t>(state.range(1));
    const int32_t agents = static_cast<int32_t>(state.range(2));
    std::vector<std::unique_ptr<TWorld>> worlds(jobs);
    {
        std::vector<std::thread> threads;
        for (std::size_t j = 0; j < jobs; ++j)
            threads.emplace_back(
                [&, j] { worlds[j] = BuildWorld(panel, 2, agents, static_cast<uint32_t>(j + 1)); });
        for (std::thread& t : threads)
            t.join();
    }
    StepParameters parameters;
    parameters.SniffMethod = kHillClimbing;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (std::size_t j = 0; j < jobs; ++j)
            threads.emplace_back([&, j] {
                for (int i = 0; i < kBatchSteps; ++i)
                    DoStep(*worlds[j], parameters);
            });
        for (std::thread& t : threads)
            t.join();
    }
    state.counters["steps_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                           kBatchSteps * static_cast<double>(jobs),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(Batch)
    ->ArgNames({"jobs", "panel", "agents"})
    ->Args({1, 404, 10000})
    ->Args({2, 404, 10000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
