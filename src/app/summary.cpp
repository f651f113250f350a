// SPDX-License-Identifier: MIT
#include "app/summary.h"

#include "app/settings.h"
#include "app/sweep.h"
#include "app/sweep_identity.h"
#include "simulation/world_hash.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace ambrevil::app {
namespace {

// The columns after the world's own, which every summary has.
constexpr const char* kFigures = "seed,randomize_seed,steps,searching,carrying,total_chemical,"
                                 "dark_cells,found_resource_total,returned_home_total,hash,"
                                 "sweep_worlds,sweep_id\n";

// Splits at each comma without regard to quotes, so a field can't hold a comma itself. An empty
// line gives one empty field and a trailing comma gives an empty last one. The views point into
// Line's text and live no longer than it.
std::vector<std::string_view> Fields(std::string_view Line) {
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t comma = Line.find(',', from);
        // At the last field comma is npos, and substr cuts the resulting huge length down to the
        // rest of the line.
        fields.push_back(Line.substr(from, comma - from));
        if (comma == std::string_view::npos)
            return fields;
        from = comma + 1;
    }
}

// True only when the whole of Text is one number that fits TNumber: "", "12x", " 12" and "+12" all
// fail. Out may have been changed even then ("12x" leaves 12 in it), so it counts only after true.
template <typename TNumber> bool ReadNumber(std::string_view Text, TNumber& Out, int Base = 10) {
    const char* const end = Text.data() + Text.size();
    const auto [stop, error] = std::from_chars(Text.data(), end, Out, Base);
    return !Text.empty() && error == std::errc{} && stop == end;
}

} // namespace

TSummaryTable::TSummaryTable(const TRunOptions& AOptions)
    : Options(AOptions), Sweep(IsSweep(AOptions)), Id(IdentityDigest(ResultIdentity(AOptions))),
      Worlds(SweepWorlds(AOptions)) {
    HeaderLine = "run,";
    if (Sweep) {
        // The settings the sweep varies, by the module's keywords: CSV columns have no '-'.
        HeaderLine = "world,run,";
        // A setting with a single value gets no column. Row skips the same settings in the same
        // order; if the two loops differed, values would stand under the wrong headings.
        for (const TSweepValues& values : Options.Sweep)
            if (values.Values.size() > 1)
                HeaderLine += CalledAs(values.Name, ENaming::Keyword) + ",";
    }
    HeaderLine += kFigures;
}

std::string TSummaryTable::Row(const TRunResult& Result) const {
    std::ostringstream out;
    out << Result.WorldIndex << ',';
    if (Sweep) {
        // World 7 of a sweep with 3 runs is repetition 1 of its combination. The lower bound of 1
        // keeps the remainder from dividing by zero.
        out << Result.WorldIndex % std::max<int32_t>(Options.Runs, 1) << ',';
        for (const TSweepValues& values : Options.Sweep)
            if (values.Values.size() > 1)
                out << SettingText(Options, SettingNamed(values.Name), Result.WorldIndex) << ',';
    }
    // The order here must be that of kFigures. Worlds and Id are the same in every row of a table
    // and have to stay last, since MergeSummaries finds them by counting commas from the end.
    out << Options.Seed << ',' << Result.RandomizeSeed << ',' << Result.Final.Step << ','
        << Result.Final.Searching << ',' << Result.Final.Carrying << ','
        << Result.Final.TotalChemical << ',' << Result.Final.DarkCells << ','
        << Result.Totals.FoundResource << ',' << Result.Totals.ReturnedHome << ','
        << HashText(Result.Hash) << ',' << Worlds << ',' << Id << '\n';
    return out.str();
}

// Works by reading the numbers and then having Row write them again, so Row alone defines the
// accepted form. Out may be partly filled when an error is returned.
std::string TSummaryTable::ReadRow(std::string_view Line, TRunResult& Out) const {
    const std::vector<std::string_view> fields = Fields(Line);
    // The header has one comma fewer than it has columns, hence the + 1 below. The width has to be
    // right before any field is taken by its index.
    const auto columns =
        static_cast<std::size_t>(std::count(HeaderLine.begin(), HeaderLine.end(), ','));
    if (fields.size() != columns + 1)
        return "has " + std::to_string(fields.size()) + " columns, not the summary's " +
               std::to_string(columns + 1);
    Out = {};
    // A plain table has 13 columns, so at is 1. A sweep of two settings has 16 (world, run, two
    // values, 12 figures), so at is 4.
    std::size_t at = fields.size() - 12; // the figures, after the world's own columns
    // Read for its form only and not handed to the caller. Row writes Options.Seed, so a row with
    // another seed fails the comparison of texts.
    uint32_t seed = 0;
    // The world's number is checked against the sweep before Row uses it to look up the world's
    // values. The last two fields are not read as numbers here; the comparison below covers them.
    const bool read = ReadNumber(fields[0], Out.WorldIndex) && Out.WorldIndex >= 0 &&
                      Out.WorldIndex < Worlds && ReadNumber(fields[at], seed) &&
                      ReadNumber(fields[at + 1], Out.RandomizeSeed) &&
                      ReadNumber(fields[at + 2], Out.Final.Step) &&
                      ReadNumber(fields[at + 3], Out.Final.Searching) &&
                      ReadNumber(fields[at + 4], Out.Final.Carrying) &&
                      ReadNumber(fields[at + 5], Out.Final.TotalChemical) &&
                      ReadNumber(fields[at + 6], Out.Final.DarkCells) &&
                      ReadNumber(fields[at + 7], Out.Totals.FoundResource) &&
                      ReadNumber(fields[at + 8], Out.Totals.ReturnedHome) &&
                      ReadNumber(fields[at + 9], Out.Hash, 16);
    // Written again from what was read, the row must be the same text: the world's values, the
    // sweep's seed and identity, and every figure in the form the table writes.
    if (!read || Row(Out) != std::string(Line) + "\n")
        return fields[at + 11] != Id ? "is not a row of this sweep (its sweep_id is " +
                                           Quoted(fields[at + 11]) + ", not " + Quoted(Id) + ")"
                                     : "is not a row of this sweep's summary";
    return {};
}

// Out is set only once every check has passed, so a failed merge leaves it as it was. Parts may
// come in any order, as the rows are sorted by their world's number.
std::string MergeSummaries(const std::vector<TSummaryPart>& Parts, std::string& Out) {
    std::string header;
    std::string identity; // the sweep_worlds and sweep_id of the first row
    int64_t worlds = 0;
    // The rows are views into the parts' texts and the names are pointers into Parts, so nothing
    // is copied until the end. The map's order is the order of the merged rows.
    std::map<int64_t, std::pair<std::string_view, const std::string*>> rows; // by world: row, part
    for (const TSummaryPart& part : Parts) {
        const std::string& text = part.Text;
        const auto at = [&part](std::size_t Line) {
            return Quoted(part.Name) + " line " + std::to_string(Line);
        };
        // Once the text is known to end with a line end, each later search for one succeeds, and a
        // row cut short by an interrupted write is refused.
        if (text.empty() || text.back() != '\n')
            return Quoted(part.Name) + ": not a summary (empty, or its last line unfinished)";
        const std::size_t headerEnd = text.find('\n');
        // Keeps its line end, so it can be compared and later copied to Out as it is.
        const std::string partHeader = text.substr(0, headerEnd + 1);
        if (!partHeader.starts_with("world,") && !partHeader.starts_with("run,"))
            return at(1) + ": not a summary's header";
        if (!partHeader.ends_with(",hash,sweep_worlds,sweep_id\n"))
            return at(1) + ": a summary without the columns sweep_worlds and sweep_id, by which "
                           "its sweep is known (written by an earlier ambrevil-sim); run its "
                           "worlds again to merge them";
        if (header.empty())
            header = partHeader;
        else if (partHeader != header)
            return at(1) + ": its columns differ from those of " + Quoted(Parts.front().Name) +
                   "; the parts are of different sweeps";
        const auto columns = std::count(header.begin(), header.end(), ',');
        std::size_t line = 1;
        for (std::size_t from = headerEnd + 1; from < text.size();) {
            const std::size_t end = text.find('\n', from);
            // The view includes the line end, which lets the rows be joined later without adding
            // any.
            const std::string_view row(text.data() + from, end + 1 - from);
            from = end + 1;
            ++line;
            if (std::count(row.begin(), row.end(), ',') != columns)
                return at(line) + ": has not the header's " + std::to_string(columns + 1) +
                       " columns";
            int64_t world = -1;
            if (!ReadNumber(row.substr(0, row.find(',')), world) || world < 0)
                return at(line) + ": does not start with a world's number";
            // sweep_worlds and sweep_id, the last two columns.
            const std::string_view ending = row.substr(row.rfind(',', row.rfind(',') - 1) + 1);
            // The first row of all the parts sets the identity, and each later row must end in
            // exactly the same text. It holds the line end too, which the message below cuts off.
            if (identity.empty()) {
                identity = ending;
                if (!ReadNumber(ending.substr(0, ending.find(',')), worlds) || worlds <= 0)
                    return at(line) + ": its sweep_worlds is not a number of worlds";
            } else if (ending != identity) {
                return at(line) + ": is of another sweep than the first row of " +
                       Quoted(Parts.front().Name) + " (sweep_worlds,sweep_id " +
                       Quoted(ending.substr(0, ending.size() - 1)) + ", not " +
                       Quoted(identity.substr(0, identity.size() - 1)) +
                       "): another seed, steps or values";
            }
            // Together with the refusal of negative numbers this keeps all keys of the map within
            // 0 to worlds - 1, which the count after the loop relies on.
            if (world >= worlds)
                return at(line) + ": world " + std::to_string(world) + " is not in the sweep of " +
                       std::to_string(worlds) + " worlds";
            // try_emplace leaves an existing entry alone, so on a duplicate place is the earlier
            // row and the message can name the part it came from.
            const auto [place, added] = rows.try_emplace(world, row, &part.Name);
            if (!added)
                return at(line) + ": world " + std::to_string(world) + " is in " +
                       Quoted(*place->second.second) + " too";
        }
    }
    if (header.empty())
        return "no summaries to merge";
    // The keys are distinct and all below worlds, so an equal count means that no world is
    // missing. With worlds 0, 1 and 3 of 5, the message names world 2 and says that 2 are missing.
    if (static_cast<int64_t>(rows.size()) != worlds) {
        int64_t missing = 0;
        while (rows.contains(missing))
            ++missing;
        return "world " + std::to_string(missing) + " of the sweep's " + std::to_string(worlds) +
               " is in none of the parts (" +
               std::to_string(worlds - static_cast<int64_t>(rows.size())) +
               " missing); merge the summaries of every part";
    }
    Out = header;
    for (const auto& [world, row] : rows)
        Out += row.first;
    return {};
}

TMergeEnd MergeSummaryFiles(const std::string& OutPath, const std::vector<std::string>& Paths,
                            const TStopCheck& ShouldStop) {
    // All parts are held in memory together, because the merge keeps views into their texts until
    // it has joined them.
    std::vector<TSummaryPart> parts;
    for (const std::string& path : Paths) {
        // Written over, a part would be lost: the merge is refused before it reads anything.
        if (SameOutputFile(OutPath, path))
            return {Quoted(OutPath) + " is among the summaries to merge, and would be written over "
                                      "them; give the merged table a name of its own"};
        // Opened as binary so that the rows are compared and copied byte for byte.
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open())
            return {"cannot open " + Quoted(path) + ": " + std::strerror(errno)};
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
            return {"cannot read " + Quoted(path)};
        parts.push_back({path, std::move(text)});
    }
    std::string merged;
    // The output is not touched unless the merge succeeded. The early returns leave BadInput at
    // its default, true; only the last one, where writing is all that can fail, sets it to false.
    if (std::string why = MergeSummaries(parts, merged); !why.empty())
        return {why};
    return {WriteOutputFile(OutPath, merged, ShouldStop), false};
}

} // namespace ambrevil::app
