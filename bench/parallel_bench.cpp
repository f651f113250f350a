// SPDX-License-Identifier: MIT
// Agent-steps per second of one world against the number of threads stepping it: the window's
// largest world (202 x 202 cells, 10,000 agents) and the runner's (2020 x 2020, 1,000,000), in
// setup mode with hill climbing and in plain mode with the roulette wheel, after 1,000 steps that
// lay the trails; threads 0 is the step on one thread without a team, the others a team of that
// many. The worlds of one size and mode start alike (a copy of one world stepped once), so that
// every thread count steps the same world.
// PairedWithOneThread steps two such copies in turn, one on one thread without a team and one on
// the team, a few steps each, the order swapped every round: on a machine whose speed drifts
// (a shared virtual machine's memory does, by half and more within a minute) the median of the
// rounds' ratios is the figure to quote, not the ratio of times taken minutes apart.
//   parallel_bench --benchmark_filter='/2020/'     the large world only
//   parallel_bench --benchmark_filter=Paired       the paired ratios only
#include "base/thread_team.h"
#include "simulation/setup.h"
#include "simulation/step.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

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

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const std::size_t half = Values.size() / 2;
    return Values.size() % 2 == 1 ? Values[half] : (Values[half - 1] + Values[half]) / 2;
}

// Milliseconds of a step.
double TimedStep(TStepper& Stepper, const StepParameters& Parameters) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Stepper.Step(Parameters, ESensing::Discard, EPictures::Later));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// An iteration is a round: a block of steps of either copy, the first step of each block left
// out (the other's threads may still be on the cores). The time reported is the team's.
void PairedWithOneThread(benchmark::State& state) {
    const auto cells = static_cast<int32_t>(state.range(0));
    const auto agents = static_cast<int32_t>(state.range(1));
    const bool setupMode = state.range(2) != 0;
    const auto threads = static_cast<int32_t>(state.range(3));
    const int32_t block = cells >= 1000 ? 3 : 50;
    const TWorld& warmed = Warmed(cells, agents, setupMode);
    TWorld alone = warmed.Clone();
    TWorld shared = warmed.Clone();
    TThreadTeam team(threads);
    const StepParameters parameters = ParametersFor(setupMode);
    TStepper one(alone);
    TStepper many(shared, &team);
    one.Step(parameters, ESensing::Discard, EPictures::Later);
    many.Step(parameters, ESensing::Discard, EPictures::Later);
    std::vector<double> oneTimes;
    std::vector<double> manyTimes;
    std::vector<double> ratios;
    int64_t round = 0;
    for (auto _ : state) {
        std::vector<double> a;
        std::vector<double> b;
        for (int32_t half = 0; half < 2; ++half) {
            const bool oneFirst = (round + half) % 2 == 0;
            for (int32_t k = 0; k < 2; ++k) {
                TStepper& stepper = (k == 0) == oneFirst ? one : many;
                std::vector<double>& times = (k == 0) == oneFirst ? a : b;
                for (int32_t i = 0; i <= block; ++i) {
                    const double ms = TimedStep(stepper, parameters);
                    if (i > 0)
                        times.push_back(ms);
                }
            }
        }
        const double oneMs = Median(a);
        const double manyMs = Median(b);
        state.SetIterationTime(manyMs / 1000);
        oneTimes.push_back(oneMs);
        manyTimes.push_back(manyMs);
        ratios.push_back(oneMs / manyMs);
        ++round;
    }
    state.counters["one_thread_ms"] = Median(oneTimes);
    state.counters["team_ms"] = Median(manyTimes);
    state.counters["speedup"] = Median(ratios);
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

void PairedArguments(benchmark::internal::Benchmark* Bench) {
    const int32_t cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    for (const auto& [cells, agents] : {std::pair(202, 10000), std::pair(2020, 1000000)})
        for (const int64_t setup : {1, 0})
            for (const int32_t threads : {2, 4, 8, cores})
                if (threads <= cores && (threads != cores || cores > 8))
                    Bench->Args({cells, agents, setup, threads});
}

BENCHMARK(PairedWithOneThread)
    ->ArgNames({"cells", "agents", "setup", "threads"})
    ->Apply(PairedArguments)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
