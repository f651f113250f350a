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

// Every option with its range and default.
std::string HelpText(std::span<const app::TSetting> Table = app::Settings());

// "ambrevil-sim VERSION"
std::string VersionText();

} // namespace ambrevil::cli
