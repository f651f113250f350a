// SPDX-License-Identifier: MIT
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
    uint32_t Codes;
    uint8_t Count;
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

// The cone of an agent heading Heading at AngleThreshold.
inline sensing_detail::TCone ConeOf(int32_t Heading, int32_t AngleThreshold) {
    using namespace angle_rules;
    int32_t start = 0;
    int32_t end = 0;
    // A heading between steps lies in 0 .. 360 and a threshold in 0 .. 180: both edges then lie
    // inside the sector table, and only one check is needed.
    if (static_cast<uint32_t>(Heading) <= 360u && static_cast<uint32_t>(AngleThreshold) <= 180u) {
        start = kSectors[static_cast<std::size_t>(Heading - AngleThreshold - kLow)];
        end = kSectors[static_cast<std::size_t>(Heading + AngleThreshold - kLow)];
    } else {
        start = SectorOfEdge(Heading - AngleThreshold);
        end = SectorOfEdge(Heading + AngleThreshold);
    }
    return sensing_detail::kCones[static_cast<std::size_t>(start)][static_cast<std::size_t>(end)];
}

// Sniffing on one grid at one threshold, for many agents: the neighbours' distances in the
// chemical array are worked out once, not for every agent and candidate, and for at least
// kConeTableAgents agents so is the cone of every heading between steps (0 .. 360).
class TSniffer {
public:
    static constexpr std::size_t kConeTableAgents = 1024;

    TSniffer(const TGrid& AGrid, int32_t AAngleThreshold, std::size_t Agents)
        : Grid(AGrid), Chemical(AGrid.Chemical()), Columns(AGrid.ColCount()),
          Rows(AGrid.RowCount()), AngleThreshold(AAngleThreshold),
          HasCones(Agents >= kConeTableAgents) {
        for (uint32_t code = 0; code < Offsets.size(); ++code) {
            const TCellOffset offset = TOffsetList::OffsetOf(code);
            Offsets[code] = offset.DY * Columns + offset.DX;
        }
        if (HasCones)
            for (int32_t heading = 0; heading <= 360; ++heading)
                Cones[static_cast<std::size_t>(heading)] = ConeOf(heading, AngleThreshold);
    }

    // The cone of an agent heading Heading at the sniffer's threshold.
    sensing_detail::TCone Cone(int32_t Heading) const {
        if (HasCones && static_cast<uint32_t>(Heading) <= 360u)
            return Cones[static_cast<std::size_t>(Heading)];
        return ConeOf(Heading, AngleThreshold);
    }

    // Inline: the step calls it for every agent.
    void Sniff(const TAgent& Agent, TAgentSensing& Sensed) const {
        SniffIn(Agent, Sensed, TGridRows(Chemical, Columns, Rows));
    }
    // The same, reading the chemical from Cells (TGridRows' calls) of the sniffer's grid shape.
    template <typename TRows>
    void SniffIn(const TAgent& Agent, TAgentSensing& Sensed, const TRows& Cells) const {
        const sensing_detail::TCone cone = Cone(Agent.Heading);
        Sensed.Candidates.Assign(cone.Codes, cone.Count);
        // The total is formed in 64 bits, so no sum of up to eight cells overflows; the stored
        // ScentSum saturates at the largest chemical, and the shares come from the exact total.
        int64_t total = 0;
        const std::size_t count = cone.Count;
        const int32_t x = Agent.CellX;
        const int32_t y = Agent.CellY;
        Sensed.Chemical = {};
        if (static_cast<uint32_t>(x - 1) < static_cast<uint32_t>(Columns - 2) && Cells.Inner(y)) {
            // Away from the edges a candidate's cell lies at a fixed distance in the array from
            // the agent's.
            const int32_t* const centre = Cells.Centre(x, y);
            const auto cell = [&](std::size_t j) {
                return centre[Offsets[(cone.Codes >> (4 * j)) & 0xFu]];
            };
            if (count == 3) {
                // The cone of every heading but two at the default threshold, without a loop.
                Sensed.Chemical[0] = cell(0);
                Sensed.Chemical[1] = cell(1);
                Sensed.Chemical[2] = cell(2);
                total = int64_t{Sensed.Chemical[0]} + Sensed.Chemical[1] + Sensed.Chemical[2];
            } else {
                for (std::size_t j = 0; j < count; ++j) {
                    Sensed.Chemical[j] = cell(j);
                    total += Sensed.Chemical[j];
                }
            }
        } else {
            for (std::size_t j = 0; j < count; ++j) {
                const TCellOffset offset = TOffsetList::OffsetOf((cone.Codes >> (4 * j)) & 0xFu);
                int32_t column = x + offset.DX;
                int32_t row = y + offset.DY;
                Grid.WrapCell(column, row);
                const int32_t c = Cells.Row(row)[column];
                Sensed.Chemical[j] = c;
                total += c;
            }
        }
        Sensed.ScentSum = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, kChemicalMax));
    }

private:
    const TGrid& Grid;
    const int32_t* Chemical;
    int32_t Columns;
    int32_t Rows;
    int32_t AngleThreshold;
    bool HasCones;
    // Filled only with HasCones: a sniffer for a few agents does without.
    std::array<sensing_detail::TCone, 361> Cones;
    // At a candidate's code: its cell's distance in the array from the agent's cell, away from
    // the edges.
    std::array<std::ptrdiff_t, 16> Offsets{};
};

inline void SniffAround(const TGrid& Grid, const TAgent& Agent, TAgentSensing& Sensed,
                        int32_t AngleThreshold) {
    TSniffer(Grid, AngleThreshold, 1).Sniff(Agent, Sensed);
}

} // namespace ambrevil
