// SPDX-License-Identifier: MIT
// The common case of sniffing and turning, in one go: an agent whose cone holds three candidates
// (every heading but a few at the usual thresholds) and whose choice needs no share. The
// candidates' cells, steps and headings come from a table per heading, the chemical stays in
// registers and no sensing record is written; the aim toward home or the centre is worked out
// only for an agent that walks at random, since following the scent replaces it. On the grid's
// edges the candidates' cells wrap round, as the general rules' do. Every other case (another
// cone, a roulette draw that ties with a running sum, a sensing to be kept) is left to the
// general rules, which this must match draw for draw and bit for bit.
#pragma once

#include "agents/agent.h"
#include "agents/sensing.h"
#include "world/grid.h"

#include <array>
#include <cstdint>

namespace ambrevil {

// At each heading between steps (0 .. 360) at one threshold, on a grid of one width: whether
// its cone has three candidates, and theirs cells' distances in the chemical array from the
// agent's cell (away from the edges), their steps and the headings toward them.
class TCommonCones {
public:
    TCommonCones(const TSniffer& Sniffer, int32_t Columns) {
        for (std::size_t h = 0; h < Cones.size(); ++h) {
            const sensing_detail::TCone cone = Sniffer.Cone(static_cast<int32_t>(h));
            TCommon& c = Cones[h];
            c.Three = cone.Count == 3;
            for (std::size_t j = 0; j < 3; ++j) {
                const TCellOffset offset = TOffsetList::OffsetOf((cone.Codes >> (4 * j)) & 0xFu);
                c.Offset[j] = offset.DY * Columns + offset.DX;
                c.StepX[j] = static_cast<int8_t>(offset.DX);
                c.StepY[j] = static_cast<int8_t>(offset.DY);
                c.Degrees[j] = static_cast<int16_t>(DegreesToward(offset.DX, offset.DY));
            }
        }
    }

    // Turns Agent, standing on a grid of Columns x Rows whose chemical is Chemical, as
    // ChangeHeading after SniffAround would, Method being kRouletteWheel or kHillClimbing.
    // Returns false, having changed nothing (the generator included), for a case it leaves to
    // them.
    // Inlined into the step's loop: a call would cost about as much as the turn itself.
    template <int32_t Method>
    // RngState is the generator's state, held apart (TRandom::RandomOf).
    [[gnu::always_inline]] inline bool Turn(TAgent& Agent, uint32_t& RngState,
                                            const int32_t* Chemical, int32_t Columns, int32_t Rows,
                                            int32_t AngleThreshold, int32_t WiggleThreshold) const {
        std::array<int32_t, 3> chemical{};
        return Sense(Agent, TGridRows(Chemical, Columns, Rows), chemical) &&
               Decide<Method>(Agent, RngState, chemical, AngleThreshold, WiggleThreshold);
    }

    // Turn's two halves, for a step that senses for every agent before it turns any: reads the
    // chemical of Agent's three candidates from Rows, or returns false (reading nothing) for a
    // case the general rules sense; then turns by it, or returns false, having changed nothing,
    // for one they turn.
    template <typename TRows>
    [[gnu::always_inline]] inline bool Sense(const TAgent& Agent, const TRows& Rows,
                                             std::array<int32_t, 3>& Chemical) const;
    template <int32_t Method>
    [[gnu::always_inline]] inline bool
    Decide(TAgent& Agent, uint32_t& RngState, const std::array<int32_t, 3>& Chemical,
           int32_t AngleThreshold, int32_t WiggleThreshold) const;

private:
    struct TCommon {
        std::array<int32_t, 3> Offset;
        std::array<int16_t, 3> Degrees;
        std::array<int8_t, 3> StepX;
        std::array<int8_t, 3> StepY;
        bool Three;
    };
    std::array<TCommon, 361> Cones{};
};

template <typename TRows>
bool TCommonCones::Sense(const TAgent& Agent, const TRows& Rows,
                         std::array<int32_t, 3>& Chemical) const {
    const int32_t x = Agent.CellX;
    const int32_t y = Agent.CellY;
    if (static_cast<uint32_t>(Agent.Heading) > 360u)
        return false;
    const TCommon& cone = Cones[static_cast<std::size_t>(Agent.Heading)];
    if (!cone.Three)
        return false;
    const int32_t columns = Rows.Columns();
    if (static_cast<uint32_t>(x - 1) < static_cast<uint32_t>(columns - 2) && Rows.Inner(y))
        [[likely]] {
        const int32_t* const centre = Rows.Centre(x, y);
        Chemical[0] = centre[cone.Offset[0]];
        Chemical[1] = centre[cone.Offset[1]];
        Chemical[2] = centre[cone.Offset[2]];
    } else {
        // On an edge the candidates' cells wrap round, as the general rules' do; a cell off the
        // grid is theirs to refuse.
        if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(columns) ||
            static_cast<uint32_t>(y) >= static_cast<uint32_t>(Rows.RowCount()))
            return false;
        for (std::size_t j = 0; j < 3; ++j)
            Chemical[j] = Rows.Row(TGrid::Wrapped(
                y + cone.StepY[j], Rows.RowCount()))[TGrid::Wrapped(x + cone.StepX[j], columns)];
    }
    return true;
}

template <int32_t Method>
bool TCommonCones::Decide(TAgent& Agent, uint32_t& RngState, const std::array<int32_t, 3>& Chemical,
                          int32_t AngleThreshold, int32_t WiggleThreshold) const {
    static_assert(Method == kRouletteWheel || Method == kHillClimbing);
    const int32_t x = Agent.CellX;
    const int32_t y = Agent.CellY;
    const TCommon& cone = Cones[static_cast<std::size_t>(Agent.Heading)];
    const int32_t c0 = Chemical[0];
    const int32_t c1 = Chemical[1];
    const int32_t c2 = Chemical[2];
    // Chemical is never below 0; a cell that were would need the shares.
    if ((c0 | c1 | c2) < 0)
        return false;
    const int64_t total = int64_t{c0} + c1 + c2;

    // The aim: a carrier on its home cell turns about and searches again.
    int32_t heading = Agent.Heading;
    bool searching = Agent.Searching;
    bool aims = searching ? Agent.KnowsCenter == 1 : true;
    if (!searching && Agent.HomeX == x && Agent.HomeY == y) {
        searching = true;
        heading += 180;
        aims = false;
    }

    int32_t stepX = 0;
    int32_t stepY = 0;
    if (total > kScentThreshold) {
        std::size_t chosen = 0;
        if constexpr (Method == kRouletteWheel) {
            // As RouletteChoice: the leads of the running sums over the draw; an exact tie of a
            // running sum that has passed chemical is decided by the shares.
            const uint32_t before = RngState;
            const int64_t target = int64_t{TRandom::RandomOf(RngState, 100)} * total;
            const int64_t sofar1 = int64_t{c0} + c1;
            const int64_t lead0 = 100 * int64_t{c0} - target;
            const int64_t lead1 = 100 * sofar1 - target;
            if ((lead0 == 0 && c0 != 0) || (lead1 == 0 && sofar1 != 0)) {
                RngState = before;
                return false;
            }
            chosen = (lead0 < 0 ? 1u : 0u) + (lead1 < 0 ? 1u : 0u);
        } else {
            // As HillClimbingChoice: the first with the most chemical. By masks, not jumps:
            // which candidate leads is as good as random, and a jump on it was mispredicted.
            const auto second = static_cast<std::size_t>(c1 > c0);
            const auto third = static_cast<std::size_t>(c2 > (c1 > c0 ? c1 : c0));
            chosen = second + ((2 - second) & (std::size_t{0} - third));
        }
        const auto [m, s] = TRandom::RandomPairOf(RngState, WiggleThreshold + 1, 2);
        heading = cone.Degrees[chosen] + TurnBy(m, s);
        stepX = cone.StepX[chosen];
        stepY = cone.StepY[chosen];
    } else {
        if (aims)
            heading = searching ? DegreesToward(Agent.CenterX - x, Agent.CenterY - y)
                                : DegreesToward(Agent.HomeX - x, Agent.HomeY - y);
        const auto [m, s] = TRandom::RandomPairOf(RngState, AngleThreshold + 1, 2);
        heading += TurnBy(m, s);
        const TCellOffset step = StepForHeading(heading);
        stepX = step.DX;
        stepY = step.DY;
    }
    Agent.Heading = WrappedHeading(heading);
    Agent.Searching = searching;
    Agent.SetStepX(stepX);
    Agent.SetStepY(stepY);
    return true;
}

} // namespace ambrevil
