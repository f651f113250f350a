// ambrevil-sim: the simulation without a window.
#include "cli/atomic_file.h"
#include "cli/file_names.h"
#include "cli/memory_estimate.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/run.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> gInterrupt{0};

extern "C" void OnStopSignal(int Signal) {
    gInterrupt.store(Signal);
}

int Fail(const std::string& Why) {
    std::cerr << "ambrevil-sim: " << Why << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace ambrevil;
    const cli::ParseResult parsed =
        cli::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.Error.empty())
        return Fail(parsed.Error);
    const cli::RunOptions& options = parsed.Options;
    if (options.Help) {
        std::cout << cli::HelpText();
        return 0;
    }
    if (options.Version) {
        std::cout << cli::VersionText() << "\n";
        return 0;
    }

    const int32_t jobs =
        options.Jobs > 0 ? options.Jobs
                         : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    if (const std::string why =
            cli::CheckMemory(options, std::min(jobs, options.Runs), cli::MachineMemoryBytes());
        !why.empty())
        return Fail(why);

    // Every file the runs will write, checked before any work: the first run's names stand for
    // the rest (they differ only in their numbers).
    const auto firstRun = [&options](const std::string& Pattern) {
        return cli::ExpandField(Pattern, cli::kRunField, 0, options.Runs - 1);
    };
    const std::pair<const char*, std::string> outputs[] = {
        {"--png", cli::ExpandField(firstRun(options.PngPath), cli::kStepField, 0, options.Steps)},
        {"--csv", firstRun(options.CsvPath)},
        {"--dump", firstRun(options.DumpPath)},
        {"--summary", options.SummaryPath}};
    for (const auto& [name, path] : outputs)
        if (!path.empty())
            if (const std::string why = cli::CheckWritable(path); !why.empty())
                return Fail(std::string(name) + ": " + why);

    uint32_t firstSeed = 0;
    if (options.RandomizeSeed) {
        firstSeed = *options.RandomizeSeed;
    } else {
        firstSeed = ClockSeed();
        std::cerr << "ambrevil-sim: randomize seed " << firstSeed
                  << " (repeat with --randomize-seed " << firstSeed << ")\n";
    }

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART; // a file being written when the signal comes is completed
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    cli::TRunControl control;
    control.Interrupt = &gInterrupt;
    cli::TProgressBar progress(isatty(STDERR_FILENO) == 1 && !options.Quiet, control,
                               static_cast<int64_t>(options.Steps) * options.Runs, options.Runs);
    const std::vector<cli::TRunResult> results = cli::RunBatch(options, firstSeed, jobs, control);
    progress.Finish();

    for (const cli::TRunResult& r : results)
        if (!r.Error.empty())
            return Fail(r.Error);
    for (const cli::TRunResult& r : results) {
        if (!r.Completed)
            continue;
        if (options.Runs > 1)
            std::cout << "run " << r.Run << ": " << r.Summary << "\n";
        else if (options.DumpPath.empty())
            std::cout << r.Summary << "\n";
    }
    std::cout.flush();
    if (const int signal = gInterrupt.load(); signal != 0) {
        std::cerr << "ambrevil-sim: stopped by " << (signal == SIGINT ? "SIGINT" : "SIGTERM")
                  << "; " << control.RunsDone.load() << " of " << options.Runs
                  << " runs completed, their files kept, no partial file left\n";
        return 128 + signal;
    }
    if (!options.SummaryPath.empty())
        if (const std::string why =
                cli::WriteFileAtomically(options.SummaryPath, cli::SummaryCsv(options, results));
            !why.empty())
            return Fail("--summary: " + why);
    return 0;
}
