#include "agents/sensing.h"

#include "agents/angles.h"

#include <algorithm>

namespace ambrevil {
namespace {

// Quotient, then product, both in extended precision, stored as a double.
double ExtendedShare(int64_t Chemical, int64_t Total) {
    return static_cast<double>(static_cast<long double>(Chemical) /
                               static_cast<long double>(Total) * 100.0L);
}

// The cone's candidates for each pair of edge sectors: the sectors from start to end, counting
// up and wrapping from 8 to 1, as the codes of TOffsetList.
struct TConeTable {
    struct TCone {
        uint32_t Codes = 0;
        uint8_t Count = 0;
    };
    std::array<std::array<TCone, 9>, 9> Cones{};

    TConeTable() {
        for (int32_t start = 1; start <= 8; ++start) {
            for (int32_t end = 1; end <= 8; ++end) {
                TOffsetList list;
                for (int32_t i = start;; i = i == 8 ? 1 : i + 1) {
                    list.push_back(DirectionOffsets[i]);
                    if (i == end)
                        break;
                }
                TCone& cone = Cones[start][end];
                cone.Count = static_cast<uint8_t>(list.size());
                for (std::size_t k = list.size(); k-- > 0;)
                    cone.Codes = (cone.Codes << 4) |
                                 static_cast<uint32_t>((list[k].DX + 1) | ((list[k].DY + 1) << 2));
            }
        }
    }
};

const TConeTable kCones;

// Shares for small totals, which most cones hold, computed once the same way: a table read in
// place of the extended division, which is slow and on the step's critical path.
struct TShareTable {
    static constexpr int64_t kMaxTotal = 63;
    std::array<double, (kMaxTotal + 1) * (kMaxTotal + 2) / 2> Shares{};

    TShareTable() {
        for (int64_t total = 1; total <= kMaxTotal; ++total)
            for (int64_t c = 0; c <= total; ++c)
                Shares[Index(c, total)] = ExtendedShare(c, total);
    }
    static std::size_t Index(int64_t Chemical, int64_t Total) {
        return static_cast<std::size_t>(Total * (Total + 1) / 2 + Chemical);
    }
};

const TShareTable kSmallShares;

} // namespace

void SniffAround(TWorld& World, int32_t AgentIndex, int32_t AngleThreshold) {
    SniffAround(World, World.Agents[AgentIndex], AngleThreshold);
}

void SniffAround(const TWorld& World, TAgent& Agent, int32_t AngleThreshold) {
    const int32_t start = SectorOfEdge(Agent.Heading - AngleThreshold);
    const int32_t end = SectorOfEdge(Agent.Heading + AngleThreshold);
    const TConeTable::TCone& cone = kCones.Cones[start][end];
    Agent.Candidates.Assign(cone.Codes, cone.Count);

    // The total is formed in 64 bits, so no sum of up to eight cells overflows; the stored
    // ScentSum saturates at the largest chemical, and the shares come from the exact total.
    std::array<int32_t, 8> chemical{};
    int64_t total = 0;
    const std::size_t count = cone.Count;
    const int32_t x = Agent.CellX;
    const int32_t y = Agent.CellY;
    const bool inside = x > 0 && y > 0 && x < World.ColCount - 1 && y < World.RowCount - 1;
    for (std::size_t j = 0; j < count; ++j) {
        const uint32_t code = (cone.Codes >> (4 * j)) & 0xFu;
        int32_t column = x + static_cast<int32_t>(code & 3u) - 1;
        int32_t row = y + static_cast<int32_t>(code >> 2) - 1;
        if (!inside)
            World.WrapCell(column, row);
        chemical[j] = World.Cell(column, row).Chemical;
        total += chemical[j];
    }
    Agent.ScentSum = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, kChemicalMax));

    Agent.Shares.resize(count);
    if (total > 0 && total <= TShareTable::kMaxTotal) {
        // Cells are never negative, so every chemical lies in 0 .. total; anything else (only
        // a hand-made world has it) takes the division.
        for (std::size_t j = 0; j < count; ++j) {
            const bool inTable = chemical[j] >= 0 && chemical[j] <= total;
            Agent.Shares[j] = inTable ? kSmallShares.Shares[TShareTable::Index(chemical[j], total)]
                                      : ExtendedShare(chemical[j], total);
        }
        return;
    }
    for (std::size_t j = 0; j < count; ++j) {
        // A cell with none and a cell with all of the total are exact either way and skip the
        // slow unit.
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
