// SPDX-License-Identifier: MIT
#include "app/state/step_record.h"

#include <algorithm>
#include <cstdio>

namespace ambrevil::app {

namespace {

// Counted without a jump: which agents search is as good as random.
int32_t CountSearching(const TWorld& World) {
    int32_t searching = 0;
    for (const TAgent& agent : World.Agents())
        searching += agent.Searching ? 1 : 0;
    return searching;
}

} // namespace

TStepRecord RecordStep(const TWorld& World, const TStepEvents& Events) {
    TStepRecord r;
    r.Step = World.StepCount;
    r.Searching = CountSearching(World);
    r.Carrying = static_cast<int32_t>(World.Agents().size()) - r.Searching;
    r.FoundResource = Events.FoundResource;
    r.ReturnedHome = Events.ReturnedHome;
    const int32_t* const chemical = World.Grid().Chemical();
    for (std::size_t i = 0; i < World.Grid().CellCount(); ++i) {
        r.TotalChemical += chemical[i];
        r.DarkCells += chemical[i] > kDisplayThreshold ? 1 : 0;
    }
    return r;
}

TSeriesRecorder::TSeriesRecorder(const TWorld& World) : Searching(CountSearching(World)) {}

TStepRecord TSeriesRecorder::Record(const TWorld& World, const TStepEvents& Events) {
    Searching += Events.ReturnedHome - Events.FoundResource;
    TStepRecord r;
    r.Step = World.StepCount;
    r.Searching = Searching;
    r.Carrying = static_cast<int32_t>(World.AgentCount()) - Searching;
    r.FoundResource = Events.FoundResource;
    r.ReturnedHome = Events.ReturnedHome;
    // In 32-bit sums, which run several cells at a time in vector instructions where 64-bit ones
    // would not: a cell's chemical (never negative) as its low and high 16 bits, summed apart
    // over blocks short enough that neither sum overflows.
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    const auto* const chemical = reinterpret_cast<const uint32_t*>(World.Grid().Chemical());
    const std::size_t count = World.Grid().CellCount();
    for (std::size_t first = 0; first < count; first += kBlock) {
        const std::size_t end = std::min(count, first + kBlock);
        uint32_t low = 0;
        uint32_t high = 0;
        uint32_t dark = 0;
        for (std::size_t i = first; i < end; ++i) {
            low += chemical[i] & 0xFFFFu;
            high += chemical[i] >> 16;
            dark += chemical[i] > static_cast<uint32_t>(kDisplayThreshold) ? 1u : 0u;
        }
        r.TotalChemical += int64_t{low} + (int64_t{high} << 16);
        r.DarkCells += dark;
    }
    return r;
}

void AppendCsvRow(std::string& Out, const TStepRecord& Record) {
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%lld,%lld\n", Record.Step,
                                Record.Searching, Record.Carrying, Record.FoundResource,
                                Record.ReturnedHome, static_cast<long long>(Record.TotalChemical),
                                static_cast<long long>(Record.DarkCells));
    Out.append(line, static_cast<std::size_t>(n));
}

} // namespace ambrevil::app
