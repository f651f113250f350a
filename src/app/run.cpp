// SPDX-License-Identifier: MIT
#include "app/run.h"

#include "app/file_names.h"
#include "app/io/output_file.h"
#include "app/memory_estimate.h"
#include "app/png_picture.h"
#include "app/run_step_values.h"
#include "app/state/series_file.h"
#include "app/state/state_file.h"
#include "app/sweep.h"
#include "simulation/world_hash.h"

#include <algorithm>
#include <sstream>
#include <thread>

namespace ambrevil::app {
namespace {

// Writing the series row by row costs a buffer, flushed now and then.
constexpr std::size_t kCsvFlushBytes = 1 << 16;

} // namespace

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

// Work's result, or a failed run saying why when it throws; what the run had open is closed on the
// way out, its temporaries removed.
template <typename TWork>
TRunResult Guarded(const TRunOptions& Options, int32_t Run, TWork&& Work) {
    const auto failed = [&](const std::string& Why) {
        TRunResult result;
        result.Run = Run;
        result.Error = (IsSweep(Options)   ? "world " + std::to_string(Run) + ": "
                        : Options.Runs > 1 ? "run " + std::to_string(Run) + ": "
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

TRunResult RunSetUpWorldUnguarded(TWorld& World, const TRunOptions& Options, int32_t Run,
                                  TRunControl& Control);

} // namespace

TRunResult RunOne(const TRunOptions& Options, int32_t Run, uint32_t RandomizeSeed,
                  TRunControl& Control) {
    TRunResult result = Guarded(Options, Run, [&] {
        TWorld world;
        BuildSeededWorld(world, Options.Setup, Options.Seed, RandomizeSeed,
                         !Options.PngPath.empty());
        return RunSetUpWorldUnguarded(world, Options, Run, Control);
    });
    result.RandomizeSeed = RandomizeSeed;
    return result;
}

TRunResult RunSetUpWorld(TWorld& World, const TRunOptions& Options, int32_t Run,
                         TRunControl& Control) {
    return Guarded(Options, Run,
                   [&] { return RunSetUpWorldUnguarded(World, Options, Run, Control); });
}

namespace {

TRunResult RunSetUpWorldUnguarded(TWorld& World, const TRunOptions& Options, int32_t Run,
                                  TRunControl& Control) {
    TRunResult result;
    result.Run = Run;
    const TStopCheck shouldStop = [&Control] { return Control.ShouldStop(); };
    // A file that cannot be written ends the run with the option named, unless a stop came
    // first: then the failure is the stop's doing (a pipe's reader left, a wait was given up).
    const auto fail = [&](const char* Option, const std::string& Why) {
        if (!Control.ShouldStop())
            result.Error = std::string(Option) + ": " + Why;
        return false;
    };
    const auto forRun = [&](const std::string& Pattern) {
        return ExpandWorldFields(Pattern, Options, Run);
    };
    const TStepValues stepValues = StepValuesOf(Options, Run);
    const auto writeState = [&] {
        if (std::string why =
                WriteStateFile(World, forRun(Options.DumpPath), shouldStop, &stepValues);
            !why.empty())
            return fail("--dump", why);
        return true;
    };
    const auto writeFrame = [&] {
        const std::string path = ExpandStep(forRun(Options.PngPath), World.StepCount);
        if (std::string why = WriteWorldPng(World, path, shouldStop); !why.empty())
            return fail("--png", why);
        return true;
    };

    // The series is written whole or not at all, unless the run saves checkpoints or continues a
    // resumed run's series: then the file grows in place and holds every row up to each save.
    const std::string csvPath = forRun(Options.CsvPath);
    const int32_t csvEvery = std::max(Options.CsvEvery, 1);
    const bool seriesGrows = !csvPath.empty() &&
                             (Options.CheckpointEvery > 0 || !Options.ResumePath.empty()) &&
                             FindOutputTarget(csvPath).Kind == EOutputKind::Replace;
    TOutputFile csv;
    TSeriesFile series;
    std::string rows;
    if (seriesGrows) {
        if (std::string why = series.Open(csvPath, World, !Options.ResumePath.empty(), csvEvery);
            !why.empty()) {
            fail("--csv", why);
            return result;
        }
    } else if (!csvPath.empty()) {
        if (std::string why = csv.Open(csvPath, shouldStop); !why.empty()) {
            fail("--csv", why);
            return result;
        }
        rows = kCsvHeader;
    }
    // Writes the rows gathered so far; Durable puts them on disk too. A full device or a closed
    // pipe fails it: there is no use running on.
    const auto writeRows = [&](bool Durable) {
        if (seriesGrows) {
            series.Write(rows);
            rows.clear();
            if (std::string why = Durable || series.Failed() ? series.Sync() : ""; !why.empty())
                return fail("--csv", why);
        } else if (csv.IsOpen()) {
            csv.Write(rows);
            rows.clear();
            if (csv.Failed())
                return fail("--csv", csv.Commit());
        }
        return true;
    };
    const bool recording = seriesGrows || csv.IsOpen();
    if (Options.PngEvery > 0 && !writeFrame())
        return result;

    // Only a frame, a checkpoint's state and the end show the pictures: the steps between put
    // their painting off.
    TStepper stepper(World);
    for (int32_t i = 0; i < Options.Steps; ++i) {
        // A stop abandons a series written whole; the frames so far are complete.
        if (Control.ShouldStop())
            return result;
        // The state a checkpoint or the end writes, and the summary's hash, show what the agents
        // sensed in the step before.
        const bool last = i + 1 == Options.Steps;
        const bool checkpoint =
            Options.CheckpointEvery > 0 && (World.StepCount + 1) % Options.CheckpointEvery == 0;
        const bool frame = Options.PngEvery > 0 && (World.StepCount + 1) % Options.PngEvery == 0;
        const TStepEvents events =
            stepper.Step(Options.Step, last || checkpoint ? ESensing::Keep : ESensing::Discard,
                         last || checkpoint || frame ? EPictures::Paint : EPictures::Later);
        result.FoundTotal += events.FoundResource;
        result.ReturnedTotal += events.ReturnedHome;
        if ((recording || Control.Recorded) && KeepsRow(World.StepCount, last, csvEvery)) {
            const TStepRecord record = RecordStep(World, events);
            if (Control.Recorded)
                Control.Recorded(record);
            if (recording) {
                AppendCsvRow(rows, record);
                if (rows.size() >= kCsvFlushBytes && !writeRows(false))
                    return result;
            }
        }
        if (Options.PngEvery > 0 && World.StepCount % Options.PngEvery == 0 && !writeFrame())
            return result;
        // The series reaches the disk before the state that it must not fall behind.
        if (Options.CheckpointEvery > 0 && World.StepCount % Options.CheckpointEvery == 0 &&
            i + 1 < Options.Steps && (!writeRows(true) || !writeState()))
            return result;
        if (Options.CheckpointEvery > 0 && World.StepCount % Options.CheckpointEvery == 0 &&
            i + 1 < Options.Steps && Control.Saved)
            if (std::string why =
                    Control.Saved(Run, World.StepCount, result.FoundTotal, result.ReturnedTotal);
                !why.empty()) {
                fail("--summary", why);
                return result;
            }
        Control.StepsDone.fetch_add(1, std::memory_order_relaxed);
    }

    if (recording) {
        if (!writeRows(true))
            return result;
        if (std::string why = seriesGrows ? series.Close() : csv.Commit(); !why.empty()) {
            fail("--csv", why);
            return result;
        }
    }
    if (!Options.PngPath.empty() && Options.PngEvery == 0 && !writeFrame())
        return result;
    if (!Options.DumpPath.empty() && !writeState())
        return result;
    result.Final = RecordStep(World, {});
    result.Hash = WorldHash(World);
    result.Summary = Summary(World);
    result.Completed = true;
    return result;
}

} // namespace

namespace {

// World World of a sweep gone on with from its state saved at From.Step: the steps left, its
// series continued, the totals of the steps before added.
TRunResult RunFromSaved(TRunOptions Options, int64_t World, uint32_t RandomizeSeed,
                        const TResumePoint& From, TRunControl& Control) {
    const auto run = static_cast<int32_t>(World);
    return Guarded(Options, run, [&] {
        // A state or a series that is not the checkpoint's (written after it, of other values,
        // or damaged): the world runs again from its start.
        TWorld world;
        TStepValues saved;
        if (!LoadStateFile(From.Path, world, StateLimitsOfThisMachine(), nullptr, {}, &saved)
                 .empty() ||
            world.StepCount != From.Step || saved != StepValuesOf(Options, World) ||
            (!Options.CsvPath.empty() &&
             !CheckSeriesToContinue(ExpandWorldFields(Options.CsvPath, Options, World), world,
                                    std::max(Options.CsvEvery, 1))
                  .empty()))
            return RunOne(Options, run, RandomizeSeed, Control);
        world.Rng.SeedSource = FixedSeed(RandomizeSeed);
        Options.ResumePath = From.Path;
        Options.Steps -= From.Step;
        TRunResult result = RunSetUpWorldUnguarded(world, Options, run, Control);
        result.FromStep = From.Step;
        result.FoundTotal += From.FoundTotal;
        result.ReturnedTotal += From.ReturnedTotal;
        return result;
    });
}

} // namespace

std::vector<TRunResult> RunBatch(const TRunOptions& Options, uint32_t FirstSeed, int32_t Jobs,
                                 TRunControl& Control) {
    const int64_t first = Options.FirstWorld;
    const int64_t last = Options.LastWorld < 0 ? SweepWorlds(Options) - 1 : Options.LastWorld;
    const int64_t count = last - first + 1;
    std::vector<TRunResult> results(static_cast<std::size_t>(count));
    std::atomic<int64_t> next{0};
    const auto seedOf = [FirstSeed](int64_t World) {
        return FirstSeed + static_cast<uint32_t>(World);
    };
    const auto work = [&] {
        for (;;) {
            if (Control.ShouldStop())
                return;
            const int64_t index = next.fetch_add(1);
            if (index >= count)
                return;
            const int64_t world = first + index;
            if (Control.Skip && Control.Skip(world))
                continue;
            TRunResult& r = results[static_cast<std::size_t>(index)];
            const TResumePoint from =
                Control.ResumeFrom ? Control.ResumeFrom(world) : TResumePoint{};
            r = from.Path.empty() ? RunOne(WorldOptions(Options, world),
                                           static_cast<int32_t>(world), seedOf(world), Control)
                                  : RunFromSaved(WorldOptions(Options, world), world, seedOf(world),
                                                 from, Control);
            r.RandomizeSeed = seedOf(world);
            if (r.Completed && Control.Completed)
                if (std::string why = Control.Completed(r); !why.empty()) {
                    r.Completed = false;
                    r.Error = "--summary: " + why;
                }
            if (!r.Error.empty())
                Control.Failed = true;
            if (r.Completed)
                Control.RunsDone.fetch_add(1);
        }
    };
    const auto threads = static_cast<int32_t>(std::clamp<int64_t>(Jobs, 1, count));
    std::vector<std::thread> pool;
    for (int32_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    for (std::size_t r = 0; r < results.size(); ++r) {
        results[r].Run = static_cast<int32_t>(first + static_cast<int64_t>(r));
        results[r].RandomizeSeed = seedOf(results[r].Run);
    }
    return results;
}

std::string SummaryHeader(const TRunOptions& Options) {
    std::string header = "run,";
    if (IsSweep(Options)) {
        // The settings the sweep varies, by the module's keywords: CSV columns have no '-'.
        header = "world,run,";
        for (const TSweepValues& values : Options.Sweep)
            if (values.Values.size() > 1)
                header += CalledAs(values.Name, ENaming::Keyword) + ",";
    }
    return header + "seed,randomize_seed,steps,searching,carrying,total_chemical,dark_cells,"
                    "found_resource_total,returned_home_total,hash\n";
}

std::string SummaryRow(const TRunOptions& Options, const TRunResult& Result) {
    std::ostringstream out;
    out << Result.Run << ',';
    if (IsSweep(Options)) {
        out << Result.Run % std::max<int32_t>(Options.Runs, 1) << ',';
        for (const TSweepValues& values : Options.Sweep)
            if (values.Values.size() > 1)
                out << SettingText(Options, SettingNamed(values.Name), Result.Run) << ',';
    }
    out << Options.Seed << ',' << Result.RandomizeSeed << ',' << Result.Final.Step << ','
        << Result.Final.Searching << ',' << Result.Final.Carrying << ','
        << Result.Final.TotalChemical << ',' << Result.Final.DarkCells << ',' << Result.FoundTotal
        << ',' << Result.ReturnedTotal << ',' << HashText(Result.Hash) << '\n';
    return out.str();
}

std::string SummaryCsv(const TRunOptions& Options, const std::vector<TRunResult>& Results) {
    std::string csv = SummaryHeader(Options);
    for (const TRunResult& r : Results)
        csv += SummaryRow(Options, r);
    return csv;
}

} // namespace ambrevil::app
