// SPDX-License-Identifier: MIT
// ambrevil-sim: the simulation without a window.
#include "app/file_names.h"
#include "app/io/output_file.h"
#include "app/memory_estimate.h"
#include "app/summary.h"
#include "app/sweep.h"
#include "app/sweep_job.h"
#include "cli/options.h"
#include "cli/progress.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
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
    const ambrevil::app::TMergeEnd end =
        ambrevil::app::MergeSummaryFiles(OutPath, Paths, [] { return gInterrupt.load() != 0; });
    return end.Why.empty() ? 0 : Fail("--merge-summaries: " + end.Why, end.BadInput ? 2 : 1);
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

// The command that runs world WorldIndex of the sweep alone: the options as given, each list
// replaced by the world's value, its files named, its randomize seed given; the sweep's own
// options gone.
std::string WorldCommand(const std::vector<std::string>& Args,
                         const ambrevil::app::TRunOptions& Sweep, int64_t WorldIndex,
                         uint32_t RandomizeSeed) {
    using namespace ambrevil;
    const app::TRunOptions world = app::WorldOptions(Sweep, WorldIndex);
    std::string command = "ambrevil-sim";
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const app::TSetting& setting = app::SettingNamed(std::string_view(Args[i]).substr(2));
        const bool hasValue =
            setting.Type != app::ESettingType::Flag ||
            (app::Sweepable(setting) && i + 1 < Args.size() && !Args[i + 1].starts_with("--"));
        const std::string given = hasValue ? Args[++i] : "";
        const std::string_view name = setting.Name;
        if (name == "runs" || name == "worlds" || name == "list" || name == "jobs" ||
            name == "threads" || name == "summary" || name == "randomize-seed" || name == "quiet" ||
            name == "continue" || name == "series")
            continue;
        std::string value = given;
        if (app::Sweepable(setting))
            value = app::SettingText(world, setting, WorldIndex);
        else if (name == "csv" || name == "png" || name == "dump")
            value = app::ExpandWorldFields(given, world, WorldIndex);
        if (setting.Type == app::ESettingType::Flag) {
            if (value == "on")
                command += " --" + std::string(name);
            continue;
        }
        command += " --" + std::string(name) + " " + ShellWord(value);
    }
    return command + " --randomize-seed " + std::to_string(RandomizeSeed);
}

// --list: each world of the block, its values and the plain command that runs it alone.
int ListWorlds(const ambrevil::app::TSweepJob& Job, const std::vector<std::string>& Args) {
    const ambrevil::app::TRunOptions& options = Job.Options();
    for (int64_t world = options.FirstWorld; world <= options.LastWorld; ++world) {
        const std::string values = ambrevil::app::WorldValues(options, world);
        std::cout << world << '\t' << (values.empty() ? "-" : values) << '\t'
                  << WorldCommand(Args, options, world,
                                  Job.FirstSeed() + static_cast<uint32_t>(world))
                  << '\n';
    }
    FlushOutput();
    return 0;
}

// A reader of a pipe that goes away (... | head) stops the runs as Ctrl-C does, so that no
// temporary is left behind; the writes then fail with EPIPE instead of ending the process.
void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART; // a file being written when the signal comes is completed
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGPIPE})
        sigaction(signal, &action, nullptr);
}

// A stop ends the runner by its signal once the files are in order; a reader that left ends it
// quietly, as it does any filter in a pipeline.
[[noreturn]] void Stopped(ambrevil::app::TSweepJob& Job, const ambrevil::app::TRunControl& Control,
                          int Signal) {
    Job.Abandon();
    const bool sweep = ambrevil::app::IsSweep(Job.Options());
    if (Signal != SIGPIPE)
        std::cerr << "ambrevil-sim: stopped by " << (Signal == SIGINT ? "SIGINT" : "SIGTERM")
                  << "; " << Control.RunsDone.load() << " of " << Job.WorldsToRun()
                  << (sweep ? " worlds" : " runs")
                  << " completed, their files kept, no partial file left"
                  << (Job.Recording() ? "; the same command with --continue goes on" : "") << "\n";
    EndBySignal(Signal);
}

// The summary line of each world: those completed now and those kept from before.
void PrintSummaryLines(const ambrevil::app::TSweepJob& Job,
                       const std::vector<ambrevil::app::TRunResult>& Results, std::ostream& Out) {
    using namespace ambrevil;
    const app::TRunOptions& options = Job.Options();
    const bool sweep = app::IsSweep(options);
    for (const app::TRunResult& r : Results) {
        const std::string values = app::WorldValues(options, r.WorldIndex);
        if (Job.Kept(r.WorldIndex))
            Out << "world " << r.WorldIndex << " (" << values << "): completed before, kept\n";
        if (!r.Completed)
            continue;
        if (sweep)
            Out << "world " << r.WorldIndex << " (" << values
                << (r.FromStep > 0 ? "; from step " + std::to_string(r.FromStep) : "") << "): ";
        else if (options.Runs > 1)
            Out << "run " << r.WorldIndex << ": ";
        Out << r.Summary << "\n";
    }
    Out.flush();
    FlushOutput();
}

// Whether a summary line must go to stderr: an output takes standard output.
bool OutputOnStandardOutput(const ambrevil::app::TRunOptions& Options) {
    const ambrevil::app::TRunOptions first =
        ambrevil::app::WorldOptions(Options, Options.FirstWorld);
    for (const std::string* path : {&Options.PngPath, &Options.CsvPath, &Options.DumpPath,
                                    &Options.SummaryPath, &Options.SeriesPath})
        if (!path->empty() &&
            ambrevil::app::GoesToStandardOutput(ambrevil::app::ExpandStep(
                ambrevil::app::ExpandWorldFields(*path, first, Options.FirstWorld), 0)))
            return true;
    return false;
}

int Run(int argc, char** argv) {
    using namespace ambrevil;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const cli::TParseResult parsed = cli::ParseOptions(args);
    if (!parsed.Error.empty())
        return Fail(parsed.Error);
    if (!parsed.MergePath.empty())
        return MergeSummaryFiles(parsed.MergePath, parsed.MergeFiles);
    if (parsed.Help || parsed.Version) {
        std::cout << (parsed.Help ? cli::HelpText() : cli::VersionText() + "\n");
        FlushOutput();
        return 0;
    }

    app::TSweepJob job;
    if (const std::string why = job.Plan({parsed.Options, parsed.Continue, parsed.List,
                                          app::ENaming::Option, app::MachineMemoryBytes()});
        !why.empty())
        return Fail(why);
    if (parsed.Options.PngPath == app::kStandardOutputName && isatty(STDOUT_FILENO) == 1)
        return Fail("--png: standard output is a terminal; send the picture to a file or a pipe "
                    "(e.g. --png - > world.png)");
    if (job.SeedFromClock())
        std::cerr << "ambrevil-sim: randomize seed " << job.FirstSeed()
                  << " (repeat with --randomize-seed " << job.FirstSeed() << ")\n";
    if (parsed.List)
        return ListWorlds(job, args);

    CatchStopSignals();
    if (const std::string why = job.Take(); !why.empty())
        return Fail(why);
    if (job.Complete()) {
        std::cerr << "ambrevil-sim: the sweep is complete; its summary '"
                  << job.Options().SummaryPath << "' stands as it is\n";
        return 0;
    }
    for (const std::string& note : job.Notes())
        std::cerr << "ambrevil-sim: " << note << "\n";

    app::TRunControl control;
    control.Interrupt = &gInterrupt;
    const bool sweep = app::IsSweep(job.Options());
    const auto toRun = static_cast<int32_t>(job.WorldsToRun());
    cli::TProgressBar progress(isatty(STDERR_FILENO) == 1 && !parsed.Quiet, control,
                               static_cast<int64_t>(job.Options().Steps) * toRun, toRun,
                               sweep ? "worlds" : "runs");
    const std::vector<app::TRunResult> results = job.Run(control);
    progress.Finish();

    if (gInterrupt.load() == SIGPIPE)
        Stopped(job, control, SIGPIPE);
    for (const app::TRunResult& r : results)
        if (!r.Error.empty()) {
            job.Abandon();
            return Fail(r.Error, r.Held ? 2 : 1);
        }
    PrintSummaryLines(job, results, OutputOnStandardOutput(job.Options()) ? std::cerr : std::cout);
    if (const int signal = gInterrupt.load(); signal != 0)
        Stopped(job, control, signal);
    const std::string why = job.Finish([] { return gInterrupt.load() != 0; });
    if (const int signal = gInterrupt.load(); signal != 0)
        Stopped(job, control, signal);
    return why.empty() ? 0 : Fail(why, 1);
}

} // namespace

int main(int argc, char** argv) {
    HoldClosedStandardStreams();
    return CheckStandardStreams(Run(argc, argv));
}
