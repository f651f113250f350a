// SPDX-License-Identifier: MIT
#include "app/state/world_bytes.h"

#include "simulation/world.h"

#include <algorithm>
#include <cstdio>

namespace ambrevil::app {

std::string Gibibytes(uint64_t Bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(Bytes) / (1ull << 30));
    return text;
}

uint64_t WorldBytes(int32_t CellSize, int32_t PanelWidth, int32_t PanelHeight, int32_t Agents,
                    bool Pictures) {
    const TGridShape shape = TGridShape::For(CellSize, PanelWidth, PanelHeight);
    const auto columns = static_cast<uint64_t>(std::max(0, shape.ColCount()));
    const auto rows = static_cast<uint64_t>(std::max(0, shape.RowCount()));
    uint64_t bytes = columns * rows * TGrid::kBytesPerCell;
    bytes += static_cast<uint64_t>(Agents) * (sizeof(TAgent) + sizeof(TAgentSensing));
    if (Pictures) {
        // Two layers and their composite at 4 bytes a pixel, the RGB rows and the encoded file
        // (at most about the size of the rows).
        const uint64_t pixels = static_cast<uint64_t>(PanelWidth) * PanelHeight;
        bytes += pixels * (3 * 4 + 3 + 3);
    }
    return bytes;
}

} // namespace ambrevil::app
