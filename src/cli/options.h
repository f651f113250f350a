// SPDX-License-Identifier: MIT
// The runner's command line: the settings table (app/settings.h) gives the parser its rules and
// --help its text. Parsing never exits; it reports the first problem as one line naming the
// option.
#pragma once

#include "app/run_options.h"
#include "app/settings.h"

#include <span>
#include <string>
#include <vector>

namespace ambrevil::cli {

struct TParseResult {
    app::TRunOptions Options;
    bool Quiet = false;                  // no progress bar
    bool Help = false;                   // print the help and stop
    bool Version = false;                // print the version and stop
    bool List = false;                   // print the sweep's worlds and stop
    bool Continue = false;               // go on with a stopped sweep
    bool WorldsGiven = false;            // --worlds given: Options hold the block
    std::string MergePath;               // --merge-summaries: the table to write
    std::vector<std::string> MergeFiles; // and the summaries to merge into it
    std::string Error; // one line naming the option and what it accepts; empty on success
};

// Reads the command line by the rules of Table (the settings; tests give others).
TParseResult ParseOptions(const std::vector<std::string>& Args,
                          std::span<const app::TSetting> Table = app::Settings());

// Why the file names do not fit the other options ({step} with --png-every, {run} with --runs
// above 1); empty when they do.
std::string CheckFileNames(const app::TRunOptions& Options);

// The options that make a sweep what it is, for its record: "--NAME VALUE" (or "--NAME" for a
// flag given alone) in the table's order, the last of each kept; without those that change only
// how it runs (--jobs, --quiet, --continue, --list) and the randomize seed, which the record
// keeps apart.
std::vector<std::string> SweepIdentity(const std::vector<std::string>& Args);

// Every option with its range and default.
std::string HelpText(std::span<const app::TSetting> Table = app::Settings());

// "ambrevil-sim VERSION"
std::string VersionText();

} // namespace ambrevil::cli
