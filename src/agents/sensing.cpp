#include "agents/sensing.h"

#include "agents/angles.h"

#include <algorithm>

namespace ambrevil {

void SniffAround(TWorld& World, int32_t AgentIndex, int32_t AngleThreshold) {
    SniffAround(World, World.Agents[AgentIndex], AngleThreshold);
}

void SniffAround(const TWorld& World, TAgent& Agent, int32_t AngleThreshold) {
    const int32_t start = SectorOfEdge(Agent.Heading - AngleThreshold);
    const int32_t end = SectorOfEdge(Agent.Heading + AngleThreshold);

    Agent.Candidates.clear();
    for (int32_t i = start;; i = i == 8 ? 1 : i + 1) {
        Agent.Candidates.push_back(DirectionOffsets[i]);
        if (i == end)
            break;
    }

    // The total is formed in 64 bits, so no sum of up to eight cells overflows; the stored
    // ScentSum saturates at the largest chemical, and the shares come from the exact total.
    std::array<int32_t, 8> chemical{};
    int64_t total = 0;
    const std::size_t count = Agent.Candidates.size();
    for (std::size_t j = 0; j < count; ++j) {
        int32_t column = Agent.CellX + Agent.Candidates[j].DX;
        int32_t row = Agent.CellY + Agent.Candidates[j].DY;
        World.WrapCell(column, row);
        chemical[j] = World.Cell(column, row).Chemical;
        total += chemical[j];
    }
    Agent.ScentSum = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, kChemicalMax));

    Agent.Shares.resize(count);
    for (std::size_t j = 0; j < count; ++j) {
        // Quotient, then product, both in extended precision, stored as a double.
        Agent.Shares[j] = total > 0 ? static_cast<double>(static_cast<long double>(chemical[j]) /
                                                          static_cast<long double>(total) * 100.0L)
                                    : 0.0;
    }
}

} // namespace ambrevil
