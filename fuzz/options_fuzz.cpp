// SPDX-License-Identifier: MIT
// Feeds the runner's option parser arbitrary command lines (the input split at zero bytes and
// newlines into words) and checks what it promises: it never crashes or exits, a refusal is one
// non-empty line, and an accepted line holds only values inside their ranges.
#include "cli/options.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool Condition) {
    if (!Condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    std::vector<std::string> args;
    std::string word;
    for (std::size_t i = 0; i < Size; ++i) {
        const char c = static_cast<char>(Data[i]);
        if (c == '\0' || c == '\n') {
            args.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        args.push_back(word);

    const ambrevil::cli::TParseResult result = ambrevil::cli::ParseOptions(args);
    if (!result.Error.empty()) {
        Require(result.Error.find('\n') == std::string::npos);
        return 0;
    }
    const ambrevil::app::TRunOptions& o = result.Options;
    Require(o.Setup.PanelWidth >= 1 && o.Setup.PanelWidth <= 4040);
    Require(o.Setup.PanelHeight >= 1 && o.Setup.PanelHeight <= 4040);
    Require(o.Setup.CellSize >= 2 && o.Setup.CellSize <= 20);
    Require(o.Setup.NumberOfAgents >= 1 && o.Setup.NumberOfAgents <= 1000000);
    Require(o.Step.MarkStrength >= 0 && o.Step.MarkStrength <= 100);
    // Whatever the parser accepts, a step runs with.
    Require(ambrevil::CheckEvaporationRate(o.Step.EvaporationRate).empty());
    Require(ambrevil::CheckMoveValues(o.Step).empty());
    Require(o.Steps >= 0);
    Require(o.Runs >= 1);
    Require(o.Jobs >= 0);
    return 0;
}

// The help text is built from the same table; it must come out whole for any parse.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Require(!ambrevil::cli::HelpText().empty());
    return 0;
}
