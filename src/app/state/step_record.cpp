// SPDX-License-Identifier: MIT
#include "app/state/step_record.h"

#include <cstdio>

namespace ambrevil::app {

TStepRecord RecordStep(const TWorld& World, const TStepEvents& Events) {
    TStepRecord r;
    r.Step = World.StepCount;
    // Counted without a jump: which agents search is as good as random.
    for (const TAgent& agent : World.Agents())
        r.Searching += agent.Searching ? 1 : 0;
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

namespace {

int32_t CountSearching(const TWorld& World) {
    int32_t searching = 0;
    for (const TAgent& agent : World.Agents())
        searching += agent.Searching ? 1 : 0;
    return searching;
}

} // namespace

TSeriesRecorder::TSeriesRecorder(const TWorld& World) : Searching(CountSearching(World)) {}

TStepRecord TSeriesRecorder::Record(const TWorld& World, const TStepEvents& Events) {
    Searching += Events.ReturnedHome - Events.FoundResource;
    TStepRecord r;
    r.Step = World.StepCount;
    r.Searching = Searching;
    r.Carrying = static_cast<int32_t>(World.Agents().size()) - Searching;
    r.FoundResource = Events.FoundResource;
    r.ReturnedHome = Events.ReturnedHome;
    // Four lanes, each its own chain of additions: one chain would wait on the addition before
    // it for every cell.
    constexpr std::size_t kLanes = 4;
    const int32_t* const chemical = World.Grid().Chemical();
    const std::size_t count = World.Grid().CellCount();
    int64_t total[kLanes] = {};
    int64_t dark[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            total[lane] += chemical[i + lane];
            dark[lane] += chemical[i + lane] > kDisplayThreshold ? 1 : 0;
        }
    for (; i < count; ++i) {
        total[0] += chemical[i];
        dark[0] += chemical[i] > kDisplayThreshold ? 1 : 0;
    }
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        r.TotalChemical += total[lane];
        r.DarkCells += dark[lane];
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
