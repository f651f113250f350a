// SPDX-License-Identifier: MIT
// What one headless run (or a batch of them) is asked to do: the world to build, the step values,
// how many steps, the seeds, and the files to write. Plain values: the runner fills them from its
// command line, the module from its keywords.
#pragma once

#include "simulation/setup.h"
#include "simulation/step.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ambrevil::app {

// A setting of the world or of the step as the command gave it: one value or the values a sweep
// runs through, as text ("0.3", "on").
struct TSweepValues {
    std::string Name;                // the setting's name in the settings table
    std::vector<std::string> Values; // at least one
};

struct TRunOptions {
    TSetupValues Setup;                    // the build values
    StepParameters Step;                   // the step values
    bool MethodGiven = false;              // --method given; else the one the setup forces
    int32_t Steps = 1000;                  // steps to run
    uint32_t Seed = 0;                     // the generator's state before the setup
    std::optional<uint32_t> RandomizeSeed; // every Randomize's value; the clock when unset
    std::string DumpPath;                  // where to write the state; nothing when empty
    std::string PngPath;                   // where to write the picture; nothing when empty
    int32_t PngEvery = 0;                  // a picture every this many steps; 0: after the run
    std::string CsvPath;                   // where to write the per-step series
    int32_t CsvEvery = 0;                  // the series' rows every this many steps; 0: all
    std::string SeriesPath;                // where to write every world's series as one table
    int32_t Runs = 1;                      // worlds to run, randomize seeds V, V + 1, ...
    int32_t Jobs = 0;                      // threads for the runs; 0: the number of cores
    int32_t Threads = 0;                   // threads stepping each world; 0: StepThreads chooses
    std::string SummaryPath;               // where to write one row per run
    std::string ResumePath;                // a state to continue instead of a new world
    int32_t CheckpointEvery = 0;           // also write the --dump state every this many steps
    std::vector<TSweepValues> Sweep;       // the settings given values, in the table's order
    int64_t FirstWorld = 0;                // the first world of the sweep to run
    int64_t LastWorld = -1;                // the last one; -1: the sweep's last
};

// The threads that step a world of Agents agents on Cells cells asked to step on Threads
// (TRunOptions::Threads, the module's threads=): those, or for 0 what fits its size on this
// machine (DefaultStepThreads).
inline int32_t StepThreads(int32_t Threads, int64_t Agents, int64_t Cells) {
    if (Threads > 0)
        return Threads;
    const auto cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    return DefaultStepThreads(Agents, Cells, cores);
}

// The threads asked of each world of a batch that runs WorldsAtOnce of them side by side: Threads
// if given, else one when several share the cores, else 0 (what fits its size).
inline int32_t BatchWorldThreads(int32_t Threads, int64_t WorldsAtOnce) {
    return Threads > 0 ? Threads : WorldsAtOnce > 1 ? 1 : 0;
}

} // namespace ambrevil::app
