// SPDX-License-Identifier: MIT
#include "app/sweep_identity.h"

#include "app/io/checksum.h"
#include "app/sweep.h"

#include <optional>
#include <set>

namespace ambrevil::app {
namespace {

// The text of Setting's line in Options' identity; nothing when it has none there. Record: with
// the options that decide the files.
std::optional<std::string> IdentityValue(const TRunOptions& Options, const TSetting& Setting,
                                         bool Record) {
    const std::string_view name = Setting.Name;
    // Sweepable settings are read from Options.Sweep alone, matched by name: the values "10" and
    // "50" give "10,50". One that is not listed there gets no line, so "not given" and any written
    // value stay distinct.
    if (Sweepable(Setting)) {
        for (const TSweepValues& given : Options.Sweep)
            if (given.Name == name) {
                std::string values;
                for (const std::string& value : given.Values)
                    values += (values.empty() ? "" : ",") + value;
                return values;
            }
        return std::nullopt;
    }
    const auto text = [](const std::string& Text) {
        return Text.empty() ? std::nullopt : std::optional(Text);
    };
    // A count of zero or less means the output is off, and so gives no line.
    const auto every = [](int32_t Every) {
        return Every > 0 ? std::optional(std::to_string(Every)) : std::nullopt;
    };
    if (name == "steps")
        return std::to_string(Options.Steps);
    if (name == "seed")
        return std::to_string(Options.Seed);
    // The test is whether a seed is set, not whether it is nonzero: seed 0 has its line too.
    if (name == "randomize-seed")
        return Options.RandomizeSeed ? std::optional(std::to_string(*Options.RandomizeSeed))
                                     : std::nullopt;
    if (name == "runs")
        return std::to_string(Options.Runs);
    if (name == "resume")
        return text(Options.ResumePath);
    // The divide between the two identities: settings tested above are in both, those below only
    // in the record's. An option that changes the summary's figures must be tested above this
    // line.
    if (!Record)
        return std::nullopt;
    if (name == "dump")
        return text(Options.DumpPath);
    if (name == "png")
        return text(Options.PngPath);
    if (name == "png-every")
        return every(Options.PngEvery);
    if (name == "csv")
        return text(Options.CsvPath);
    if (name == "csv-every") // the rows of the files; the module's series in memory are none
        return Options.CsvPath.empty() && Options.SeriesPath.empty() ? std::nullopt
                                                                     : every(Options.CsvEvery);
    if (name == "checkpoint-every")
        return every(Options.CheckpointEvery);
    if (name == "series")
        return text(Options.SeriesPath);
    // Both ends are written, worlds 0 to 9 as "0-9", so the last world must be resolved by now;
    // TSweepJob::Plan does that before it asks for the identity.
    if (name == "worlds")
        return std::to_string(Options.FirstWorld) + "-" + std::to_string(Options.LastWorld);
    // A setting with no test above ends here without a line, so two jobs that differ only in it
    // count as the same job.
    return std::nullopt;
}

std::vector<std::string> Identity(const TRunOptions& Options, bool Record) {
    std::vector<std::string> lines;
    for (const TSetting& setting : Settings())
        if (const std::optional<std::string> value = IdentityValue(Options, setting, Record))
            lines.push_back("--" + std::string(setting.Name) + " " + *value);
    return lines;
}

// Skips the two dashes and stops at the first space: in "--steps 100" the space is at 7, so 5
// characters from 2 on give "steps". A line without a space is taken to its end; one shorter than
// two characters would make substr throw.
std::string NameOf(const std::string& Line) {
    return Line.substr(2, Line.find(' ') - 2);
}

// A value as a message shows it: quoted, and cut short when long (a range written out).
std::string Shown(const std::string& Line) {
    constexpr std::size_t kLongest = 60;
    // Only the first space parts name from value, so a path with spaces in it is shown whole.
    const std::size_t space = Line.find(' ');
    const std::string value = space == std::string::npos ? "" : Line.substr(space + 1);
    // A value of 60 characters stays as it is; one of 61 becomes its first 57 and "...", 60 again.
    return Quoted(value.size() > kLongest ? value.substr(0, kLongest - 3) + "..." : value);
}

} // namespace

std::vector<std::string> ResultIdentity(const TRunOptions& Options) {
    return Identity(Options, false);
}

std::vector<std::string> RecordIdentity(const TRunOptions& Options) {
    return Identity(Options, true);
}

// Each line is closed by a line break before hashing, so that the lines "ab", "c" and "a", "bc" do
// not run together into the same text.
std::string IdentityDigest(const std::vector<std::string>& Lines) {
    std::string text;
    for (const std::string& line : Lines)
        text += line + "\n";
    return HexDigits(Digest64(text), 16);
}

// Collects the names of both lists in a set, so an option only one side has is reported too, and
// each name once. The differences come in the alphabetical order of the names, not in the table's.
std::string OptionsDiffer(const std::vector<std::string>& Was, const std::vector<std::string>& Now,
                          ENaming Naming) {
    std::set<std::string> names;
    for (const auto* list : {&Was, &Now})
        for (const std::string& line : *list)
            names.insert(NameOf(line));
    // Gives the first line of that name, as a pointer into the list itself, which therefore must
    // outlive its use; null when the list has none.
    const auto find = [](const std::vector<std::string>& Lines,
                         const std::string& Name) -> const std::string* {
        for (const std::string& line : Lines)
            if (NameOf(line) == Name)
                return &line;
        return nullptr;
    };
    std::string differences;
    for (const std::string& name : names) {
        const std::string* was = find(Was, name);
        const std::string* now = find(Now, name);
        // The full lines are compared, before Shown cuts them, so values that differ only far
        // along still count as different.
        if (was != nullptr && now != nullptr && *was == *now)
            continue;
        differences += (differences.empty() ? "" : "; ") + CalledAs(name, Naming) + " was " +
                       (was != nullptr ? Shown(*was) : std::string("not given")) + ", now " +
                       (now != nullptr ? Shown(*now) : std::string("not given"));
    }
    return differences;
}

} // namespace ambrevil::app
