// SPDX-License-Identifier: MIT
// What a world of a given size costs in memory, for the checks that refuse one too large before
// anything is allocated: a state's reader and a run's options (memory_estimate.h) both ask here.
#pragma once

#include <cstdint>
#include <string>

namespace ambrevil::app {

// Bytes one world needs: cells with their distances, agents, and (Pictures) the drawing layers
// with the picture's buffers.
uint64_t WorldBytes(int32_t CellSize, int32_t PanelWidth, int32_t PanelHeight, int32_t Agents,
                    bool Pictures);

// Bytes as a message shows them: "1.5 GiB".
std::string Gibibytes(uint64_t Bytes);

} // namespace ambrevil::app
