// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include "app/file_names.h"
#include "app/io/output_file.h"
#include "app/sweep.h"

#include <algorithm>
#include <sstream>

namespace ambrevil::cli {
namespace {

using app::ESettingType;
using app::kStandardOutputName;
using app::Quoted;

// Setting.Name holds no dashes. ParseOptions compares this result with the typed word, so it also
// decides which spelling counts as the option itself, besides naming it in the help and the
// refusals.
std::string OptionName(const app::TSetting& Setting) {
    std::string name = "--";
    name += Setting.Name;
    return name;
}

// What the help shows after an option for its value: "N", "FILE"; "" for a flag.
std::string ValueName(const app::TSetting& Setting) {
    // The switch has no default, so a compiler that warns about unhandled enumerators points here
    // when a type is added. The two number types leave by break and share the N at the end.
    switch (Setting.Type) {
    case ESettingType::Flag:
        // Only a sweepable flag may be followed by a word, so only that one shows a value;
        // ReadValue makes the same distinction.
        return app::Sweepable(Setting) ? "[on,off]" : "";
    case ESettingType::Block:
        return "K[-L]";
    case ESettingType::FileName:
        return "FILE";
    case ESettingType::Choice:
        return "NAME";
    case ESettingType::WholeNumber:
    case ESettingType::Decimal:
        break;
    }
    return "N";
}

// The refusal of Arg, which is no option: the one it misspells, where one is near.
std::string UnknownOption(const std::string& Arg, const std::string& Before,
                          std::span<const app::TSetting> Table) {
    // Before is the word just ahead of Arg, or "" when Arg comes first; it counts only if it reads
    // as an option in Table.
    const app::TSetting* before = Before.starts_with("--")
                                      ? app::FindSetting(std::string_view(Before).substr(2), Table)
                                      : nullptr;
    // A stray word after a flag is blamed on the flag: "--quiet yes" says that --quiet takes no
    // value, instead of calling yes an unknown option. A sweepable flag rarely gets here, since
    // ReadValue has already taken the word after it as on/off.
    if (before != nullptr && before->Type == ESettingType::Flag && !Arg.starts_with("-"))
        return OptionName(*before) + " takes no value, got " + Quoted(Arg);
    // A word of dashes alone ("-", "--") names nothing to compare with.
    const std::size_t start = Arg.find_first_not_of('-');
    // The view points into Arg and drops every leading dash, so "-seed" and "---seed" are both
    // compared as seed. With no name left, the search for a near one is skipped and the message
    // points to --help.
    const std::string_view name =
        start == std::string::npos ? std::string_view() : std::string_view(Arg).substr(start);
    const app::TSetting* near = name.empty() ? nullptr : app::NearestSetting(name, Table);
    return "unknown option " + Quoted(Arg) +
           (near != nullptr ? "; did you mean " + OptionName(*near) + "?" : " (see --help)");
}

// The refusal of Setting given without its value, before Next (the word after it, if any).
std::string MissingValue(const app::TSetting& Setting, const std::string* Next) {
    // The text from Accepts is the same one the help prints, so the refusal and the help describe
    // a setting alike.
    std::string why =
        OptionName(Setting) +
        (Setting.Type == ESettingType::FileName ? " needs a FILE: " : " needs a value: ") +
        app::Accepts(Setting);
    // With "--steps --seed 3" Next is --seed, and the message adds that it is an option; when
    // --steps ends the line, Next is null and that part is left out.
    if (Next != nullptr)
        why += "; " + Quoted(*Next) + " after it is an option";
    return why;
}

// Keeps a read value where the run looks for it.
void Store(TParseResult& Result, const app::TSetting& Setting, const app::TSettingValue& Value) {
    // Settings that build or step the world and can be swept go through ApplySetting; the others
    // are matched by their table name below. A name that no branch matches is read and checked but
    // kept nowhere, so a new runner option needs its branch here.
    app::TRunOptions& o = Result.Options;
    const std::string_view name = Setting.Name;
    // Narrows to 32 bits without a check: nothing is lost only while the table's range for each
    // setting read this way fits int32_t.
    const auto whole = [&Value] { return static_cast<int32_t>(Value.Integer); };
    if ((Setting.Uses & (app::kBuild | app::kStep)) != 0 && app::Sweepable(Setting))
        app::ApplySetting(o, Setting, Value);
    else if (name == "steps")
        o.Steps = whole();
    else if (name == "seed")
        o.Seed = static_cast<uint32_t>(Value.Integer);
    else if (name == "randomize-seed")
        o.RandomizeSeed = static_cast<uint32_t>(Value.Integer);
    else if (name == "dump")
        o.DumpPath = Value.Text;
    else if (name == "png")
        o.PngPath = Value.Text;
    else if (name == "png-every")
        o.PngEvery = whole();
    else if (name == "csv")
        o.CsvPath = Value.Text;
    else if (name == "csv-every")
        o.CsvEvery = whole();
    else if (name == "series")
        o.SeriesPath = Value.Text;
    else if (name == "runs")
        o.Runs = whole();
    else if (name == "worlds") {
        // A block K-L arrives as Integer and Last, both inclusive. Whether it fits the sweep can't
        // be told yet, as later options may still change the number of worlds; WorldsGiven makes
        // CheckSweep look at it after the loop.
        o.FirstWorld = Value.Integer;
        o.LastWorld = Value.Last;
        Result.WorldsGiven = true;
    } else if (name == "list")
        Result.List = true;
    else if (name == "continue")
        Result.Continue = true;
    else if (name == "jobs")
        o.Jobs = whole();
    else if (name == "threads")
        o.Threads = whole();
    else if (name == "summary")
        o.SummaryPath = Value.Text;
    else if (name == "resume")
        o.ResumePath = Value.Text;
    else if (name == "checkpoint-every")
        o.CheckpointEvery = whole();
    else if (name == "quiet")
        Result.Quiet = true;
    else if (name == "version")
        Result.Version = true;
    else if (name == "help")
        Result.Help = true;
}

// Keeps the values a sweepable setting was given, in the table's order.
void StoreValues(app::TRunOptions& Options, const app::TSetting& Setting,
                 std::vector<std::string> Values, std::span<const app::TSetting> Table) {
    // A setting's place is its index in Table, so FindSetting must return a pointer into Table,
    // and each name in Sweep must come from that same table; a null result would make the
    // subtraction meaningless.
    const auto place = [&Table](std::string_view Name) {
        return app::FindSetting(Name, Table) - Table.data();
    };
    // Sweep stays sorted by place whatever the order on the command line: with entries at places 2
    // and 7, a setting at place 5 stops at the 7 and is inserted before it. World numbers follow
    // this order, so the same options typed in another order number the worlds alike.
    auto at = Options.Sweep.begin();
    while (at != Options.Sweep.end() && place(at->Name) < place(Setting.Name))
        ++at;
    // An option given twice keeps its one entry and the later values replace the earlier ones;
    // they are not joined.
    if (at != Options.Sweep.end() && at->Name == Setting.Name)
        at->Values = std::move(Values);
    else
        Options.Sweep.insert(at, {std::string(Setting.Name), std::move(Values)});
}

// A sweep's own checks, once every option is read: its size, the block to run, the worlds'
// grids.
std::string CheckSweep(const TParseResult& Result) {
    // Runs for a single world too. The size comes first, then the block, then the grids, so a
    // sweep with too many worlds is refused before its grids are looked at.
    const app::TRunOptions& o = Result.Options;
    const int64_t worlds = app::SweepWorlds(o);
    const int64_t most = app::MostWorlds();
    if (worlds > most) {
        // Spells out the factors, for instance "--mark 2 x --evaporation 3 x --runs 3" for 18
        // worlds. Sweep also holds settings given a single value; those multiply by 1 and are left
        // out.
        std::string sizes;
        for (const app::TSweepValues& values : o.Sweep)
            if (values.Values.size() > 1)
                sizes += "--" + values.Name + " " + std::to_string(values.Values.size()) + " x ";
        return sizes + "--runs " + std::to_string(o.Runs) + ": the sweep has " +
               (worlds == INT64_MAX ? std::string("too many") : std::to_string(worlds)) +
               " worlds; a summary names at most " + std::to_string(most) + "; give fewer values";
    }
    // Worlds are numbered from 0, so the last one is worlds - 1: in a sweep of 18, --worlds 10-20
    // is refused with "0 to 17; got 10-20". Checking LastWorld is enough for a block whose first
    // world is not above its last.
    if (Result.WorldsGiven && o.LastWorld >= worlds) {
        std::string got = std::to_string(o.FirstWorld);
        if (o.LastWorld != o.FirstWorld)
            got.append("-").append(std::to_string(o.LastWorld));
        return "--worlds: the sweep has " + std::to_string(worlds) + " worlds, 0 to " +
               std::to_string(worlds - 1) + "; got " + got;
    }
    // A single world's grid is left to CheckSetupValues, which CheckTogether calls last.
    if (!app::IsSweep(o))
        return {};
    if (const std::string why = app::CheckSweepGrids(o); !why.empty())
        return "--width, --height, --cell-size: " + why;
    return {};
}

} // namespace

namespace {

// Reads the value of Setting, the option at Args[I] (its words after it, for a flag that takes
// on/off or a list), into Value and, for a sweepable setting, Values; I is left at its last word.
// "" on success, else why.
std::string ReadValue(const std::vector<std::string>& Args, std::size_t& I,
                      const app::TSetting& Setting, app::TSettingValue& Value,
                      std::vector<std::string>& Values) {
    const std::string& arg = Args[I];
    if (Setting.Type == ESettingType::Flag) {
        // A flag's presence is its value. One that can't be swept returns with Values empty, and
        // ParseOptions then makes no Sweep entry for it.
        Value.Integer = 1;
        // A sweepable flag may be given "on", "off" or both; a word that is no option.
        if (app::Sweepable(Setting) && I + 1 < Args.size() && !Args[I + 1].starts_with("--")) {
            if (std::string bad = app::ReadSweepValues(Setting, arg, Args[++I], Values);
                !bad.empty())
                return bad;
            // The options take the first of the values: "on,off" gives 1 here, "off" gives 0.
            // front() needs ReadSweepValues to leave at least one value whenever it succeeds.
            Value.Integer = Values.front() == "on" ? 1 : 0;
        } else if (app::Sweepable(Setting)) {
            // A bare flag still counts as a list of one, so that it replaces a list given earlier
            // for the same flag.
            Values = {"on"};
        }
        return {};
    }
    // A word of two dashes is the next option, never a value: a file of that name is given as
    // ./--name.
    if (I + 1 >= Args.size() || Args[I + 1].starts_with("--"))
        return MissingValue(Setting, I + 1 < Args.size() ? &Args[I + 1] : nullptr);
    std::string text = Args[++I];
    // A sweepable value is read twice: first as a list, which fills Values, then as one value by
    // ReadSetting below. For "--evaporation 0.1:0.5:0.2" the list is 0.1, 0.3, 0.5, and text
    // becomes 0.1, since ReadSetting takes a single value. A list of one leaves text as it was
    // typed.
    if (app::Sweepable(Setting)) {
        if (std::string bad = app::ReadSweepValues(Setting, arg, text, Values); !bad.empty())
            return bad;
        // The options hold the first value; each world of a sweep takes its own.
        if (Values.size() > 1)
            text = Values.front();
    }
    return app::ReadSetting(Setting, arg, text, Value);
}

// The options' checks against one another, once every one is read. WorldOption: the first
// option given that builds a world, which a resumed world already has.
std::string CheckTogether(const TParseResult& Result, const std::string& WorldOption) {
    const app::TRunOptions& o = Result.Options;
    // Comes before CheckSweep so that a resumed run given lists hears that --resume continues one
    // world, not that its sweep is too large or its block out of range.
    if (!o.ResumePath.empty() && (app::IsSweep(o) || Result.WorldsGiven)) {
        std::string lists;
        for (const app::TSweepValues& values : o.Sweep)
            if (values.Values.size() > 1)
                lists += (lists.empty() ? "--" : ", --") + values.Name;
        return "--resume: continues one world; " +
               (lists.empty() ? std::string("--worlds") : lists) + " cannot pick among several";
    }
    if (std::string why = CheckSweep(Result); !why.empty())
        return why;
    // WorldOption holds the spelling of the first such option, so the message names one culprit
    // even when several were given. --runs counts among them.
    if (!o.ResumePath.empty() && !WorldOption.empty())
        return "--resume: the world comes from " + Quoted(o.ResumePath) + "; " + WorldOption +
               " cannot change it";
    // The zero of an option not given passes here; the interval alone has nowhere to put its rows.
    if (o.CsvEvery > 0 && o.CsvPath.empty() && o.SeriesPath.empty())
        return "--csv-every: needs --csv or --series FILE to write the rows to";
    // Each saved state must have its row, for the series to be continued from it.
    if (o.CsvEvery > 0 && o.CheckpointEvery > 0 && o.CheckpointEvery % o.CsvEvery != 0)
        return "--checkpoint-every: with --csv-every " + std::to_string(o.CsvEvery) +
               " a multiple of it, so that every saved state has its row; got " +
               std::to_string(o.CheckpointEvery);
    // Every checkpoint goes to the --dump file, so that must be named and be a real file.
    if (o.CheckpointEvery > 0 && (o.DumpPath.empty() || o.DumpPath == app::kStandardOutputName))
        return "--checkpoint-every: needs --dump FILE (a file, not '-') to write to";
    // Looks at the setup the options hold, which for a sweep is made of the first values; the
    // grids of its other worlds were covered by CheckSweepGrids.
    if (const std::string why = CheckSetupValues(o.Setup); !why.empty())
        return "--width, --height, --cell-size: " + why;
    return {};
}

} // namespace

// Goes through the words once, left to right: find the setting, read its value with ReadValue,
// keep it with StoreValues and Store. The first problem ends the loop with Error set and Options
// filled only up to that word, so a caller must look at Error before using them. What depends on
// several options waits until after the loop, which lets them come in any order.
TParseResult ParseOptions(const std::vector<std::string>& Args,
                          std::span<const app::TSetting> Table) {
    TParseResult result;
    std::string worldOption;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        // From here on -h is --help, for the lookup and for messages. The conditional yields a new
        // string, which the reference keeps alive for this pass of the loop; ReadValue still works
        // on Args itself.
        const std::string& arg = Args[i] == "-h" ? "--help" : Args[i];
        const app::TSetting* setting =
            arg.starts_with("--") ? app::FindSetting(std::string_view(arg).substr(2), Table)
                                  : nullptr;
        // Only the option's own spelling: --cell_size is the module's keyword, not an option.
        if (setting == nullptr || OptionName(*setting) != arg) {
            result.Error = UnknownOption(arg, i > 0 ? Args[i - 1] : "", Table);
            return result;
        }
        // Remembers only the first option that shapes the world or repeats it. Whether that is
        // allowed depends on --resume, which may come later, so CheckTogether decides.
        if (((setting->Uses & app::kBuild) != 0 || setting->Name == "runs") && worldOption.empty())
            worldOption = arg;
        // Handled before ReadValue because it takes all the remaining words, not one value.
        // "--merge-summaries all.csv a.csv b.csv" gives MergePath all.csv and MergeFiles a.csv and
        // b.csv. It returns at once, so no other option is read and CheckTogether is not run.
        if (setting->Name == "merge-summaries") {
            if (i != 0 || i + 1 >= Args.size()) {
                result.Error = arg + ": give it first, then FILE to write and the summaries to "
                                     "merge";
                return result;
            }
            result.MergePath = Args[1];
            // The test above ensures at least two words, so begin() + 2 is at most end(); with
            // FILE alone the list is empty and is refused next.
            result.MergeFiles.assign(Args.begin() + 2, Args.end());
            if (result.MergeFiles.empty())
                result.Error = arg + ": no summaries to merge after " + Quoted(Args[1]);
            return result;
        }
        app::TSettingValue value;
        std::vector<std::string> values;
        if (std::string bad = ReadValue(Args, i, *setting, value, values); !bad.empty()) {
            result.Error = bad;
            return result;
        }
        // A sweepable setting is kept twice: the whole list as text in Sweep, and its first value
        // in the options through Store. The list is moved away here, so Store must rely on value
        // alone.
        if (!values.empty())
            StoreValues(result.Options, *setting, std::move(values), Table);
        Store(result, *setting, value);
    }
    app::TRunOptions& o = result.Options;
    // The default method depends on the setup mode, which any option may still change, so it is
    // chosen only after the loop and only where none was given.
    if (!o.MethodGiven)
        o.Step.SniffMethod = SniffMethodAfterSetup(o.Setup.SetupMode);
    // Asking for help or the version skips the checks between options, so "--help --csv-every 5"
    // still gets its help. A misspelt option or a bad value has already returned from the loop.
    if (!result.Help && !result.Version)
        result.Error = CheckTogether(result, worldOption);
    return result;
}

namespace {

// The help's width: a terminal's, and what help2man reads.
constexpr std::size_t kHelpColumns = 80;
// Where an option's words start.
constexpr std::size_t kHelpIndent = 26;

// Text cut into lines of at most kHelpColumns at spaces, the first after First, the others after
// Indent spaces; a word longer than a line stands alone.
void PutWrapped(std::ostringstream& Out, const std::string& First, std::size_t Indent,
                std::string_view Text) {
    // First takes part in the line's width. empty says that no word follows it yet, so the first
    // word is joined without a space: First must bring its own padding.
    std::string line = First;
    bool empty = true;
    std::size_t at = 0;
    while (at < Text.size()) {
        // At the last word find returns npos, and min turns that into the end of the text. at then
        // passes the end and the loop stops.
        const std::size_t end = std::min(Text.find(' ', at), Text.size());
        const std::string_view word = Text.substr(at, end - at);
        at = end + 1;
        // Two spaces in a row give an empty word; skipping it reduces any run of spaces to one.
        if (word.empty())
            continue;
        // The 1 is the joining space: after 74 characters a word of 5 makes exactly 80 and stays,
        // one of 6 makes 81 and starts a new line. Testing empty first lets an overlong word
        // through, where breaking before it would only print a blank line.
        if (!empty && line.size() + 1 + word.size() > kHelpColumns) {
            Out << line << "\n";
            line.assign(Indent, ' ');
            empty = true;
        }
        line += empty ? "" : " ";
        line += word;
        empty = false;
    }
    // Puts out the line still being filled. With an empty Text this is First by itself, so each
    // call writes at least one line.
    Out << line << "\n";
}

// What the help says after the options, a paragraph a string.
constexpr std::string_view kHelpNotes[] = {
    "Sweeps: a setting given a list runs every combination of the values, each --runs times. "
    "The worlds are numbered from 0: the settings in the order above, the first changing "
    "slowest, the repetitions innermost; world n takes randomize seed V + n, so that --list "
    "prints for each the plain command that runs it alone. --worlds K-L runs a block of them "
    "(one job of a cluster's array); --merge-summaries joins the blocks' summaries into the "
    "whole sweep's. A sweep with --summary FILE keeps FILE.progress, the record of its "
    "completed worlds, until the summary is written; the same command with --continue goes on "
    "from it after a stop.",
    "In file names, {run} becomes the run's number, padded with zeros to a common width, "
    "{world} the world's number in the sweep, likewise, {NAME} the world's value of setting "
    "NAME (e.g. {evaporation}), and {step} the steps completed, padded to ten digits, so that "
    "the frames of a run and of its continuations sort in step order.",
    "A file appears complete or not at all: it is written under a temporary name and renamed "
    "when complete; a symbolic link is followed and the file it leads to replaced. Devices and "
    "pipes (/dev/null, a FIFO) are written directly. Two outputs cannot write to one file. FILE "
    "'-' is standard output, for one output at a time (not for --png-every frames, nor per-run "
    "files with --runs above 1). When an output goes to standard output, the summary lines go "
    "to stderr.",
    "A state written by --dump keeps the step values it ran with; --resume goes on with them "
    "unless an option gives another. With --checkpoint-every, the --csv series grows in place "
    "and holds every row up to each saved state; a run resumed from a state with the --csv name "
    "of its series continues that series, keeping its rows up to the state's step.",
    "Without --randomize-seed, V comes from the clock and is printed on stderr.",
    "Bad input exits with code 2 and one line on stderr; a file that cannot be written while "
    "running, with code 1. Ctrl-C (SIGINT) or SIGTERM keeps completed files and ends the runner "
    "by that signal, as the shell expects of a program it stopped; a pipe's reader that leaves "
    "(| head) ends it quietly by SIGPIPE.",
};

// A few commands and what each does.
constexpr std::pair<std::string_view, std::string_view> kHelpExamples[] = {
    {"ambrevil-sim --randomize-seed 1",
     "the default world for 1000 steps: one line of counts and the state's hash"},
    {"ambrevil-sim --evaporation 0.2 --csv counts.csv --png world.png",
     "one row of counts per step, and the picture after the run"},
    {"ambrevil-sim --steps 600 --png-every 5 --png 'frames/world-{step}.png'",
     "a frame after the setup and every 5 steps, for an animation"},
    {"ambrevil-sim --mark 10,50 --evaporation 0.1:0.5:0.2 --runs 3 --summary s.csv",
     "a sweep of 18 worlds, a row each in s.csv; the same with --continue after a stop"},
    {"ambrevil-sim --randomize-seed 1 --steps 400 --mark 30 --dump state.json",
     "a run whose state is saved, with the step values it ran with"},
    {"ambrevil-sim --resume state.json --steps 600",
     "goes on from that state with its step values (--mark 30)"},
};

} // namespace

// Lists the options in the table's order. The note on sweeps calls this "the order above" when it
// tells how worlds are numbered, and StoreValues sorts by the same table, so the three must stay
// in step.
std::string HelpText(std::span<const app::TSetting> Table) {
    std::ostringstream out;
    out << "Usage: ambrevil-sim [options]\n";
    PutWrapped(out, "", 0,
               "Builds worlds and runs them without a window; prints a summary line per run and "
               "writes the files asked for.");
    out << "\n";
    for (const app::TSetting& setting : Table) {
        std::string head = "  " + OptionName(setting);
        if (const std::string value = ValueName(setting); !value.empty())
            head += " " + value;
        if (setting.Name == "help")
            head += ", -h";
        std::string words(setting.Help);
        // Flags and files show no range here: a sweepable flag gets its on/off words just below,
        // and a file has FILE in its head.
        if (setting.Type != ESettingType::Flag && setting.Type != ESettingType::FileName)
            words += "; " + app::Accepts(setting);
        // The hint follows what the type can list: names only singly, while numbers may also be
        // given as ranges with a step.
        if (app::Sweepable(setting))
            words += setting.Type == ESettingType::Flag     ? "; on, off or both (on,off)"
                     : setting.Type == ESettingType::Choice ? ", or a list (a,b)"
                                                            : ", or a list (a,b,c) of values and "
                                                              "ranges (from:to:step)";
        if (!setting.Default.empty())
            words += " [default: " + std::string(setting.Default) + "]";
        // A head too long for its column has the words on the lines below it.
        if (head.size() + 2 > kHelpIndent) {
            // Two spaces must separate head and words, so a head of up to 24 characters shares the
            // line with them and one of 25 goes alone. Clearing it makes the resize below produce
            // 26 plain spaces for the words.
            out << head << "\n";
            head.clear();
        }
        head.resize(kHelpIndent, ' ');
        PutWrapped(out, head, kHelpIndent, words);
    }
    for (const std::string_view note : kHelpNotes) {
        out << "\n";
        PutWrapped(out, "", 0, note);
    }
    out << "\nExamples:\n";
    for (const auto& [command, does] : kHelpExamples) {
        // A command too long for the line continues at column 4, and its description is set at
        // column 6, so the two can be told apart.
        PutWrapped(out, "  ", 4, command);
        PutWrapped(out, "      ", 6, does);
    }
    return out.str();
}

std::string VersionText() {
    // Starting from a std::string makes + join text; two string literals could not be added.
    return std::string("ambrevil-sim ") + AMBREVIL_VERSION;
}

} // namespace ambrevil::cli
