// SPDX-License-Identifier: MIT
// Reading a world back from its state (WriteState): the runner's --resume and the Python module's
// load, copy and unpickling. The text is read as it comes, value by value, and each value is
// checked before it is stored: the sizes first, against the limits the caller gives (the runner's
// own: the settings table's ranges and the machine's memory), before anything is allocated; then
// every list's length as it grows and every entry's range. A damaged, truncated, hand-edited,
// foreign or too large text is refused with one line naming the field and what is wrong, and a
// value the world cannot hold (a cell off the grid, a negative chemical, a heading outside 0 ..
// 360, shares that do not follow from the chemical they were made from) is refused the same way.
// The world given is replaced only when the whole state has been read.
//
// The sizes (cell_size, half_cell, col_count, row_count) must come before the lists; states
// written before the panel's size moved to the front give panel_width and panel_height after the
// agents, and load all the same.
//
// The step values (step_values) are optional: a state written before them, or by a writer that
// has none, loads with the defaults (the sniffing method its setup mode leaves chosen).
#pragma once

#include "app/io/byte_source.h"
#include "app/state/step_values.h"
#include "base/range.h"
#include "simulation/world.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ambrevil::app {

// What a state may hold: the cell sizes, panel widths and heights and agent counts accepted, and
// the memory a load may count on (0: unknown, not checked). The app layer gives its own
// (StateLimitsOfThisMachine, memory_estimate.h).
struct TStateLimits {
    TRange CellSizes;
    TRange Widths;
    TRange Heights;
    TRange Agents;
    uint64_t MemoryBytes = 0;
    // The step values accepted: the thresholds', the mark strength's, and the evaporation rate's
    // whole-number ends.
    TRange Angles;
    TRange Wiggles;
    TRange Marks;
    TRange EvaporationRates;
};

// Replaces World with the one Source holds, and StepValues (when given) with the step values it
// carries; returns why not (and leaves both as they were), else "". The world keeps pictures if
// the state holds its two layers. A read error of the source is thrown on (TSourceError with its
// errno); data it cannot decompress is a state refused.
std::string LoadState(TByteSource& Source, TWorld& World, const TStateLimits& Limits,
                      TStepValues* StepValues = nullptr);

// The same from a text in memory.
std::string LoadStateJson(std::string_view Json, TWorld& World, const TStateLimits& Limits,
                          TStepValues* StepValues = nullptr);

// What a state says before its lists are read, for a reader that has its pictures decoded before
// LoadState asks for them (the web page, whose browser decodes them): the format and the header
// checked as LoadState checks them, the lists skipped once their places are checked, and the
// two pictures' PNG bytes, each checked by its PNG header to be of the panel's size. A state
// refused here has nothing of it decoded.
struct TStateSurvey {
    std::string Why;       // why the state is refused, or ""
    std::string CellLayer; // the pictures' PNG bytes; both empty for a state without pictures
    std::string AgentLayer;
};
TStateSurvey SurveyStateJson(std::string_view Json, const TStateLimits& Limits);

} // namespace ambrevil::app
