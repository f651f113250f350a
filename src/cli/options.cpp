#include "cli/options.h"

#include "cli/file_names.h"
#include "cli/output_file.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace ambrevil::cli {
namespace {

enum class Kind { Flag, Integer, Real, Choice, Text };

struct OptionRule {
    const char* Name;
    Kind Type;
    int64_t Min;
    int64_t Max;
    const char* Default; // shown in --help
    const char* Help;
    // Stores a checked value: the integer, the real, or the text.
    std::function<void(RunOptions&, int64_t, TExtended, const std::string&)> Store;
};

const std::vector<OptionRule>& Table() {
    static const std::vector<OptionRule> table{
        {"--width", Kind::Integer, 1, 4040, "404", "the drawing panel's width in pixels",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.Setup.PanelWidth = static_cast<int32_t>(v);
         }},
        {"--height", Kind::Integer, 1, 4040, "404", "the drawing panel's height in pixels",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.Setup.PanelHeight = static_cast<int32_t>(v);
         }},
        {"--cell-size", Kind::Integer, 2, 20, "6", "cell pitch in pixels",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.Setup.CellSize = static_cast<int32_t>(v);
         }},
        {"--agents", Kind::Integer, 1, 1000000, "200", "number of agents",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.Setup.NumberOfAgents = static_cast<int32_t>(v);
         }},
        {"--plain", Kind::Flag, 0, 0, "off", "no origins or resource block; every move marks",
         [](RunOptions& o, int64_t, TExtended, const std::string&) { o.Setup.SetupMode = false; }},
        {"--knows-center", Kind::Flag, 0, 0, "off",
         "searching agents head for the centre (setup mode only)",
         [](RunOptions& o, int64_t, TExtended, const std::string&) { o.Setup.KnowsCenter = true; }},
        {"--angle", Kind::Integer, 0, 180, "45", "angle threshold in degrees",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.Step.AngleThreshold = static_cast<int32_t>(v);
         }},
        {"--wiggle", Kind::Integer, 0, 180, "25", "wiggle threshold in degrees",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.Step.WiggleThreshold = static_cast<int32_t>(v);
         }},
        {"--mark", Kind::Integer, 0, 100, "50", "mark strength",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.Step.MarkStrength = static_cast<int32_t>(v);
         }},
        {"--evaporation", Kind::Real, 0, 1, "0.5", "evaporation rate",
         [](RunOptions& o, int64_t, TExtended r, const std::string&) {
             o.Step.EvaporationRate = r;
         }},
        {"--method", Kind::Choice, 0, 0, "hill in setup mode, roulette with --plain",
         "sniffing method",
         [](RunOptions& o, int64_t, TExtended, const std::string& t) {
             o.MethodGiven = true;
             o.Step.SniffMethod = t == "hill"       ? kHillClimbing
                                  : t == "roulette" ? kRouletteWheel
                                                    : 0;
         }},
        {"--steps", Kind::Integer, 0, kMaxStepCount, "1000", "steps to run",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.Steps = static_cast<int32_t>(v);
         }},
        {"--seed", Kind::Integer, 0, UINT32_MAX, "0",
         "the generator's state before the setup (0: as at program start)",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.Seed = static_cast<uint32_t>(v);
         }},
        {"--randomize-seed", Kind::Integer, 0, UINT32_MAX, "the clock",
         "V, the state every reseed sets (run r: V + r, modulo 2^32)",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.RandomizeSeed = static_cast<uint32_t>(v);
         }},
        {"--dump", Kind::Text, 0, 0, "none", "write the state after the run as JSON to FILE",
         [](RunOptions& o, int64_t, TExtended, const std::string& t) { o.DumpPath = t; }},
        {"--png", Kind::Text, 0, 0, "none",
         "write the picture (cells, agents above) as PNG to FILE after the run; with "
         "--png-every, FILE holds {step}",
         [](RunOptions& o, int64_t, TExtended, const std::string& t) { o.PngPath = t; }},
        {"--png-every", Kind::Integer, 1, INT32_MAX - 1, "none",
         "write a picture after the setup and every N steps (needs --png with {step})",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.PngEvery = static_cast<int32_t>(v);
         }},
        {"--csv", Kind::Text, 0, 0, "none",
         "write one row per step to FILE: step, searching, carrying, found_resource, "
         "returned_home, total_chemical, dark_cells",
         [](RunOptions& o, int64_t, TExtended, const std::string& t) { o.CsvPath = t; }},
        {"--runs", Kind::Integer, 1, 1000000, "1",
         "independent worlds, the r-th (from 0) with randomize seed V + r; file names then "
         "hold {run}",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.Runs = static_cast<int32_t>(v);
         }},
        {"--jobs", Kind::Integer, 1, 1024, "the number of cores", "threads running the worlds",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.Jobs = static_cast<int32_t>(v);
         }},
        {"--summary", Kind::Text, 0, 0, "none",
         "write one row per run to FILE: seeds, steps, final counts, totals, hash",
         [](RunOptions& o, int64_t, TExtended, const std::string& t) { o.SummaryPath = t; }},
        {"--resume", Kind::Text, 0, 0, "none",
         "continue the world in FILE, a state written by --dump, for --steps more steps with "
         "the step values given (the world's own options cannot be given with it)",
         [](RunOptions& o, int64_t, TExtended, const std::string& t) { o.ResumePath = t; }},
        {"--checkpoint-every", Kind::Integer, 1, INT32_MAX - 1, "none",
         "write the state to the --dump FILE every N steps too, so that a stopped run can be "
         "resumed",
         [](RunOptions& o, int64_t v, TExtended, const std::string&) {
             o.CheckpointEvery = static_cast<int32_t>(v);
         }},
        {"--quiet", Kind::Flag, 0, 0, "off", "no progress bar on a terminal",
         [](RunOptions& o, int64_t, TExtended, const std::string&) { o.Quiet = true; }},
        {"--version", Kind::Flag, 0, 0, "", "show the version",
         [](RunOptions& o, int64_t, TExtended, const std::string&) { o.Version = true; }},
        {"--help", Kind::Flag, 0, 0, "", "show this help",
         [](RunOptions& o, int64_t, TExtended, const std::string&) { o.Help = true; }},
    };
    return table;
}

std::string Accepts(const OptionRule& rule) {
    std::ostringstream out;
    switch (rule.Type) {
    case Kind::Integer:
        out << "a whole number from " << rule.Min << " to " << rule.Max;
        break;
    case Kind::Real:
        out << "a decimal from " << rule.Min << " to " << rule.Max << " (e.g. 0.25)";
        break;
    case Kind::Choice:
        out << "hill, roulette or none";
        break;
    case Kind::Text:
        out << "a file name or '-'";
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
bool ParseDecimal(const std::string& Text, TExtended& Value) {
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
    const std::optional<TExtended> value = TExtended::FromDecimal(Text);
    if (!value)
        return false;
    Value = *value;
    return true;
}

std::string Quoted(const std::string& Text) {
    return "'" + Text + "'";
}

// Applies the rule of a valued option to Text: "" and the value (an integer or a real, as the
// rule's kind has it) when Text is acceptable, else the line the parser reports.
std::string CheckValue(const OptionRule& Rule, const std::string& Text, int64_t& Integer,
                       TExtended& Real) {
    const std::string bad =
        std::string(Rule.Name) + ": expected " + Accepts(Rule) + ", got " + Quoted(Text);
    switch (Rule.Type) {
    case Kind::Integer: {
        bool tooBig = false;
        if (!ParseInteger(Text, Integer, tooBig) || tooBig || Integer < Rule.Min ||
            Integer > Rule.Max)
            return bad;
        return {};
    }
    case Kind::Real:
        if (!ParseDecimal(Text, Real) || Compare(Real, TExtended::FromInteger(Rule.Min)) < 0 ||
            Compare(Real, TExtended::FromInteger(Rule.Max)) > 0)
            return bad;
        return {};
    case Kind::Choice:
        return Text == "hill" || Text == "roulette" || Text == "none" ? "" : bad;
    case Kind::Text:
        return Text.empty() ? bad : "";
    case Kind::Flag:
        break;
    }
    return std::string(Rule.Name) + ": takes no value";
}

const OptionRule* FindRule(const std::string& Name) {
    for (const OptionRule& rule : Table())
        if (Name == rule.Name)
            return &rule;
    return nullptr;
}

} // namespace

ParseResult ParseOptions(const std::vector<std::string>& Args) {
    ParseResult result;
    // The options that build a world, which a resumed world already has.
    std::string worldOption;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
        const OptionRule* rule = FindRule(arg);
        if (rule == nullptr) {
            result.Error = "unknown option " + Quoted(arg) + " (see --help)";
            return result;
        }
        for (const char* building : {"--width", "--height", "--cell-size", "--agents", "--plain",
                                     "--knows-center", "--seed", "--randomize-seed", "--runs"})
            if (arg == building && worldOption.empty())
                worldOption = arg;
        if (rule->Type == Kind::Flag) {
            rule->Store(result.Options, 0, TExtended(), "");
            continue;
        }
        const std::string name = rule->Name;
        if (i + 1 >= Args.size()) {
            result.Error = name + ": missing value; expected " + Accepts(*rule);
            return result;
        }
        const std::string& text = Args[++i];
        int64_t integer = 0;
        TExtended real;
        if (std::string bad = CheckValue(*rule, text, integer, real); !bad.empty()) {
            result.Error = bad;
            return result;
        }
        rule->Store(result.Options, integer, real, text);
    }
    RunOptions& o = result.Options;
    if (!o.MethodGiven)
        o.Step.SniffMethod = SniffMethodAfterSetup(o.Setup.SetupMode);
    if (o.Help || o.Version)
        return result;
    if (!o.ResumePath.empty() && !worldOption.empty()) {
        result.Error = "--resume: the world comes from " + Quoted(o.ResumePath) + "; " +
                       worldOption + " cannot change it";
        return result;
    }
    if (o.CheckpointEvery > 0 && (o.DumpPath.empty() || o.DumpPath == kStandardOutputName)) {
        result.Error = "--checkpoint-every: needs --dump FILE (a file, not '-') to write to";
        return result;
    }
    if (const std::string why = CheckSetupValues(o.Setup); !why.empty()) {
        result.Error = "--width, --height, --cell-size: " + why;
        return result;
    }
    result.Error = CheckFileNames(o);
    return result;
}

std::string CheckFileNames(const RunOptions& Options) {
    const std::string dash = kStandardOutputName;
    std::string toStandardOutput;
    for (const auto& [name, path] :
         {std::pair<const char*, const std::string&>{"--dump", Options.DumpPath},
          {"--png", Options.PngPath},
          {"--csv", Options.CsvPath},
          {"--summary", Options.SummaryPath}})
        if (path == dash) {
            if (!toStandardOutput.empty())
                return toStandardOutput + ", " + name +
                       ": only one output can be '-' (standard output); two would interleave";
            toStandardOutput = name;
        }
    if (Options.PngEvery > 0 && Options.PngPath.empty())
        return "--png-every: needs --png FILE with {step} in its name";
    if (Options.PngEvery > 0 && Options.PngPath == dash)
        return "--png: with --png-every every frame needs a file of its own, so not '-' "
               "(standard output); name them with {step} (e.g. frames/world-{step}.png)";
    if (Options.PngEvery > 0 && !HasField(Options.PngPath, kStepField))
        return "--png: with --png-every the name must hold {step} (e.g. frames/world-{step}.png), "
               "got " +
               Quoted(Options.PngPath);
    if (Options.Runs > 1) {
        const struct {
            const char* Name;
            const std::string& Path;
            const char* Example;
        } perRun[] = {{"--png", Options.PngPath, "world-{run}.png"},
                      {"--csv", Options.CsvPath, "counts-{run}.csv"},
                      {"--dump", Options.DumpPath, "state-{run}.json"}};
        for (const auto& file : perRun) {
            if (file.Path == dash)
                return std::string(file.Name) +
                       ": with --runs above 1 every run needs a file of its own, so not '-' " +
                       "(standard output); name them with {run} (e.g. " + file.Example + ")";
            if (!file.Path.empty() && !HasField(file.Path, kRunField))
                return std::string(file.Name) + ": with --runs above 1 the name must hold {run} " +
                       "(e.g. " + file.Example + "), got " + Quoted(file.Path);
        }
    }
    return {};
}

std::string CheckOptionValue(const std::string& Option, const std::string& Text) {
    const OptionRule* rule = FindRule(Option);
    if (rule == nullptr)
        return "unknown option " + Quoted(Option) + " (see --help)";
    int64_t integer = 0;
    TExtended real;
    return CheckValue(*rule, Text, integer, real);
}

std::string OptionAccepts(const std::string& Option) {
    const OptionRule* rule = FindRule(Option);
    return rule == nullptr ? "" : Accepts(*rule);
}

std::string HelpText() {
    std::ostringstream out;
    out << "Usage: ambrevil-sim [options]\n"
           "Builds worlds and runs them without a window; prints a summary line per run and "
           "writes\n"
           "the files asked for.\n\n";
    for (const OptionRule& rule : Table()) {
        std::string head = rule.Name;
        if (rule.Type != Kind::Flag)
            head += rule.Type == Kind::Text ? " FILE" : rule.Type == Kind::Choice ? " NAME" : " N";
        out << "  " << head << std::string(head.size() < 24 ? 24 - head.size() : 1, ' ')
            << rule.Help;
        if (rule.Type != Kind::Flag && rule.Type != Kind::Text)
            out << "; " << Accepts(rule);
        if (*rule.Default != '\0')
            out << " [default: " << rule.Default << "]";
        out << "\n";
    }
    out << "\nIn file names, {run} becomes the run's number and {step} the steps completed, "
           "padded\n"
           "with zeros to a common width. A file appears complete or not at all: it is written "
           "under\n"
           "a temporary name and renamed when complete; a symbolic link is followed and the "
           "file it\n"
           "leads to replaced. Devices and pipes (/dev/null, a FIFO) are written directly.\n"
           "FILE '-' is standard output, for one output at a time (not for --png-every frames, "
           "nor\n"
           "per-run files with --runs above 1). When an output goes to standard output, the "
           "summary\n"
           "lines go to stderr.\n"
           "Without --randomize-seed, V comes from the clock and is printed on stderr.\n"
           "Bad input exits with code 2 and one line on stderr; a file that cannot be written "
           "while\n"
           "running, with code 1. Ctrl-C (SIGINT) or SIGTERM keeps completed files and exits "
           "with\n"
           "130 or 143; a pipe's reader that leaves (| head) ends the run quietly with 141.\n";
    return out.str();
}

std::string VersionText() {
    return std::string("ambrevil-sim ") + AMBREVIL_VERSION;
}

} // namespace ambrevil::cli
