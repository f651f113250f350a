// SPDX-License-Identifier: MIT
// ambrevil-sim: the simulation without a window.
#include "app/file_names.h"
#include "app/io/output_file.h"
#include "app/memory_estimate.h"
#include "app/run.h"
#include "app/run_step_values.h"
#include "app/state/series_file.h"
#include "app/state/state_file.h"
#include "app/summary_merge.h"
#include "app/sweep.h"
#include "app/sweep_record.h"
#include "cli/options.h"
#include "cli/progress.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> gInterrupt{0};

extern "C" void OnStopSignal(int Signal) {
    gInterrupt.store(Signal);
}

// Bad input, found before any run: 2. A file that could not be written while running: 1.
int Fail(const std::string& Why, int Code = 2) {
    std::cerr << "ambrevil-sim: " << Why << "\n";
    return Code;
}

// Ends the process by Signal once the runs have cleaned up, its default action restored, so that
// whoever started the runner (a shell loop, xargs) sees it stopped by that signal and stops too.
[[noreturn]] void EndBySignal(int Signal) {
    std::cout.flush();
    std::cerr.flush();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(Signal, &action, nullptr);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, Signal);
    sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    raise(Signal);
    _exit(128 + Signal); // not reached: the default action of these signals ends the process
}

// A standard stream that the caller closed is opened on /dev/null the wrong way round, so that
// no file the runner opens takes its number (and the summary or a message with it), and a write
// to it fails and is reported like a write to a full device.
void HoldClosedStandardStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            if (open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) != fd)
                _exit(1);
}

// Why the first write to standard output failed, kept for the message: by the time the run ends,
// errno has long moved on.
int gOutputError = 0;

// Flushes the lines written to standard output, keeping why a write failed (in the flush, or
// earlier while they were written, since nothing has touched errno since).
void FlushOutput() {
    if (std::cout)
        std::cout.flush();
    if (!std::cout && gOutputError == 0)
        gOutputError = errno != 0 ? errno : EIO;
}

// The summary, the help and the messages are output too: a write to a full or closed standard
// stream fails the run (exit 1 where it would have been 0), with a message where one can still
// be written.
int CheckStandardStreams(int Code) {
    FlushOutput();
    if (gOutputError == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout) != 0))
        gOutputError = errno != 0 ? errno : EIO;
    const bool outFailed = gOutputError != 0;
    if (outFailed)
        std::cerr << "ambrevil-sim: cannot write the standard output: "
                  << std::strerror(gOutputError) << "\n";
    std::cerr.flush();
    const bool errFailed = !std::cerr || std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
    return (outFailed || errFailed) && Code == 0 ? 1 : Code;
}

// --merge-summaries OUT FILE...: the parts of a sweep's summary joined.
int MergeSummaryFiles(const std::string& OutPath, const std::vector<std::string>& Paths) {
    std::vector<ambrevil::app::TSummaryPart> parts;
    for (const std::string& path : Paths) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
            return Fail("--merge-summaries: cannot read '" + path + "'");
        if (!in.is_open())
            return Fail("--merge-summaries: cannot open '" + path + "': " + std::strerror(errno));
        parts.push_back({path, std::move(text)});
    }
    std::string merged;
    if (const std::string why = ambrevil::app::MergeSummaries(parts, merged); !why.empty())
        return Fail("--merge-summaries: " + why);
    if (const std::string why =
            ambrevil::app::WriteOutputFile(OutPath, merged, [] { return gInterrupt.load() != 0; });
        !why.empty())
        return Fail("--merge-summaries: " + why, 1);
    return 0;
}

// A word of a command as a POSIX shell reads it back: quoted unless plain.
std::string ShellWord(const std::string& Word) {
    const bool plain =
        !Word.empty() && Word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789_./:,=@%+-") == std::string::npos;
    if (plain)
        return Word;
    std::string quoted = "'";
    for (const char c : Word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The command that runs world World of the sweep alone: the options as given, each list replaced
// by the world's value, its files named, its randomize seed given; the sweep's own options gone.
std::string WorldCommand(const std::vector<std::string>& Args,
                         const ambrevil::app::TRunOptions& Sweep, int64_t World,
                         uint32_t RandomizeSeed) {
    using namespace ambrevil;
    const app::TRunOptions world = app::WorldOptions(Sweep, World);
    std::string command = "ambrevil-sim";
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const app::TSetting& setting = app::SettingNamed(std::string_view(Args[i]).substr(2));
        const bool hasValue =
            setting.Type != app::ESettingType::Flag ||
            (app::Sweepable(setting) && i + 1 < Args.size() && !Args[i + 1].starts_with("--"));
        const std::string given = hasValue ? Args[++i] : "";
        const std::string_view name = setting.Name;
        if (name == "runs" || name == "worlds" || name == "list" || name == "jobs" ||
            name == "summary" || name == "randomize-seed" || name == "quiet" || name == "continue")
            continue;
        std::string value = given;
        if (app::Sweepable(setting))
            value = app::SettingText(world, setting, World);
        else if (name == "csv" || name == "png" || name == "dump")
            value = app::ExpandWorldFields(given, world, World);
        if (setting.Type == app::ESettingType::Flag) {
            if (value == "on")
                command += " --" + std::string(name);
            continue;
        }
        command += " --" + std::string(name) + " " + ShellWord(value);
    }
    return command + " --randomize-seed " + std::to_string(RandomizeSeed);
}

int Run(int argc, char** argv) {
    using namespace ambrevil;
    const cli::TParseResult parsed =
        cli::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.Error.empty())
        return Fail(parsed.Error);
    app::TRunOptions options = parsed.Options;
    if (!parsed.MergePath.empty())
        return MergeSummaryFiles(parsed.MergePath, parsed.MergeFiles);
    if (parsed.Help) {
        std::cout << cli::HelpText();
        FlushOutput();
        return 0;
    }
    if (parsed.Version) {
        std::cout << cli::VersionText() << "\n";
        FlushOutput();
        return 0;
    }

    // A resumed run continues the world of a saved state; its own values stand for the options
    // that would have built it.
    std::unique_ptr<TWorld> resumed;
    if (!options.ResumePath.empty()) {
        const std::string& path = options.ResumePath;
        resumed = std::make_unique<TWorld>();
        app::TStepValues saved;
        if (const std::string why = app::LoadStateFile(
                path, *resumed, app::StateLimitsOfThisMachine(), nullptr, {}, &saved);
            !why.empty())
            return Fail("--resume: " + why);
        // The step values it ran with, unless the command gives others.
        app::TakeStepValues(options, saved);
        // The step counter must not run past the largest count a state may hold.
        if (const int32_t room = kMaxStepCount - resumed->StepCount; options.Steps > room)
            return Fail("--steps: the state in '" + path + "' is at step " +
                        std::to_string(resumed->StepCount) + "; at most " + std::to_string(room) +
                        " more can follow it");
        if (!options.PngPath.empty() && !resumed->DrawsLayers())
            return Fail("--png: the state in '" + path +
                        "' keeps no pictures; write it from a run with --png");
        options.Setup.CellSize = resumed->Grid().CellSize();
        options.Setup.PanelWidth = resumed->Grid().PanelWidth();
        options.Setup.PanelHeight = resumed->Grid().PanelHeight();
        options.Setup.NumberOfAgents = static_cast<int32_t>(resumed->Agents().size());
        options.Setup.SetupMode = resumed->SetupMode;
    }

    // The worlds of the sweep to run: all, or the block --worlds gives.
    const bool sweep = app::IsSweep(options);
    const int64_t firstWorld = options.FirstWorld;
    if (options.LastWorld < 0)
        options.LastWorld = app::SweepWorlds(options) - 1;
    const auto worldCount = static_cast<int32_t>(options.LastWorld - firstWorld + 1);

    const int32_t jobs =
        options.Jobs > 0 ? options.Jobs
                         : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    // Each combination of values builds its own grid: the largest must fit too.
    for (int64_t world = 0; world <= options.LastWorld; world += std::max(options.Runs, 1)) {
        if (const std::string why =
                app::CheckMemory(app::WorldOptions(options, world), std::min(jobs, worldCount),
                                 app::MachineMemoryBytes());
            !why.empty())
            return Fail(why);
        if (!sweep)
            break;
    }

    // Every file the runs will write, checked before any work: the first world's names stand for
    // the rest (they differ only in their numbers and values).
    const app::TRunOptions firstOptions = app::WorldOptions(options, firstWorld);
    const auto firstRun = [&](const std::string& Pattern) {
        return app::ExpandWorldFields(Pattern, firstOptions, firstWorld);
    };
    const std::pair<const char*, std::string> outputs[] = {
        {"--png", app::ExpandStep(firstRun(options.PngPath), 0)},
        {"--csv", firstRun(options.CsvPath)},
        {"--dump", firstRun(options.DumpPath)},
        {"--summary", options.SummaryPath}};
    bool summaryOnStderr = false;
    for (const auto& [name, path] : outputs) {
        if (path.empty())
            continue;
        if (const std::string why = app::CheckWritable(path); !why.empty())
            return Fail(std::string(name) + ": " + why);
        // The summary line must not end up inside data sent to standard output.
        summaryOnStderr = summaryOnStderr || app::GoesToStandardOutput(path);
    }
    // A resumed run continues the series of the run it resumes, which must be that run's.
    if (resumed && !options.CsvPath.empty())
        if (const std::string why = app::CheckSeriesToContinue(options.CsvPath, *resumed,
                                                               std::max(options.CsvEvery, 1));
            !why.empty())
            return Fail("--csv: " + why);
    // Two outputs of one file: the one written last would replace the other.
    for (std::size_t a = 0; a < std::size(outputs); ++a)
        for (std::size_t b = a + 1; b < std::size(outputs); ++b)
            if (!outputs[a].second.empty() && !outputs[b].second.empty() &&
                app::SameOutputFile(outputs[a].second, outputs[b].second))
                return Fail(std::string(outputs[a].first) + ", " + outputs[b].first +
                            ": both write to '" + outputs[b].second +
                            "', and one would replace the other; give each its own file");
    if (options.PngPath == app::kStandardOutputName && isatty(STDOUT_FILENO) == 1)
        return Fail("--png: standard output is a terminal; send the picture to a file or a pipe "
                    "(e.g. --png - > world.png)");

    // A sweep with a summary file keeps the record of its completed worlds beside it, from which
    // the same command with --continue goes on after a stop.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool recording =
        sweep && !options.SummaryPath.empty() && !parsed.List &&
        app::FindOutputTarget(options.SummaryPath).Kind == app::EOutputKind::Replace;
    const std::string recordPath = app::SweepRecordPath(options.SummaryPath);
    app::TSweepRecord record;
    if (parsed.Continue) {
        if (!recording)
            return Fail("--continue: the --summary '" + options.SummaryPath +
                        "' is not a file, beside which a record could be kept");
        if (const std::string why = app::ReadSweepRecord(recordPath, record); !why.empty())
            return Fail("--continue: no sweep to go on with: " + why);
        // The clock's seed of the sweep continued, unless one is given (and checked below).
        for (const std::string& option : record.Options)
            if (option.starts_with("--randomize-seed ") && !options.RandomizeSeed)
                options.RandomizeSeed =
                    static_cast<uint32_t>(std::strtoul(option.c_str() + 17, nullptr, 10));
    }

    uint32_t firstSeed = 0;
    if (options.RandomizeSeed) {
        firstSeed = *options.RandomizeSeed;
    } else if (!resumed) {
        firstSeed = ClockSeed();
        std::cerr << "ambrevil-sim: randomize seed " << firstSeed
                  << " (repeat with --randomize-seed " << firstSeed << ")\n";
    }
    if (parsed.List) {
        for (int64_t world = firstWorld; world <= options.LastWorld; ++world) {
            const std::string values = app::WorldValues(options, world);
            std::cout << world << '\t' << (values.empty() ? "-" : values) << '\t'
                      << WorldCommand(args, options, world,
                                      firstSeed + static_cast<uint32_t>(world))
                      << '\n';
        }
        FlushOutput();
        return 0;
    }

    // A reader of a pipe that goes away (... | head) stops the runs as Ctrl-C does, so that no
    // temporary is left behind; the writes then fail with EPIPE instead of ending the process.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART; // a file being written when the signal comes is completed
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGPIPE})
        sigaction(signal, &action, nullptr);

    app::TRunControl control;
    control.Interrupt = &gInterrupt;
    app::TSweepRecorder recorder;
    std::map<int64_t, std::string> kept; // the rows of the worlds a stopped sweep completed
    if (recording) {
        std::vector<std::string> identity = cli::SweepIdentity(args);
        identity.push_back("--randomize-seed " + std::to_string(firstSeed));
        if (parsed.Continue) {
            std::string differs = app::OptionsDiffer(record.Options, identity);
            if (differs.empty() && record.Header != app::SummaryHeader(options))
                differs = "the summary's columns";
            if (!differs.empty())
                return Fail("--continue: '" + recordPath +
                            "' is the record of another sweep: " + differs);
            // A world is kept when its files are there too.
            for (const auto& [world, row] : record.Rows) {
                if (world < firstWorld || world > options.LastWorld)
                    continue;
                const app::TRunOptions worldOptions = app::WorldOptions(options, world);
                bool present = true;
                for (const std::string* path :
                     {&options.CsvPath, &options.DumpPath,
                      options.PngEvery == 0 ? &options.PngPath : &options.CsvPath})
                    present = present &&
                              (path->empty() ||
                               access(app::ExpandWorldFields(*path, worldOptions, world).c_str(),
                                      F_OK) == 0);
                if (present)
                    kept.emplace(world, row);
            }
        }
        if (const std::string why =
                recorder.Open(recordPath, identity, app::SummaryHeader(options), parsed.Continue);
            !why.empty())
            return Fail("--summary: " + why);
        control.Skip = [&kept](int64_t World) { return kept.contains(World); };
        // A world stopped after a checkpoint goes on from it, its state there.
        if (options.CheckpointEvery > 0) {
            control.Saved = [&recorder](int32_t Run, int32_t Step, int64_t Found,
                                        int64_t Returned) {
                return recorder.AddSaved(Run, {Step, Found, Returned});
            };
            control.ResumeFrom = [&record, &options](int64_t World) {
                const auto saved = record.Saved.find(World);
                if (saved == record.Saved.end())
                    return app::TResumePoint{};
                return app::TResumePoint{
                    app::ExpandWorldFields(options.DumpPath, app::WorldOptions(options, World),
                                           World),
                    saved->second.Step, saved->second.FoundTotal, saved->second.ReturnedTotal};
            };
        }
        control.Completed = [&recorder, &options](const app::TRunResult& Result) {
            return recorder.Add(app::SummaryRow(options, Result));
        };
    }
    const auto toRun = worldCount - static_cast<int32_t>(kept.size());
    cli::TProgressBar progress(isatty(STDERR_FILENO) == 1 && !parsed.Quiet, control,
                               static_cast<int64_t>(options.Steps) * toRun, toRun,
                               sweep ? "worlds" : "runs");
    const std::vector<app::TRunResult> results =
        resumed ? std::vector<app::TRunResult>{app::RunSetUpWorld(*resumed, options, 0, control)}
                : app::RunBatch(options, firstSeed, jobs, control);
    progress.Finish();

    // A stop ends the runner by its signal once the files are in order; a reader that left ends
    // it quietly, as it does any filter in a pipeline.
    const auto stopped = [&control, toRun, sweep, recording](int Signal) {
        if (Signal != SIGPIPE)
            std::cerr << "ambrevil-sim: stopped by " << (Signal == SIGINT ? "SIGINT" : "SIGTERM")
                      << "; " << control.RunsDone.load() << " of " << toRun
                      << (sweep ? " worlds" : " runs")
                      << " completed, their files kept, no partial file left"
                      << (recording ? "; the same command with --continue goes on" : "") << "\n";
        EndBySignal(Signal);
    };
    if (gInterrupt.load() == SIGPIPE)
        stopped(SIGPIPE);
    for (const app::TRunResult& r : results)
        if (!r.Error.empty())
            return Fail(r.Error, 1);
    std::ostream& summary = summaryOnStderr ? std::cerr : std::cout;
    for (const app::TRunResult& r : results) {
        if (kept.contains(r.Run))
            summary << "world " << r.Run << " (" << app::WorldValues(options, r.Run)
                    << "): completed before, kept\n";
        if (!r.Completed)
            continue;
        if (sweep)
            summary << "world " << r.Run << " (" << app::WorldValues(options, r.Run)
                    << (r.FromStep > 0 ? "; from step " + std::to_string(r.FromStep) : "") << "): ";
        else if (options.Runs > 1)
            summary << "run " << r.Run << ": ";
        summary << r.Summary << "\n";
    }
    summary.flush();
    FlushOutput();
    if (const int signal = gInterrupt.load(); signal != 0)
        stopped(signal);
    if (!options.SummaryPath.empty()) {
        std::string table = app::SummaryHeader(options);
        for (const app::TRunResult& r : results)
            table += kept.contains(r.Run) ? kept[r.Run] : app::SummaryRow(options, r);
        const std::string why =
            app::WriteOutputFile(options.SummaryPath, table, [] { return gInterrupt.load() != 0; });
        if (const int signal = gInterrupt.load(); signal != 0)
            stopped(signal);
        if (!why.empty())
            return Fail("--summary: " + why, 1);
        if (recording)
            if (const std::string gone = recorder.Finish(); !gone.empty())
                return Fail("--summary: " + gone, 1);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    HoldClosedStandardStreams();
    return CheckStandardStreams(Run(argc, argv));
}
