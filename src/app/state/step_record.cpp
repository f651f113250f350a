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

void AppendCsvRow(std::string& Out, const TStepRecord& Record) {
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%lld,%lld\n", Record.Step,
                                Record.Searching, Record.Carrying, Record.FoundResource,
                                Record.ReturnedHome, static_cast<long long>(Record.TotalChemical),
                                static_cast<long long>(Record.DarkCells));
    Out.append(line, static_cast<std::size_t>(n));
}

} // namespace ambrevil::app
