// SPDX-License-Identifier: MIT
// Headless runs: build a world from the options, run the steps, write the files, report; and
// batches of such runs spread over threads, each world on one thread only.
#pragma once

#include "app/run_options.h"
#include "app/state/step_record.h"
#include "simulation/world.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ambrevil::app {

// Builds World as every run does: the generator at Seed, every reseed taking RandomizeSeed, the
// layers made only if DrawsLayers.
void BuildSeededWorld(TWorld& World, const TSetupValues& Setup, uint32_t Seed,
                      uint32_t RandomizeSeed, bool DrawsLayers);

// Builds World from Options (seed, randomize seed, setup) and runs Options.Steps steps.
void RunWorld(TWorld& World, const TRunOptions& Options);

// "steps N, searching N, carrying N, total chemical N, hash H"
std::string Summary(const TWorld& World);

struct TRunResult;

// A saved state of a world and the event totals of the steps before it.
struct TResumePoint {
    std::string Path; // empty: none
    int32_t Step = 0;
    int64_t FoundTotal = 0;
    int64_t ReturnedTotal = 0;
};

// Shared by the runs of a batch and whoever watches them.
struct TRunControl {
    const std::atomic<int>* Interrupt = nullptr; // non-zero: stop (a signal's number)
    std::atomic<bool> Failed{false};             // a run could not write a file: stop the rest
    std::atomic<int64_t> StepsDone{0};           // over all runs
    std::atomic<int32_t> RunsDone{0};
    std::function<bool(int64_t World)> Skip; // RunBatch leaves these worlds out; unset: none
    // Told of each world RunBatch completes, from its thread; returns why that failed, or "".
    std::function<std::string(const TRunResult&)> Completed;
    // Told of each checkpoint a run saves (its run number, step and event totals so far), from
    // its thread; returns why that failed, or "".
    std::function<std::string(int32_t Run, int32_t Step, int64_t FoundTotal, int64_t ReturnedTotal)>
        Saved;
    // Told of each row of the series a run keeps (KeepsRow with Options.CsvEvery), whether or
    // not it writes a --csv, from its thread.
    std::function<void(const TStepRecord& Row)> Recorded;
    // For RunBatch: where world World goes on from instead of its start (its checkpoint, with
    // the totals up to it); unset, or no Path: from its start.
    std::function<TResumePoint(int64_t World)> ResumeFrom;

    bool ShouldStop() const {
        return Failed.load(std::memory_order_relaxed) ||
               (Interrupt != nullptr && Interrupt->load(std::memory_order_relaxed) != 0);
    }
};

struct TRunResult {
    int32_t Run = 0;
    uint32_t RandomizeSeed = 0;
    bool Completed = false;    // every step run and every file written
    std::string Error;         // "--option: why" when a file could not be written
    std::string Summary;       // as Summary() gives it
    TStepRecord Final;         // the counts after the last step (no events)
    int64_t FoundTotal = 0;    // found_resource over all steps
    int64_t ReturnedTotal = 0; // returned_home over all steps
    uint64_t Hash = 0;
    int32_t FromStep = 0; // the step of the checkpoint it went on from (RunBatch); 0: its start
};

// Run number Run of Options with every Randomize giving RandomizeSeed; writes the run's --png,
// --csv and --dump files. A stop leaves the files completed before it and no partial one (what a
// device or a pipe received stays there); while waiting for a FIFO's reader, it ends the wait.
// What goes wrong in a run (a file that cannot be written, memory running out, a value no world
// can hold) ends it with its Error saying why, and what it had open removed; nothing is thrown.
TRunResult RunOne(const TRunOptions& Options, int32_t Run, uint32_t RandomizeSeed,
                  TRunControl& Control);

// The same for a world already set up (with raster layers if it is to write pictures): runs
// Options.Steps steps from where it stands.
TRunResult RunSetUpWorld(TWorld& World, const TRunOptions& Options, int32_t Run,
                         TRunControl& Control);

// The worlds Options.FirstWorld to Options.LastWorld of Options' sweep (app/sweep.h; without
// lists, the Options.Runs runs), world n with its values and randomize seed FirstSeed + n
// (modulo 2^32), on up to Jobs threads; the results in world order, each Run its world's number
// (worlds a stop kept from starting are not Completed).
std::vector<TRunResult> RunBatch(const TRunOptions& Options, uint32_t FirstSeed, int32_t Jobs,
                                 TRunControl& Control);

// The --summary file: a header and one row per run. A sweep's rows start with the world's
// number, its repetition and the values of the settings it varies.
std::string SummaryCsv(const TRunOptions& Options, const std::vector<TRunResult>& Results);
// The summary's header line, and the row of one run (world).
std::string SummaryHeader(const TRunOptions& Options);
std::string SummaryRow(const TRunOptions& Options, const TRunResult& Result);

} // namespace ambrevil::app
