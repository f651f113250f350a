// The runner's command line: one table of options gives the parser its rules and --help its
// text. Parsing never exits; it reports the first problem as one line naming the option.
#pragma once

#include "simulation/step.h"
#include "world/setup.h"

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
    bool Help = false;                     // print the help and stop
};

struct ParseResult {
    RunOptions Options;
    std::string Error; // one line naming the option and what it accepts; empty on success
};

ParseResult ParseOptions(const std::vector<std::string>& Args);

// Every option with its range and default.
std::string HelpText();

} // namespace ambrevil::cli
