// SPDX-License-Identifier: MIT
#include "app/summary_merge.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>

namespace ambrevil::app {
namespace {

// Checks several summary tables against one another and joins them into one. Each part is read row
// by row into a map keyed by world number, which both finds duplicates and sorts the rows
// numerically. Out is written after the last part has passed, so a refused merge leaves it as it
// was.
std::string Quoted(const std::string& Text) {
    return "'" + Text + "'";
}

} // namespace

std::string MergeSummaries(const std::vector<TSummaryPart>& Parts, std::string& Out) {
    std::string header;
    // Each row keeps a pointer to its part's Name for the duplicate message; Parts must stay
    // unchanged while the map is in use.
    std::map<int64_t, std::pair<std::string, const std::string*>> rows; // by world: row, part
    for (const TSummaryPart& part : Parts) {
        const std::string& text = part.Text;
        const auto at = [&part](std::size_t Line) {
            return Quoted(part.Name) + " line " + std::to_string(Line);
        };
        // With a final newline guaranteed, the searches for '\n' below always find one.
        if (text.empty() || text.back() != '\n')
            return Quoted(part.Name) + ": not a summary (empty, or its last line unfinished)";
        const std::size_t headerEnd = text.find('\n');
        const std::string partHeader = text.substr(0, headerEnd + 1);
        if (!partHeader.starts_with("world,") && !partHeader.starts_with("run,"))
            return at(1) + ": not a summary's header";
        if (header.empty())
            header = partHeader;
        else if (partHeader != header)
            return at(1) + ": its columns differ from those of " + Quoted(Parts.front().Name) +
                   "; the parts are of different sweeps";
        const auto columns = std::count(header.begin(), header.end(), ',');
        std::size_t line = 1;
        for (std::size_t from = headerEnd + 1; from < text.size();) {
            const std::size_t end = text.find('\n', from);
            const std::string row = text.substr(from, end + 1 - from);
            from = end + 1;
            ++line;
            if (std::count(row.begin(), row.end(), ',') != columns)
                return at(line) + ": has not the header's " + std::to_string(columns + 1) +
                       " columns";
            int64_t world = -1;
            const auto [stop, error] = std::from_chars(row.data(), row.data() + row.size(), world);
            // Reading *stop is within bounds because the row ends in '\n', where number parsing
            // stops at the latest.
            if (error != std::errc{} || *stop != ',' || world < 0)
                return at(line) + ": does not start with a world's number";
            const auto [place, added] = rows.try_emplace(world, row, &part.Name);
            if (!added)
                return at(line) + ": world " + std::to_string(world) + " is in " +
                       Quoted(*place->second.second) + " too";
        }
    }
    // The stored header and rows still carry their newlines, so plain concatenation rebuilds the
    // table.
    Out = header;
    for (const auto& [world, row] : rows)
        Out += row.first;
    return {};
}

} // namespace ambrevil::app
