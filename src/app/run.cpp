// SPDX-License-Identifier: MIT
#include "app/run.h"

#include "app/file_names.h"
#include "app/io/output_file.h"
#include "app/memory_estimate.h"
#include "app/png_picture.h"
#include "app/run_step_values.h"
#include "app/series_table.h"
#include "app/state/series_file.h"
#include "app/state/state_file.h"
#include "app/sweep.h"
#include "base/thread_team.h"
#include "simulation/world_hash.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <thread>

namespace ambrevil::app {

void BuildSeededWorld(TWorld& World, const TSetupValues& Setup, uint32_t Seed,
                      uint32_t RandomizeSeed, bool DrawsLayers) {
    World.Rng.State = Seed;
    World.Rng.SeedSource = FixedSeed(RandomizeSeed);
    TSetupValues values = Setup;
    values.DrawsLayers = DrawsLayers;
    SetupWorld(World, values);
}

void RunWorld(TWorld& World, const TRunOptions& Options) {
    World.Rng.State = Options.Seed;
    World.Rng.SeedSource = Options.RandomizeSeed ? FixedSeed(*Options.RandomizeSeed) : ClockSeed;
    TSetupValues values = Options.Setup;
    values.DrawsLayers = false;
    SetupWorld(World, values);
    for (int32_t i = 0; i < Options.Steps; ++i)
        DoStep(World, Options.Step, i + 1 == Options.Steps ? ESensing::Keep : ESensing::Discard);
}

std::string Summary(const TWorld& World) {
    const TStepRecord counts = RecordStep(World, {});
    std::ostringstream out;
    out << "steps " << counts.Step << ", searching " << counts.Searching << ", carrying "
        << counts.Carrying << ", total chemical " << counts.TotalChemical << ", hash "
        << HashText(WorldHash(World));
    return out.str();
}

namespace {

// Writing the series row by row costs a buffer, flushed now and then.
constexpr std::size_t kCsvFlushBytes = 1 << 16;

// Work's result, or a failed run saying why when it throws; what the run had open is closed on
// the way out, its temporaries removed.
template <typename TWork>
TRunResult Guarded(const TRunOptions& Options, int64_t WorldIndex, TWork&& Work) {
    const auto failed = [&](const std::string& Why) {
        TRunResult result;
        result.WorldIndex = WorldIndex;
        result.Error = (IsSweep(Options)   ? "world " + std::to_string(WorldIndex) + ": "
                        : Options.Runs > 1 ? "run " + std::to_string(WorldIndex) + ": "
                                           : std::string()) +
                       Why;
        return result;
    };
    try {
        return Work();
    } catch (const std::bad_alloc&) {
        return failed("out of memory while running; choose a smaller grid, fewer agents or "
                      "fewer --jobs");
    } catch (const std::exception& error) {
        return failed(std::string("the run failed: ") + error.what());
    }
}

// The steps of one world and the files it writes as it goes: the series (a --csv written whole,
// or grown in place when it must survive a stop, and the world's part of a --series), the frames,
// the checkpoints' states, and at the end the picture and the state.
class TWorldRun {
public:
    TWorldRun(TWorld& AWorld, const TRunOptions& AOptions, int64_t WorldIndex,
              TRunControl& AControl, const TEventTotals& Before)
        : World(AWorld), Options(AOptions), Control(AControl),
          ShouldStop([&AControl] { return AControl.ShouldStop(); }),
          CsvEvery(std::max(AOptions.CsvEvery, 1)), StepValues(StepValuesOf(AOptions, WorldIndex)) {
        Result.WorldIndex = WorldIndex;
        Result.Totals = Before;
    }

    TRunResult Go() {
        if (OpenSeries() && FirstFrame() && Steps() && Close()) {
            Result.Final = RecordStep(World, {});
            Result.Hash = WorldHash(World);
            Result.Summary = Summary(World);
            Result.Completed = true;
        }
        return std::move(Result);
    }

private:
    // A file that cannot be written ends the run with the option named, unless a stop came
    // first: then the failure is the stop's doing (a pipe's reader left, a wait was given up).
    bool Fail(const char* Option, const std::string& Why, bool Held = false) {
        if (!Control.ShouldStop()) {
            Result.Error = std::string(Option) + ": " + Why;
            Result.Held = Held;
        }
        return false;
    }

    std::string ForWorld(const std::string& Pattern) const {
        return ExpandWorldFields(Pattern, Options, Result.WorldIndex);
    }

    // The series is written whole or not at all, unless the run saves checkpoints or continues a
    // resumed run's series: then the file grows in place and holds every row up to each save. A
    // world's part of a --series always grows so.
    bool OpenSeries() {
        const std::string csvPath = ForWorld(Options.CsvPath);
        const bool resumed = !Options.ResumePath.empty();
        CsvGrows = !csvPath.empty() && (Options.CheckpointEvery > 0 || resumed) &&
                   FindOutputTarget(csvPath).Kind == EOutputKind::Replace;
        if (CsvGrows) {
            if (std::string why = Csv.Open(csvPath, World, resumed, CsvEvery); !why.empty())
                return Fail("--csv", why, Csv.Held());
        } else if (!csvPath.empty()) {
            if (std::string why = WholeCsv.Open(csvPath, ShouldStop); !why.empty())
                return Fail("--csv", why);
            Rows = kCsvHeader;
        }
        if (const std::string part = SeriesPartPath(Options, Result.WorldIndex); !part.empty())
            if (std::string why = Part.Open(part, World, resumed, CsvEvery); !why.empty())
                return Fail("--series", why, Part.Held());
        Keeping = CsvGrows || WholeCsv.IsOpen() || Part.IsOpen();
        return true;
    }

    // Writes the rows gathered so far; Durable puts them on disk too. A full device or a closed
    // pipe fails it: there is no use running on.
    bool WriteRows(bool Durable) {
        for (auto& [file, option] : {std::pair{&Csv, "--csv"}, std::pair{&Part, "--series"}}) {
            if (!file->IsOpen())
                continue;
            file->Write(Rows);
            if (std::string why = Durable || file->Failed() ? file->Sync() : ""; !why.empty())
                return Fail(option, why);
        }
        if (WholeCsv.IsOpen()) {
            WholeCsv.Write(Rows);
            if (WholeCsv.Failed())
                return Fail("--csv", WholeCsv.Commit());
        }
        Rows.clear();
        return true;
    }

    bool WriteState() {
        if (std::string why =
                WriteStateFile(World, ForWorld(Options.DumpPath), ShouldStop, &StepValues);
            !why.empty())
            return Fail("--dump", why);
        return true;
    }

    bool WriteFrame() {
        const std::string path = ExpandStep(ForWorld(Options.PngPath), World.StepCount);
        if (std::string why = WriteWorldPng(World, path, ShouldStop); !why.empty())
            return Fail("--png", why);
        return true;
    }

    // Frames are those of the steps that are multiples of --png-every, the setup's included:
    // a world that goes on from a step between them shows none there.
    bool FirstFrame() {
        return Options.PngEvery == 0 || World.StepCount % Options.PngEvery != 0 || WriteFrame();
    }

    // A checkpoint: the series reaches the disk before the state that it must not fall behind,
    // and the state before the record that points to it.
    bool Save() {
        if (!WriteRows(true) || !WriteState())
            return false;
        if (Control.Saved)
            if (std::string why =
                    Control.Saved(Result.WorldIndex, {World.StepCount, Result.Totals});
                !why.empty())
                return Fail("--summary", why);
        return true;
    }

    // Only a frame, a checkpoint's state and the end show the pictures: the steps between put
    // their painting off; and only a checkpoint and the end, the agents (the series counts them
    // by the steps' events). The state a checkpoint or the end writes, and the summary's hash,
    // show what the agents sensed in the step before.
    bool Steps() {
        const int32_t threads =
            StepThreads(Options.Threads, static_cast<int64_t>(World.AgentCount()),
                        static_cast<int64_t>(World.Grid().CellCount()));
        const std::unique_ptr<TThreadTeam> team =
            threads > 1 ? std::make_unique<TThreadTeam>(threads) : nullptr;
        TStepper stepper(World, team.get());
        TSeriesRecorder recorder(World);
        const auto every = [this](int32_t Every) {
            return Every > 0 && (World.StepCount + 1) % Every == 0;
        };
        for (int32_t i = 0; i < Options.Steps; ++i) {
            // A stop abandons a series written whole; the frames so far are complete.
            if (Control.ShouldStop())
                return false;
            const bool last = i + 1 == Options.Steps;
            const bool save = !last && every(Options.CheckpointEvery);
            const bool frame = every(Options.PngEvery);
            const TStepEvents events =
                stepper.Step(Options.Step, last || save ? ESensing::Keep : ESensing::Discard,
                             last || save || frame ? EPictures::Paint : EPictures::Later);
            Result.Totals.FoundResource += events.FoundResource;
            Result.Totals.ReturnedHome += events.ReturnedHome;
            if (!(Keeping || Control.Recorded) || !KeepsRow(World.StepCount, last, CsvEvery)) {
                recorder.Skip(events);
            } else {
                const TStepRecord record = recorder.Record(World, events);
                if (Control.Recorded)
                    Control.Recorded(record);
                if (Keeping)
                    AppendCsvRow(Rows, record);
                if (Rows.size() >= kCsvFlushBytes && !WriteRows(false))
                    return false;
            }
            if ((frame && !WriteFrame()) || (save && !Save()))
                return false;
            Control.StepsDone.fetch_add(1, std::memory_order_relaxed);
        }
        return true;
    }

    bool Close() {
        if (Keeping && !WriteRows(true))
            return false;
        for (auto& [file, option] : {std::pair{&Csv, "--csv"}, std::pair{&Part, "--series"}})
            if (file->IsOpen())
                if (std::string why = file->Close(); !why.empty())
                    return Fail(option, why);
        if (WholeCsv.IsOpen())
            if (std::string why = WholeCsv.Commit(); !why.empty())
                return Fail("--csv", why);
        if (!Options.PngPath.empty() && Options.PngEvery == 0 && !WriteFrame())
            return false;
        return Options.DumpPath.empty() || WriteState();
    }

    TWorld& World;
    const TRunOptions& Options;
    TRunControl& Control;
    const TStopCheck ShouldStop;
    const int32_t CsvEvery;
    const TStepValues StepValues; // as the states keep them
    TRunResult Result;
    bool CsvGrows = false;
    bool Keeping = false; // some series file takes the rows
    TSeriesFile Csv;      // the --csv grown in place
    TOutputFile WholeCsv; // the --csv written whole
    TSeriesFile Part;     // the world's part of the --series
    std::string Rows;     // rows not yet written
};

// World WorldIndex of a sweep gone on with from its state saved at a checkpoint: the steps left,
// its series continued, its totals from those up to the checkpoint.
TRunResult RunFromCheckpoint(TRunOptions Options, int64_t WorldIndex, uint32_t RandomizeSeed,
                             const TResumePoint& From, TRunControl& Control) {
    return Guarded(Options, WorldIndex, [&] {
        // A state or a series that is not the checkpoint's (written after it, of other values,
        // or damaged): the world runs again from its start.
        TWorld world;
        TStepValues saved;
        const int32_t every = std::max(Options.CsvEvery, 1);
        const auto continues = [&](const std::string& Series) {
            return Series.empty() || CheckSeriesToContinue(Series, world, every).empty();
        };
        if (!LoadStateFile(From.Path, world, StateLimitsOfThisMachine(), nullptr, {}, &saved)
                 .empty() ||
            world.StepCount != From.Saved.Step || saved != StepValuesOf(Options, WorldIndex) ||
            !continues(ExpandWorldFields(Options.CsvPath, Options, WorldIndex)) ||
            !continues(SeriesPartPath(Options, WorldIndex)))
            return RunOne(Options, WorldIndex, RandomizeSeed, Control);
        world.Rng.SeedSource = FixedSeed(RandomizeSeed);
        Options.ResumePath = From.Path;
        Options.Steps -= From.Saved.Step;
        TRunResult result = TWorldRun(world, Options, WorldIndex, Control, From.Saved.Totals).Go();
        result.FromStep = From.Saved.Step;
        return result;
    });
}

} // namespace

TRunResult RunOne(const TRunOptions& Options, int64_t WorldIndex, uint32_t RandomizeSeed,
                  TRunControl& Control) {
    TRunResult result = Guarded(Options, WorldIndex, [&] {
        TWorld world;
        BuildSeededWorld(world, Options.Setup, Options.Seed, RandomizeSeed,
                         !Options.PngPath.empty());
        return TWorldRun(world, Options, WorldIndex, Control, {}).Go();
    });
    result.RandomizeSeed = RandomizeSeed;
    return result;
}

TRunResult RunSetUpWorld(TWorld& World, const TRunOptions& Options, int64_t WorldIndex,
                         TRunControl& Control, const TEventTotals& Before) {
    return Guarded(Options, WorldIndex,
                   [&] { return TWorldRun(World, Options, WorldIndex, Control, Before).Go(); });
}

std::vector<TRunResult> RunBatch(const TRunOptions& Options, uint32_t FirstSeed, int32_t Jobs,
                                 TRunControl& Control) {
    const int64_t first = Options.FirstWorld;
    const int64_t last = Options.LastWorld < 0 ? SweepWorlds(Options) - 1 : Options.LastWorld;
    const int64_t count = last - first + 1;
    std::vector<TRunResult> results(static_cast<std::size_t>(count));
    std::atomic<int64_t> next{0};
    const auto threads = static_cast<int32_t>(std::clamp<int64_t>(Jobs, 1, count));
    const auto seedOf = [FirstSeed](int64_t WorldIndex) {
        return FirstSeed + static_cast<uint32_t>(WorldIndex);
    };
    const auto runWorld = [&](int64_t WorldIndex) {
        const TResumePoint from =
            Control.ResumeFrom ? Control.ResumeFrom(WorldIndex) : TResumePoint{};
        TRunOptions options = WorldOptions(Options, WorldIndex);
        options.Threads = BatchWorldThreads(options.Threads, threads);
        TRunResult r = from.Path.empty() ? RunOne(options, WorldIndex, seedOf(WorldIndex), Control)
                                         : RunFromCheckpoint(options, WorldIndex,
                                                             seedOf(WorldIndex), from, Control);
        r.RandomizeSeed = seedOf(WorldIndex);
        if (r.Completed && Control.Completed)
            if (std::string why = Control.Completed(r); !why.empty()) {
                r.Completed = false;
                r.Error = "--summary: " + why;
            }
        if (!r.Error.empty())
            Control.Failed = true;
        if (r.Completed)
            Control.RunsDone.fetch_add(1);
        return r;
    };
    const auto work = [&] {
        for (int64_t index; !Control.ShouldStop() && (index = next.fetch_add(1)) < count;) {
            const int64_t world = first + index;
            if (!Control.Skip || !Control.Skip(world))
                results[static_cast<std::size_t>(index)] = runWorld(world);
        }
    };
    std::vector<std::thread> pool;
    for (int32_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    for (std::size_t r = 0; r < results.size(); ++r) {
        results[r].WorldIndex = first + static_cast<int64_t>(r);
        results[r].RandomizeSeed = seedOf(results[r].WorldIndex);
    }
    return results;
}

} // namespace ambrevil::app
