// SPDX-License-Identifier: MIT
#include "app/series_table.h"

#include "app/file_names.h"
#include "app/output_names.h"
#include "app/settings.h"
#include "app/state/step_record.h"
#include "app/sweep.h"

#include <cstring>
#include <fstream>
#include <unistd.h>

namespace ambrevil::app {
namespace {

// Where the table's hidden parts go: beside the table when it is a file, else in the current
// folder.
std::pair<std::string, std::string> PartsFolderAndName(const std::string& SeriesPath) {
    // A target that cannot be resolved, or is not replaced as a file, has no folder to put parts
    // beside, so the fixed name "series" stands in for it.
    const TOutputTarget target = FindOutputTarget(SeriesPath);
    if (!target.Error.empty() || target.Kind != EOutputKind::Replace)
        return {"", "series"};
    const std::size_t slash = target.Path.find_last_of('/');
    // The slash stays with the folder so that the caller can join the pieces directly: "out/t.csv"
    // gives "out/" and "t.csv".
    return slash == std::string::npos
               ? std::pair{std::string(), target.Path}
               : std::pair{target.Path.substr(0, slash + 1), target.Path.substr(slash + 1)};
}

// The columns a world's rows start with: "WORLD,RUN,VALUES,".
std::string RowStart(const TRunOptions& Options, int64_t WorldIndex) {
    // Repetitions of one combination are neighbours: with 3 runs, world 7 is run 1. The floor of 1
    // keeps the remainder defined when Runs is 0.
    std::string start = std::to_string(WorldIndex) + "," +
                        std::to_string(WorldIndex % std::max<int32_t>(Options.Runs, 1)) + ",";
    // The same test and order as in SeriesHeader, or the values would stand under the wrong
    // columns.
    for (const TSweepValues& values : Options.Sweep)
        if (values.Values.size() > 1)
            start += SettingText(Options, SettingNamed(values.Name), WorldIndex) + ",";
    return start;
}

} // namespace

std::string SeriesPartPath(const TRunOptions& Options, int64_t WorldIndex) {
    if (Options.SeriesPath.empty())
        return {};
    if (!Options.CsvPath.empty()) {
        // The name is expanded for this world before it is looked up, since the target is found
        // from the real path.
        const TOutputTarget csv =
            FindOutputTarget(ExpandWorldFields(Options.CsvPath, Options, WorldIndex));
        if (csv.Error.empty() && csv.Kind == EOutputKind::Replace)
            return {};
    }
    const auto [folder, name] = PartsFolderAndName(Options.SeriesPath);
    // Numbered against the last world of the whole sweep, not LastWorld, so a job running only a
    // block forms the same names.
    return folder + "." + name + ".world-" +
           ExpandField("{world}", kWorldField, WorldIndex, SweepWorlds(Options) - 1) + ".part";
}

std::string SeriesSource(const TRunOptions& Options, int64_t WorldIndex) {
    const std::string part = SeriesPartPath(Options, WorldIndex);
    return part.empty() ? ExpandWorldFields(Options.CsvPath, Options, WorldIndex) : part;
}

std::string SeriesHeader(const TRunOptions& Options) {
    std::string header = "world,run,";
    for (const TSweepValues& values : Options.Sweep)
        if (values.Values.size() > 1)
            header += CalledAs(values.Name, ENaming::Keyword) + ",";
    // kCsvHeader brings the line's end with it.
    return header + kCsvHeader;
}

std::string WriteSeriesTable(const TRunOptions& Options, const TStopCheck& ShouldStop) {
    TOutputFile table;
    if (std::string why = table.Open(Options.SeriesPath, ShouldStop); !why.empty())
        return why;
    table.Write(SeriesHeader(Options));
    // A negative LastWorld means the sweep's end: 12 worlds give 11.
    const int64_t last = Options.LastWorld < 0 ? SweepWorlds(Options) - 1 : Options.LastWorld;
    std::string rows;
    for (int64_t world = Options.FirstWorld; world <= last && !table.Failed(); ++world) {
        const std::string source = SeriesSource(Options, world);
        std::ifstream in(source, std::ios::binary);
        std::string line;
        // getline drops the newline, so it is put back to compare. A missing file, an empty one
        // and one with other columns all end the table here.
        if (!std::getline(in, line) || line + "\n" != kCsvHeader)
            return table.Fail("the rows of " + WorldName(Options, world) + " are not in " +
                              Quoted(source) +
                              (in ? "" : std::string(": ") + std::strerror(errno)));
        const std::string start = RowStart(Options, world);
        while (std::getline(in, line)) {
            rows += start;
            rows += line;
            rows += '\n';
            // Rows collect across worlds and go out once they reach 65536 bytes; the write after
            // the loop takes the remainder.
            if (rows.size() >= (1 << 16)) {
                table.Write(rows);
                rows.clear();
            }
        }
        // The loop above also ends at the end of the file; only bad() tells a read error from
        // that.
        if (in.bad())
            return table.Fail("cannot read " + Quoted(source));
    }
    table.Write(rows);
    return table.Commit();
}

// Call it only after the table is written, as the rows are read from these parts. Where a --csv
// file serves as the part, the path is empty and that file stays. A part that does not exist is
// passed over, since unlink's result is not used.
void RemoveSeriesParts(const TRunOptions& Options) {
    const int64_t last = Options.LastWorld < 0 ? SweepWorlds(Options) - 1 : Options.LastWorld;
    for (int64_t world = Options.FirstWorld; world <= last; ++world)
        if (const std::string part = SeriesPartPath(Options, world); !part.empty())
            unlink(part.c_str());
}

} // namespace ambrevil::app
