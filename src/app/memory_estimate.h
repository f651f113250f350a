// SPDX-License-Identifier: MIT
// How much memory the runs need at once, and how much the machine can give, so that a world too
// large is refused before anything is allocated rather than failing half way.
#pragma once

#include "app/run_options.h"
#include "app/settings.h"
#include "app/state/state_read.h"
#include "app/state/world_bytes.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace ambrevil::app {

// Bytes one world of Options needs: cells with their distances, agents, and the drawing layers
// with the picture's buffers when pictures are written.
uint64_t WorldBytes(const TRunOptions& Options);

// The machine's memory: the physical memory, lowered by a control-group limit or an address
// space limit on this process; 0 when it cannot be told (always in the browser).
uint64_t MachineMemoryBytes();

// The lowest of the limits that are known (non-zero); 0 when none is.
uint64_t LowestLimit(std::initializer_list<uint64_t> Limits);

// Bytes of a per-step series of Rows rows kept in memory (the module's run()): its seven columns.
uint64_t SeriesBytes(int64_t Rows);

// Why a series of Rows rows does not fit in Limit bytes (Limit 0: unknown, accepted): "a series
// of N rows needs about X, more than the Y of memory this machine has"; empty when it fits.
std::string CheckSeriesMemory(int64_t Rows, uint64_t Limit);

// The limits states are loaded with here: the settings table's ranges (the runner's, the
// module's and the page's) and this machine's memory.
TStateLimits StateLimitsOfThisMachine();

// Why Worlds worlds of Options at once do not fit in Limit bytes (Limit 0: unknown, accepted),
// naming the settings as Naming does; empty when they do.
std::string CheckMemory(const TRunOptions& Options, int32_t Worlds, uint64_t Limit,
                        ENaming Naming = ENaming::Option);

} // namespace ambrevil::app
