// SPDX-License-Identifier: MIT
// Agent-steps per second of one world against the number of threads stepping it: the window's
// largest world (202 x 202 cells, 10,000 agents) and the runner's (2020 x 2020, 1,000,000), in
// setup mode with hill climbing and in plain mode with the roulette wheel, after 1,000 steps that
// lay the trails; threads 0 is the step on one thread without a team, the others a team of that
// many. The worlds of one size and mode start alike (a copy of one world stepped once), so that
// every thread count steps the same world.
//   parallel_bench --benchmark_filter='/2020/'     the large world only
#include "base/thread_team.h"
#include "simulation/setup.h"
#include "simulation/step.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <thread>
#include <tuple>

namespace {

using namespace ambrevil;

constexpr int32_t kWarmingSteps = 1000;

StepParameters ParametersFor(bool SetupMode) {
    StepParameters p;
    p.SniffMethod = SniffMethodAfterSetup(SetupMode);
    return p;
}

// The world of a size and mode after the warming steps, made once (on every core) and copied.
const TWorld& Warmed(int32_t Cells, int32_t Agents, bool SetupMode) {
    static std::map<std::tuple<int32_t, int32_t, bool>, std::unique_ptr<TWorld>> worlds;
    std::unique_ptr<TWorld>& world = worlds[{Cells, Agents, SetupMode}];
    if (!world) {
        world = std::make_unique<TWorld>();
        world->Rng.SeedSource = FixedSeed(1);
        TSetupValues values;
        values.DrawsLayers = false;
        values.CellSize = 2;
        values.PanelWidth = 2 * Cells;
        values.PanelHeight = 2 * Cells;
        values.NumberOfAgents = Agents;
        values.SetupMode = SetupMode;
        SetupWorld(*world, values);
        TThreadTeam team(static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())));
        TStepper stepper(*world, &team);
        for (int32_t i = 0; i < kWarmingSteps; ++i)
            stepper.Step(ParametersFor(SetupMode),
                         i + 1 == kWarmingSteps ? ESensing::Keep : ESensing::Discard,
                         EPictures::Later);
    }
    return *world;
}

void StepThreads(benchmark::State& state) {
    const auto cells = static_cast<int32_t>(state.range(0));
    const auto agents = static_cast<int32_t>(state.range(1));
    const bool setupMode = state.range(2) != 0;
    const auto threads = static_cast<int32_t>(state.range(3));
    TWorld world = Warmed(cells, agents, setupMode).Clone();
    std::unique_ptr<TThreadTeam> team;
    if (threads > 0)
        team = std::make_unique<TThreadTeam>(threads);
    const StepParameters parameters = ParametersFor(setupMode);
    TStepper stepper(world, team.get());
    stepper.Step(parameters, ESensing::Discard, EPictures::Later); // the bands made
    for (auto _ : state)
        benchmark::DoNotOptimize(stepper.Step(parameters, ESensing::Discard, EPictures::Later));
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["agent_steps_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * agents, benchmark::Counter::kIsRate);
}

void Arguments(benchmark::internal::Benchmark* Bench) {
    const int32_t cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    for (const auto& [cells, agents] : {std::pair(202, 10000), std::pair(2020, 1000000)})
        for (const int64_t setup : {1, 0})
            for (const int32_t threads : {0, 1, 2, 4, 8, cores})
                if (threads <= cores && (threads != cores || cores > 8))
                    Bench->Args({cells, agents, setup, threads});
}

BENCHMARK(StepThreads)
    ->ArgNames({"cells", "agents", "setup", "threads"})
    ->Apply(Arguments)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
