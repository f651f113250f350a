// SPDX-License-Identifier: MIT
// One row of the per-step time series (--csv): counts taken at the end of a step, with the
// step's own events.
#pragma once

#include "simulation/step.h"
#include "simulation/world.h"

#include <cstdint>
#include <string>

namespace ambrevil::app {

struct TStepRecord {
    int32_t Step = 0;          // steps completed
    int32_t Searching = 0;     // agents with Searching true
    int32_t Carrying = 0;      // agents with Searching false
    int32_t FoundResource = 0; // this step's agents that started carrying on a resource cell
    int32_t ReturnedHome = 0;  // this step's agents that started searching on their home cell
    int64_t TotalChemical = 0; // sum of Chemical over all cells
    int64_t DarkCells = 0;     // cells with Chemical above the display threshold
};

// The record of World as it stands, with Events from the step that led to it.
TStepRecord RecordStep(const TWorld& World, const TStepEvents& Events);

// The records of one world after each of its steps, as RecordStep gives them, for less: a front
// end that keeps a row every step would otherwise spend a tenth of the step on them. The
// searching agents are counted once and then followed through each step's events (an agent
// starts searching only as it returns home, and stops only as it finds the resource), and the
// cells are summed in one pass of 32-bit sums. Made anew whenever the agents change
// other than by a step (a setup, a state opened).
class TSeriesRecorder {
public:
    explicit TSeriesRecorder(const TWorld& World);
    // The record after a step of the world that gave Events.
    TStepRecord Record(const TWorld& World, const TStepEvents& Events);
    // Counts a step that gave Events whose record is not wanted.
    void Skip(const TStepEvents& Events) {
        Searching += Events.ReturnedHome - Events.FoundResource;
    }

private:
    int32_t Searching = 0;
};

inline constexpr const char* kCsvHeader =
    "step,searching,carrying,found_resource,returned_home,total_chemical,dark_cells\n";

// Whether a series thinned to every Every-th step keeps the row after step StepCount: those of
// Every, 2 Every, ... and of the run's last step, so that its end is always there.
inline bool KeepsRow(int32_t StepCount, bool Last, int32_t Every) {
    return Last || Every <= 1 || StepCount % Every == 0;
}

// Appends the record as one CSV line.
void AppendCsvRow(std::string& Out, const TStepRecord& Record);

} // namespace ambrevil::app
