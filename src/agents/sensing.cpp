#include "agents/sensing.h"

#include "agents/angles.h"
#include "base/extended.h"

#include <algorithm>
#include <array>

namespace ambrevil {
namespace {

// The cone's candidates for each pair of edge sectors: the sectors from start to end, counting
// up and wrapping from 8 to 1, as the codes of TOffsetList.
struct TCone {
    uint32_t Codes = 0;
    uint8_t Count = 0;
};

constexpr auto kCones = [] {
    std::array<std::array<TCone, 9>, 9> cones{};
    for (int32_t start = 1; start <= 8; ++start) {
        for (int32_t end = 1; end <= 8; ++end) {
            TCone& cone = cones[static_cast<std::size_t>(start)][static_cast<std::size_t>(end)];
            for (int32_t i = start;; i = i == 8 ? 1 : i + 1) {
                const TCellOffset offset = DirectionOffsets[static_cast<std::size_t>(i)];
                const auto code = static_cast<uint32_t>((offset.DX + 1) | ((offset.DY + 1) << 2));
                cone.Codes |= code << (4 * cone.Count);
                ++cone.Count;
                if (i == end)
                    break;
            }
        }
    }
    return cones;
}();

// Shares for small totals, which most cones hold, computed the same way: a table read in place
// of the extended division, which is slow and on the step's critical path.
constexpr int64_t kSmallTotal = 63;

constexpr std::size_t ShareIndex(int64_t Chemical, int64_t Total) {
    return static_cast<std::size_t>(Total * (Total + 1) / 2 + Chemical);
}

constexpr auto kSmallShares = [] {
    std::array<double, (kSmallTotal + 1) * (kSmallTotal + 2) / 2> shares{};
    for (int64_t total = 1; total <= kSmallTotal; ++total)
        for (int64_t c = 0; c <= total; ++c)
            shares[ShareIndex(c, total)] = PortableShare(c, total);
    return shares;
}();

} // namespace

void SniffAround(const TGrid& Grid, TAgent& Agent, int32_t AngleThreshold) {
    const int32_t start = SectorOfEdge(Agent.Heading - AngleThreshold);
    const int32_t end = SectorOfEdge(Agent.Heading + AngleThreshold);
    const TCone& cone = kCones[static_cast<std::size_t>(start)][static_cast<std::size_t>(end)];
    Agent.Candidates.Assign(cone.Codes, cone.Count);

    // The total is formed in 64 bits, so no sum of up to eight cells overflows; the stored
    // ScentSum saturates at the largest chemical, and the shares come from the exact total.
    std::array<int32_t, 8> chemical{};
    int64_t total = 0;
    const std::size_t count = cone.Count;
    const int32_t x = Agent.CellX;
    const int32_t y = Agent.CellY;
    const bool inside = x > 0 && y > 0 && x < Grid.ColCount - 1 && y < Grid.RowCount - 1;
    for (std::size_t j = 0; j < count; ++j) {
        const uint32_t code = (cone.Codes >> (4 * j)) & 0xFu;
        int32_t column = x + static_cast<int32_t>(code & 3u) - 1;
        int32_t row = y + static_cast<int32_t>(code >> 2) - 1;
        if (!inside)
            Grid.WrapCell(column, row);
        chemical[j] = Grid.Cell(column, row).Chemical;
        total += chemical[j];
    }
    Agent.ScentSum = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, kChemicalMax));

    Agent.Shares.resize(count);
    if (total > 0 && total <= kSmallTotal) {
        // Cells are never negative, so every chemical lies in 0 .. total; anything else (only
        // a hand-made world has it) takes the division.
        for (std::size_t j = 0; j < count; ++j) {
            const bool inTable = chemical[j] >= 0 && chemical[j] <= total;
            Agent.Shares[j] = inTable ? kSmallShares[ShareIndex(chemical[j], total)]
                                      : ExtendedShare(chemical[j], total);
        }
        return;
    }
    for (std::size_t j = 0; j < count; ++j) {
        // A cell with none and a cell with all of the total are exact either way and skip the
        // slow division.
        double share;
        if (total <= 0 || chemical[j] == 0)
            share = 0.0;
        else if (chemical[j] == total)
            share = 100.0;
        else
            share = ExtendedShare(chemical[j], total);
        Agent.Shares[j] = share;
    }
}

} // namespace ambrevil
