#include "cli/options.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace ambrevil::cli {
namespace {

enum class Kind { Flag, Integer, Real, Choice, Text };

struct OptionSpec {
    const char* Name;
    Kind Type;
    int64_t Min;
    int64_t Max;
    const char* Default; // shown in --help
    const char* Help;
    // Stores a checked value: the integer, the real, or the text.
    std::function<void(RunOptions&, int64_t, long double, const std::string&)> Store;
};

const std::vector<OptionSpec>& Table() {
    static const std::vector<OptionSpec> table{
        {"--width", Kind::Integer, 1, 4040, "404", "the drawing panel's width in pixels",
         [](RunOptions& o, int64_t v, long double, const std::string&) {
             o.Setup.PanelWidth = static_cast<int32_t>(v);
         }},
        {"--height", Kind::Integer, 1, 4040, "404", "the drawing panel's height in pixels",
         [](RunOptions& o, int64_t v, long double, const std::string&) {
             o.Setup.PanelHeight = static_cast<int32_t>(v);
         }},
        {"--cell-size", Kind::Integer, 2, 20, "6", "cell pitch in pixels",
         [](RunOptions& o, int64_t v, long double, const std::string&) {
             o.Setup.CellSize = static_cast<int32_t>(v);
         }},
        {"--agents", Kind::Integer, 1, 10000, "200", "number of agents",
         [](RunOptions& o, int64_t v, long double, const std::string&) {
             o.Setup.NumberOfAgents = static_cast<int32_t>(v);
         }},
        {"--plain", Kind::Flag, 0, 0, "off", "no origins or resource block; every move marks",
         [](RunOptions& o, int64_t, long double, const std::string&) {
             o.Setup.SetupMode = false;
         }},
        {"--knows-center", Kind::Flag, 0, 0, "off",
         "searching agents head for the centre (setup mode only)",
         [](RunOptions& o, int64_t, long double, const std::string&) {
             o.Setup.KnowsCenter = true;
         }},
        {"--angle", Kind::Integer, 0, 180, "45", "angle threshold in degrees",
         [](RunOptions& o, int64_t v, long double, const std::string&) {
             o.Step.AngleThreshold = static_cast<int32_t>(v);
         }},
        {"--wiggle", Kind::Integer, 0, 180, "25", "wiggle threshold in degrees",
         [](RunOptions& o, int64_t v, long double, const std::string&) {
             o.Step.WiggleThreshold = static_cast<int32_t>(v);
         }},
        {"--mark", Kind::Integer, 0, 100, "50", "mark strength",
         [](RunOptions& o, int64_t v, long double, const std::string&) {
             o.Step.MarkStrength = static_cast<int32_t>(v);
         }},
        {"--evaporation", Kind::Real, 0, 1, "0.5", "evaporation rate, a decimal with a full stop",
         [](RunOptions& o, int64_t, long double r, const std::string&) {
             o.Step.EvaporationRate = r;
         }},
        {"--method", Kind::Choice, 0, 0, "hill in setup mode, roulette with --plain",
         "sniffing method: hill, roulette or none",
         [](RunOptions& o, int64_t, long double, const std::string& t) {
             o.MethodGiven = true;
             o.Step.SniffMethod = t == "hill"       ? kHillClimbing
                                  : t == "roulette" ? kRouletteWheel
                                                    : 0;
         }},
        {"--steps", Kind::Integer, 0, INT32_MAX - 1, "1000", "steps to run",
         [](RunOptions& o, int64_t v, long double, const std::string&) {
             o.Steps = static_cast<int32_t>(v);
         }},
        {"--seed", Kind::Integer, 0, UINT32_MAX, "0",
         "the generator's state before the setup (0: as at program start)",
         [](RunOptions& o, int64_t v, long double, const std::string&) {
             o.Seed = static_cast<uint32_t>(v);
         }},
        {"--randomize-seed", Kind::Integer, 0, UINT32_MAX, "the clock",
         "the state every reseed sets",
         [](RunOptions& o, int64_t v, long double, const std::string&) {
             o.RandomizeSeed = static_cast<uint32_t>(v);
         }},
        {"--dump", Kind::Text, 0, 0, "none", "write the state after the run as JSON to FILE",
         [](RunOptions& o, int64_t, long double, const std::string& t) { o.DumpPath = t; }},
        {"--help", Kind::Flag, 0, 0, "", "show this help",
         [](RunOptions& o, int64_t, long double, const std::string&) { o.Help = true; }},
    };
    return table;
}

std::string Accepts(const OptionSpec& spec) {
    std::ostringstream out;
    switch (spec.Type) {
    case Kind::Integer:
        out << "a whole number from " << spec.Min << " to " << spec.Max;
        break;
    case Kind::Real:
        out << "a decimal from " << spec.Min << " to " << spec.Max << " (e.g. 0.25)";
        break;
    case Kind::Choice:
        out << "hill, roulette or none";
        break;
    case Kind::Text:
        out << "a file name";
        break;
    case Kind::Flag:
        out << "no value";
        break;
    }
    return out.str();
}

bool ParseInteger(const std::string& Text, int64_t& Value, bool& TooBig) {
    TooBig = false;
    const char* first = Text.data();
    const char* last = Text.data() + Text.size();
    const auto [end, ec] = std::from_chars(first, last, Value);
    if (ec == std::errc::result_out_of_range && end == last) {
        TooBig = true;
        return true;
    }
    return ec == std::errc{} && end == last && !Text.empty();
}

// Digits with at most one full stop and at least one digit: no sign, exponent or blanks.
bool ParseDecimal(const std::string& Text, long double& Value) {
    int digits = 0;
    int stops = 0;
    for (const char c : Text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++stops;
        else
            return false;
    }
    if (digits == 0 || stops > 1)
        return false;
    Value = std::strtold(Text.c_str(), nullptr);
    return true;
}

std::string Quoted(const std::string& Text) {
    return "'" + Text + "'";
}

} // namespace

ParseResult ParseOptions(const std::vector<std::string>& Args) {
    ParseResult result;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : Table())
            if (arg == s.Name)
                spec = &s;
        if (spec == nullptr) {
            result.Error = "unknown option " + Quoted(arg) + " (see --help)";
            return result;
        }
        if (spec->Type == Kind::Flag) {
            spec->Store(result.Options, 0, 0, "");
            continue;
        }
        const std::string name = spec->Name;
        if (i + 1 >= Args.size()) {
            result.Error = name + ": missing value; expected " + Accepts(*spec);
            return result;
        }
        const std::string& text = Args[++i];
        const std::string bad = name + ": expected " + Accepts(*spec) + ", got " + Quoted(text);
        switch (spec->Type) {
        case Kind::Integer: {
            int64_t value = 0;
            bool tooBig = false;
            if (!ParseInteger(text, value, tooBig) || tooBig || value < spec->Min ||
                value > spec->Max) {
                result.Error = bad;
                return result;
            }
            spec->Store(result.Options, value, 0, text);
            break;
        }
        case Kind::Real: {
            long double value = 0;
            if (!ParseDecimal(text, value) || value < spec->Min || value > spec->Max) {
                result.Error = bad;
                return result;
            }
            spec->Store(result.Options, 0, value, text);
            break;
        }
        case Kind::Choice:
            if (text != "hill" && text != "roulette" && text != "none") {
                result.Error = bad;
                return result;
            }
            spec->Store(result.Options, 0, 0, text);
            break;
        case Kind::Text:
            if (text.empty()) {
                result.Error = bad;
                return result;
            }
            spec->Store(result.Options, 0, 0, text);
            break;
        case Kind::Flag:
            break;
        }
    }
    RunOptions& o = result.Options;
    if (!o.MethodGiven)
        o.Step.SniffMethod = SniffMethodAfterSetup(o.Setup.SetupMode);
    if (const std::string why = CheckSetupValues(o.Setup); !why.empty() && !o.Help)
        result.Error = "--width, --height, --cell-size: " + why;
    return result;
}

std::string HelpText() {
    std::ostringstream out;
    out << "Usage: ambrevil-sim [options]\n"
           "Builds one world and runs it without a window; prints a summary or dumps the "
           "state.\n\n";
    for (const OptionSpec& spec : Table()) {
        std::string head = spec.Name;
        if (spec.Type != Kind::Flag)
            head += spec.Type == Kind::Text ? " FILE" : spec.Type == Kind::Choice ? " NAME" : " N";
        out << "  " << head << std::string(head.size() < 24 ? 24 - head.size() : 1, ' ')
            << spec.Help;
        if (spec.Type != Kind::Flag && spec.Type != Kind::Text)
            out << "; " << Accepts(spec);
        if (*spec.Default != '\0')
            out << " [default: " << spec.Default << "]";
        out << "\n";
    }
    out << "\nBad input exits with code 2 and one line on stderr.\n";
    return out.str();
}

} // namespace ambrevil::cli
