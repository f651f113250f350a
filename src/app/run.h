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

// The event totals of a world's steps since its setup.
struct TEventTotals {
    int64_t FoundResource = 0;
    int64_t ReturnedHome = 0;
};

// A checkpoint of a world: the step its state was saved at and the totals up to it.
struct TSavedPoint {
    int32_t Step = 0;
    TEventTotals Totals;
};

// Where a world goes on from: its state saved at a checkpoint (Path), or nothing (its start).
struct TResumePoint {
    std::string Path; // empty: none
    TSavedPoint Saved;
};

struct TRunResult;

// Shared by the runs of a batch and whoever watches them.
struct TRunControl {
    const std::atomic<int>* Interrupt = nullptr; // non-zero: stop (a signal's number)
    std::atomic<bool> Failed{false};             // a run could not write a file: stop the rest
    std::atomic<int64_t> StepsDone{0};           // over all runs
    std::atomic<int32_t> RunsDone{0};
    // RunBatch leaves these worlds out; unset: none.
    std::function<bool(int64_t WorldIndex)> Skip;
    // Told of each world RunBatch completes, from its thread; returns why that failed, or "".
    std::function<std::string(const TRunResult&)> Completed;
    // Told of each checkpoint a run saves, from its thread; returns why that failed, or "".
    std::function<std::string(int64_t WorldIndex, const TSavedPoint& Point)> Saved;
    // Told of each row of the series a run keeps (KeepsRow with Options.CsvEvery), whether or
    // not it writes a --csv, from its thread.
    std::function<void(const TStepRecord& Row)> Recorded;
    // For RunBatch: where a world goes on from instead of its start; unset: from its start.
    std::function<TResumePoint(int64_t WorldIndex)> ResumeFrom;

    bool ShouldStop() const {
        return Failed.load(std::memory_order_relaxed) ||
               (Interrupt != nullptr && Interrupt->load(std::memory_order_relaxed) != 0);
    }
};

struct TRunResult {
    int64_t WorldIndex = 0; // the world's number in its sweep (the run's, without lists)
    uint32_t RandomizeSeed = 0;
    bool Completed = false; // every step run and every file written
    std::string Error;      // "--option: why" when a file could not be written
    bool Held = false;      // Error says that another run holds one of the run's files
    std::string Summary;    // as Summary() gives it
    TStepRecord Final;      // the counts after the last step (no events)
    TEventTotals Totals;    // the events of every step since the world's setup
    uint64_t Hash = 0;
    int32_t FromStep = 0; // the step of the checkpoint it went on from (RunBatch); 0: its start
};

// World number WorldIndex of Options with every Randomize giving RandomizeSeed; writes the run's
// --png, --csv and --dump files. A stop leaves the files completed before it and no partial one
// (what a device or a pipe received stays there); while waiting for a FIFO's reader, it ends the
// wait. What goes wrong in a run (a file that cannot be written, memory running out, a value no
// world can hold) ends it with its Error saying why, and what it had open removed; nothing is
// thrown.
TRunResult RunOne(const TRunOptions& Options, int64_t WorldIndex, uint32_t RandomizeSeed,
                  TRunControl& Control);

// The same for a world already set up (with raster layers if it is to write pictures): runs
// Options.Steps steps from where it stands, its event totals counted from Before.
TRunResult RunSetUpWorld(TWorld& World, const TRunOptions& Options, int64_t WorldIndex,
                         TRunControl& Control, const TEventTotals& Before = {});

// The worlds Options.FirstWorld to Options.LastWorld of Options' sweep (app/sweep.h; without
// lists, the Options.Runs runs), world n with its values and randomize seed FirstSeed + n
// (modulo 2^32), on up to Jobs threads; the results in world order (worlds a stop kept from
// starting, or that Control.Skip left out, are not Completed).
std::vector<TRunResult> RunBatch(const TRunOptions& Options, uint32_t FirstSeed, int32_t Jobs,
                                 TRunControl& Control);

} // namespace ambrevil::app
