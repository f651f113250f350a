// Sniffing: the neighbour cells inside the cone of half-width AngleThreshold around an agent's
// heading become its candidates, in increasing sector order from the cone's low edge to its high
// edge; each gets its share of the cone's chemical as a percentage.
#pragma once

#include "agents/agent.h"
#include "agents/angles.h"
#include "world/grid.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ambrevil {

// Fills Sensed with the candidates of Agent's cone, their chemical and its sum, from the cells
// around the agent on Grid.
void SniffAround(const TGrid& Grid, const TAgent& Agent, TAgentSensing& Sensed,
                 int32_t AngleThreshold);

namespace sensing_detail {

// The cone's candidates for each pair of edge sectors: the sectors from start to end, counting
// up and wrapping from 8 to 1, as the codes of TOffsetList.
struct TCone {
    uint32_t Codes = 0;
    uint8_t Count = 0;
};

inline constexpr auto kCones = [] {
    std::array<std::array<TCone, 9>, 9> cones{};
    for (int32_t start = 1; start <= 8; ++start) {
        for (int32_t end = 1; end <= 8; ++end) {
            TCone& cone = cones[static_cast<std::size_t>(start)][static_cast<std::size_t>(end)];
            for (int32_t i = start;; i = i == 8 ? 1 : i + 1) {
                const uint32_t code =
                    TOffsetList::CodeOf(DirectionOffsets[static_cast<std::size_t>(i)]);
                cone.Codes |= code << (4 * cone.Count);
                ++cone.Count;
                if (i == end)
                    break;
            }
        }
    }
    return cones;
}();

} // namespace sensing_detail

// Inline: the step calls it for every agent.
inline void SniffAround(const TGrid& Grid, const TAgent& Agent, TAgentSensing& Sensed,
                        int32_t AngleThreshold) {
    using sensing_detail::kCones;
    using sensing_detail::TCone;
    const int32_t start = SectorOfEdge(Agent.Heading - AngleThreshold);
    const int32_t end = SectorOfEdge(Agent.Heading + AngleThreshold);
    const TCone& cone = kCones[static_cast<std::size_t>(start)][static_cast<std::size_t>(end)];
    Sensed.Candidates.Assign(cone.Codes, cone.Count);

    // The total is formed in 64 bits, so no sum of up to eight cells overflows; the stored
    // ScentSum saturates at the largest chemical, and the shares come from the exact total.
    const int32_t* const chemical = Grid.Chemical();
    int64_t total = 0;
    const std::size_t count = cone.Count;
    const int32_t x = Agent.CellX;
    const int32_t y = Agent.CellY;
    const int32_t columns = Grid.ColCount(); // in locals: the stores below could alias them
    const int32_t rows = Grid.RowCount();
    Sensed.Chemical = {};
    if (x > 0 && y > 0 && x < columns - 1 && y < rows - 1) {
        // Away from the edges a candidate's cell lies at a fixed distance in the arrays from the
        // cell above and left of the agent's.
        const int32_t* const corner = chemical + Grid.Index(x - 1, y - 1);
        const auto stride = static_cast<std::ptrdiff_t>(columns);
        for (std::size_t j = 0; j < count; ++j) {
            const uint32_t code = (cone.Codes >> (4 * j)) & 0xFu;
            const int32_t c = corner[static_cast<std::ptrdiff_t>(code >> 2) * stride +
                                     static_cast<std::ptrdiff_t>(code & 3u)];
            Sensed.Chemical[j] = c;
            total += c;
        }
    } else {
        for (std::size_t j = 0; j < count; ++j) {
            const TCellOffset offset = TOffsetList::OffsetOf((cone.Codes >> (4 * j)) & 0xFu);
            int32_t column = x + offset.DX;
            int32_t row = y + offset.DY;
            Grid.WrapCell(column, row);
            const int32_t c = chemical[Grid.Index(column, row)];
            Sensed.Chemical[j] = c;
            total += c;
        }
    }
    Sensed.ScentSum = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, kChemicalMax));
}

} // namespace ambrevil
