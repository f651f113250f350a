// The runner's command line: one table of options gives the parser its rules and --help its
// text. Parsing never exits; it reports the first problem as one line naming the option.
#pragma once

#include "simulation/setup.h"
#include "simulation/step.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ambrevil::cli {

struct RunOptions {
    SetupValues Setup;                     // the build values
    StepParameters Step;                   // the step values
    bool MethodGiven = false;              // --method given; else the one the setup forces
    int32_t Steps = 1000;                  // steps to run
    uint32_t Seed = 0;                     // the generator's state before the setup
    std::optional<uint32_t> RandomizeSeed; // every Randomize's value; the clock when unset
    std::string DumpPath;                  // where to write the state; nothing when empty
    std::string PngPath;                   // where to write the picture; nothing when empty
    int32_t PngEvery = 0;                  // a picture every this many steps; 0: after the run
    std::string CsvPath;                   // where to write the per-step series
    int32_t Runs = 1;                      // worlds to run, randomize seeds V, V + 1, ...
    int32_t Jobs = 0;                      // threads for the runs; 0: the number of cores
    std::string SummaryPath;               // where to write one row per run
    std::string ResumePath;                // a state to continue instead of a new world
    int32_t CheckpointEvery = 0;           // also write the --dump state every this many steps
    bool Quiet = false;                    // no progress bar
    bool Help = false;                     // print the help and stop
    bool Version = false;                  // print the version and stop
};

struct ParseResult {
    RunOptions Options;
    std::string Error; // one line naming the option and what it accepts; empty on success
};

ParseResult ParseOptions(const std::vector<std::string>& Args);

// Why the file names do not fit the other options ({step} with --png-every, {run} with --runs
// above 1); empty when they do.
std::string CheckFileNames(const RunOptions& Options);

// Applies the rule of Option (e.g. "--agents") to the value Text as the parser would: "" when it
// is acceptable, else the parser's line ("--agents: expected a whole number from 1 to 1000000,
// got '0'"), so that other front ends give the same ranges in the same words.
std::string CheckOptionValue(const std::string& Option, const std::string& Text);

// What Option's value may be ("a whole number from 1 to 1000000"); "" for no such option.
std::string OptionAccepts(const std::string& Option);

// Every option with its range and default.
std::string HelpText();

// "ambrevil-sim VERSION"
std::string VersionText();

} // namespace ambrevil::cli
