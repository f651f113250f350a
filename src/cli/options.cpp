// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include "app/file_names.h"
#include "app/output_file.h"

#include <sstream>

namespace ambrevil::cli {
namespace {

using app::ESettingType;
using app::HasField;
using app::kRunField;
using app::kStandardOutputName;
using app::kStepField;

std::string Quoted(const std::string& Text) {
    return "'" + Text + "'";
}

std::string OptionName(const app::TSetting& Setting) {
    std::string name = "--";
    name += Setting.Name;
    return name;
}

// Keeps a read value where the run looks for it.
void Store(ParseResult& Result, std::string_view Name, const app::TSettingValue& Value) {
    app::RunOptions& o = Result.Options;
    const auto whole = [&Value] { return static_cast<int32_t>(Value.Integer); };
    if (Name == "width")
        o.Setup.PanelWidth = whole();
    else if (Name == "height")
        o.Setup.PanelHeight = whole();
    else if (Name == "cell-size")
        o.Setup.CellSize = whole();
    else if (Name == "agents")
        o.Setup.NumberOfAgents = whole();
    else if (Name == "plain")
        o.Setup.SetupMode = false;
    else if (Name == "knows-center")
        o.Setup.KnowsCenter = true;
    else if (Name == "angle")
        o.Step.AngleThreshold = whole();
    else if (Name == "wiggle")
        o.Step.WiggleThreshold = whole();
    else if (Name == "mark")
        o.Step.MarkStrength = whole();
    else if (Name == "evaporation")
        o.Step.EvaporationRate = Value.Decimal;
    else if (Name == "method") {
        o.MethodGiven = true;
        o.Step.SniffMethod = Value.Method;
    } else if (Name == "steps")
        o.Steps = whole();
    else if (Name == "seed")
        o.Seed = static_cast<uint32_t>(Value.Integer);
    else if (Name == "randomize-seed")
        o.RandomizeSeed = static_cast<uint32_t>(Value.Integer);
    else if (Name == "dump")
        o.DumpPath = Value.Text;
    else if (Name == "png")
        o.PngPath = Value.Text;
    else if (Name == "png-every")
        o.PngEvery = whole();
    else if (Name == "csv")
        o.CsvPath = Value.Text;
    else if (Name == "runs")
        o.Runs = whole();
    else if (Name == "jobs")
        o.Jobs = whole();
    else if (Name == "summary")
        o.SummaryPath = Value.Text;
    else if (Name == "resume")
        o.ResumePath = Value.Text;
    else if (Name == "checkpoint-every")
        o.CheckpointEvery = whole();
    else if (Name == "quiet")
        Result.Quiet = true;
    else if (Name == "version")
        Result.Version = true;
    else if (Name == "help")
        Result.Help = true;
}

} // namespace

ParseResult ParseOptions(const std::vector<std::string>& Args,
                         std::span<const app::TSetting> Table) {
    ParseResult result;
    // The options that build a world, which a resumed world already has.
    std::string worldOption;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
        const app::TSetting* setting =
            arg.starts_with("--") ? app::FindSetting(std::string_view(arg).substr(2), Table)
                                  : nullptr;
        // Only the option's own spelling: --cell_size is the module's keyword, not an option.
        if (setting == nullptr || OptionName(*setting) != arg) {
            result.Error = "unknown option " + Quoted(arg) + " (see --help)";
            return result;
        }
        if ((setting->Uses & app::kBuild) != 0 && worldOption.empty())
            worldOption = arg;
        if (setting->Name == "runs" && worldOption.empty())
            worldOption = arg;
        app::TSettingValue value;
        if (setting->Type != ESettingType::Flag) {
            if (i + 1 >= Args.size()) {
                result.Error = arg + ": missing value; expected " + app::Accepts(*setting);
                return result;
            }
            if (std::string bad = app::ReadSetting(*setting, arg, Args[++i], value); !bad.empty()) {
                result.Error = bad;
                return result;
            }
        }
        Store(result, setting->Name, value);
    }
    app::RunOptions& o = result.Options;
    if (!o.MethodGiven)
        o.Step.SniffMethod = SniffMethodAfterSetup(o.Setup.SetupMode);
    if (result.Help || result.Version)
        return result;
    if (!o.ResumePath.empty() && !worldOption.empty()) {
        result.Error = "--resume: the world comes from " + Quoted(o.ResumePath) + "; " +
                       worldOption + " cannot change it";
        return result;
    }
    if (o.CheckpointEvery > 0 && (o.DumpPath.empty() || o.DumpPath == app::kStandardOutputName)) {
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

std::string CheckFileNames(const app::RunOptions& Options) {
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

std::string HelpText(std::span<const app::TSetting> Table) {
    std::ostringstream out;
    out << "Usage: ambrevil-sim [options]\n"
           "Builds worlds and runs them without a window; prints a summary line per run and "
           "writes\n"
           "the files asked for.\n\n";
    for (const app::TSetting& setting : Table) {
        std::string head = OptionName(setting);
        switch (setting.Type) {
        case ESettingType::Flag:
            break;
        case ESettingType::FileName:
            head += " FILE";
            break;
        case ESettingType::Choice:
            head += " NAME";
            break;
        case ESettingType::WholeNumber:
        case ESettingType::Decimal:
            head += " N";
            break;
        }
        out << "  " << head << std::string(head.size() < 24 ? 24 - head.size() : 1, ' ')
            << setting.Help;
        if (setting.Type != ESettingType::Flag && setting.Type != ESettingType::FileName)
            out << "; " << app::Accepts(setting);
        if (!setting.Default.empty())
            out << " [default: " << setting.Default << "]";
        out << "\n";
    }
    out << R"(
In file names, {run} becomes the run's number, padded with zeros to a common width, and
{step} the steps completed, padded to ten digits, so that the frames of a run and of its
continuations sort in step order.
A file appears complete or not at all: it is written under a temporary name and renamed when
complete; a symbolic link is followed and the file it leads to replaced. Devices and pipes
(/dev/null, a FIFO) are written directly. Two outputs cannot write to one file.
FILE '-' is standard output, for one output at a time (not for --png-every frames, nor per-run
files with --runs above 1). When an output goes to standard output, the summary lines go to
stderr.
With --checkpoint-every, the --csv series grows in place and holds every row up to each saved
state; a run resumed from a state with the --csv name of its series continues that series,
keeping its rows up to the state's step.
Without --randomize-seed, V comes from the clock and is printed on stderr.
Bad input exits with code 2 and one line on stderr; a file that cannot be written while
running, with code 1. Ctrl-C (SIGINT) or SIGTERM keeps completed files and ends the runner by
that signal, as the shell expects of a program it stopped; a pipe's reader that leaves
(| head) ends it quietly by SIGPIPE.
)";
    return out.str();
}

std::string VersionText() {
    return std::string("ambrevil-sim ") + AMBREVIL_VERSION;
}

} // namespace ambrevil::cli
