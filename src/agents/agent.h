// SPDX-License-Identifier: MIT
// One moving agent: where it stands and is drawn, its home and the world centre, whether it is
// still searching, its heading in whole degrees (0 toward increasing column, 90 toward
// increasing row) and its next step; and, apart, what it sensed last. Its methods are the heading
// rules.
#pragma once

#include "agents/angles.h"
#include "agents/cell_offset.h"
#include "base/big_memory.h"
#include "base/random.h"
#include "base/raster_layer.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ambrevil {

// Values of a ChangeHeading SniffMethod.
inline constexpr int32_t kRouletteWheel = 1;
inline constexpr int32_t kHillClimbing = 2;
// The total scent in the cone above which an agent follows the chemical instead of walking at
// random.
inline constexpr int32_t kScentThreshold = 15;

// What an agent sensed last (SniffAround): the candidates of its cone, the chemical on each
// one's cell and their sum. Its shares, each candidate's percentage of the cone's chemical,
// follow from these and are worked out when asked for.
struct TAgentSensing {
    TOffsetList Candidates;            // offsets inside the sniffing cone, in cone order
    int32_t ScentSum = 0;              // chemical over the candidate cells, saturated at INT32_MAX
    std::array<int32_t, 8> Chemical{}; // the chemical on each candidate's cell, then 0

    // The exact sum of the candidates' chemical.
    int64_t Total() const {
        int64_t total = 0;
        for (std::size_t k = 0; k < Candidates.size(); ++k)
            total += Chemical[k];
        return total;
    }
    // Candidate k's share: (chemical / total) x 100, the quotient and the product in extended
    // precision, stored as a double; 0 when the total is 0 or less.
    double Share(std::size_t k) const;
};

// Laid out in 44 bytes, because a step reads and writes every agent: the step is -1, 0 or 1 and
// KnowsCenter 0 or 1, each in a byte; what it sensed lies apart (TAgentSensing), written by every
// step and read only by the rules in the same step, by inspection and by the dump.
class TAgent {
public:
    int32_t CellX = 0;      // column of the cell it stands on
    int32_t CellY = 0;      // row of that cell
    int32_t Heading = 0;    // whole degrees; 0 .. 360 after every ChangeHeading
    int32_t HomeX = 0;      // column of its home origin
    int32_t HomeY = 0;      // row of its home origin
    int32_t CenterX = 0;    // column of the world centre
    int32_t CenterY = 0;    // row of the world centre
    int32_t PosX = 0;       // pixel x of its centre
    int32_t PosY = 0;       // pixel y of its centre
    int32_t Radius = 0;     // drawn radius in pixels
    int8_t StepX = 0;       // column change of the next move: -1, 0 or 1
    int8_t StepY = 0;       // row change of the next move: -1, 0 or 1
    int8_t KnowsCenter = 0; // 1: heads for the centre while searching; 0: does not
    bool Searching = false; // true while looking for the resource, false while carrying home

    void SetHeading(int32_t Value) { Heading = Value; }
    void SetStepX(int32_t Value) { StepX = static_cast<int8_t>(Value); }
    void SetStepY(int32_t Value) { StepY = static_cast<int8_t>(Value); }
    void SetPosX(int32_t Value) { PosX = Value; }
    void SetPosY(int32_t Value) { PosY = Value; }
    void SetRadius(int32_t Value) { Radius = Value; }

    // A red dot with a gray rim of width 1 at (PosX, PosY).
    void Draw(TRasterLayer& Canvas) const;

    // Aims by the agent's task, applies one heading rule to what it sensed and brings Heading
    // into 0 .. 360.
    void ChangeHeading(TRandom& Rng, const TAgentSensing& Sensed, int32_t AngleThreshold,
                       int32_t WiggleThreshold, int32_t SniffMethod, int32_t ScentThreshold);
    // Chooses a candidate at random, weighted by its share.
    void rouletteWheel(TRandom& Rng, const TAgentSensing& Sensed, int32_t WiggleThreshold);
    // Chooses the first candidate with the largest share.
    void hillClimbing(TRandom& Rng, const TAgentSensing& Sensed, int32_t WiggleThreshold);
    // Turns by a random amount up to Amplitude either way and steps along the result.
    void randomWalk(TRandom& Rng, int32_t Amplitude);

private:
    void HeadForCandidate(TRandom& Rng, const TCellOffset& Chosen, int32_t WiggleThreshold);
};
static_assert(sizeof(TAgent) == 44);

// A world's agents and what each sensed, in memory for large arrays.
using TAgentList = std::vector<TAgent, TBigAllocator<TAgent>>;
using TSensingList = std::vector<TAgentSensing, TBigAllocator<TAgentSensing>>;

// Draws every agent as its Draw does, one after another.
void DrawAgents(std::span<const TAgent> Agents, TRasterLayer& Canvas);

// The candidate the roulette wheel takes for Draw (0 .. 99): the first whose running sum of shares,
// added in extended precision, reaches Draw; the last if none does. At least one candidate.
inline std::size_t RouletteChoice(const TAgentSensing& Sensed, int32_t Draw);
// The same by the running sum of the shares themselves, for any chemical.
std::size_t RouletteChoiceByShares(const TAgentSensing& Sensed, int32_t Draw);

// The candidate hill climbing takes: the first with the largest share above 0; none (-1) if no
// share is above 0.
inline int32_t HillClimbingChoice(const TAgentSensing& Sensed);
// The same by the shares themselves, for any chemical.
int32_t HillClimbingChoiceByShares(const TAgentSensing& Sensed);

// Inline below: the step applies the rules to every agent.

// The two choices below are as good as random (about half of all turns cross 0 or 360, and the
// side of a turn is a coin), so they are made with masks: a conditional jump on them, which
// compilers emit for the plain comparisons, is mispredicted every other agent.

// A heading at most 360 off 0 .. 360, brought into it with one correction each way.
constexpr int32_t WrappedHeading(int32_t Heading) {
    Heading += 360 & -static_cast<int32_t>(Heading < 0);
    Heading -= 360 & -static_cast<int32_t>(Heading > 360);
    return Heading;
}

// The turn by Amount to the side Side draws: 1 turns up (+Amount), any other value down.
constexpr int32_t TurnBy(int32_t Amount, int32_t Side) {
    const int32_t down = -static_cast<int32_t>(Side != 1);
    return (Amount ^ down) - down;
}

inline std::size_t RouletteChoice(const TAgentSensing& Sensed, int32_t Draw) {
    const std::size_t count = Sensed.Candidates.size();
    // The running sum of the shares lies within 1e-12 of 100 x (chemical so far) / total, and a
    // whole draw that differs from that at all differs by at least 1 / total (more than 1e-11):
    // the integers decide, unless they tie exactly while chemical has been passed, where the
    // roundings of the shares do (a running sum of no chemical is exactly 0). The leads only
    // grow, so the chosen candidate is the number of them below 0; the last candidate's lead is
    // (100 - Draw) x total, never below 0.
    std::array<int64_t, TOffsetList::kCapacity> sofar{};
    int64_t total = 0;
    int32_t signs = 0;
    for (std::size_t k = 0; k < count; ++k) {
        total += Sensed.Chemical[k];
        sofar[k] = total;
        signs |= Sensed.Chemical[k];
    }
    if (total > 0 && signs >= 0) {
        const int64_t target = static_cast<int64_t>(Draw) * total;
        std::size_t below = 0;
        bool tie = false;
        for (std::size_t k = 0; k + 1 < count; ++k) {
            const int64_t lead = 100 * sofar[k] - target;
            below += lead < 0 ? 1 : 0;
            tie |= lead == 0 && sofar[k] != 0;
        }
        if (!tie)
            return below;
    }
    return RouletteChoiceByShares(Sensed, Draw);
}

inline int32_t HillClimbingChoice(const TAgentSensing& Sensed) {
    const auto count = static_cast<int32_t>(Sensed.Candidates.size());
    // A share grows strictly with the chemical (the total fixed) and is above 0 exactly when the
    // chemical is: the first cell with the most chemical has the first largest share.
    int32_t chosen = -1;
    int32_t best = 0;
    int32_t signs = 0;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t c = Sensed.Chemical[static_cast<std::size_t>(k)];
        const bool better = c > best;
        best = better ? c : best;
        chosen = better ? k : chosen;
        signs |= c;
    }
    if (signs >= 0)
        return chosen;
    return HillClimbingChoiceByShares(Sensed);
}

inline void TAgent::ChangeHeading(TRandom& Rng, const TAgentSensing& Sensed, int32_t AngleThreshold,
                                  int32_t WiggleThreshold, int32_t SniffMethod,
                                  int32_t ScentThreshold) {
    // Aim: home while carrying (the plain differences, never the short way round the torus),
    // about turn on arrival, the centre while searching if the agent knows it.
    if (!Searching) {
        const int32_t dx = HomeX - CellX;
        const int32_t dy = HomeY - CellY;
        if (dx == 0 && dy == 0) {
            Searching = true;
            Heading += 180;
        } else {
            Heading = DegreesToward(dx, dy);
        }
    } else if (KnowsCenter == 1) {
        Heading = DegreesToward(CenterX - CellX, CenterY - CellY);
    }

    if (Sensed.ScentSum > ScentThreshold) {
        if (SniffMethod == kRouletteWheel)
            rouletteWheel(Rng, Sensed, WiggleThreshold);
        else if (SniffMethod == kHillClimbing)
            hillClimbing(Rng, Sensed, WiggleThreshold);
        // Any other method leaves the aimed heading and the previous step.
    } else {
        randomWalk(Rng, AngleThreshold);
    }

    Heading = WrappedHeading(Heading);
}

inline void TAgent::rouletteWheel(TRandom& Rng, const TAgentSensing& Sensed,
                                  int32_t WiggleThreshold) {
    const int32_t draw = Rng.Random(100);
    // With no candidate (a sensing never leaves none) the agent keeps its heading and step.
    if (Sensed.Candidates.empty())
        return;
    HeadForCandidate(Rng, Sensed.Candidates[RouletteChoice(Sensed, draw)], WiggleThreshold);
}

inline void TAgent::hillClimbing(TRandom& Rng, const TAgentSensing& Sensed,
                                 int32_t WiggleThreshold) {
    // With no share above 0 (which the scent threshold rules out) the offset stays (0, 0): the
    // agent heads 0 and stands still for this move.
    const int32_t chosen = HillClimbingChoice(Sensed);
    HeadForCandidate(
        Rng, chosen < 0 ? TCellOffset{0, 0} : Sensed.Candidates[static_cast<std::size_t>(chosen)],
        WiggleThreshold);
}

inline void TAgent::HeadForCandidate(TRandom& Rng, const TCellOffset& Chosen,
                                     int32_t WiggleThreshold) {
    Heading = DegreesToward(Chosen.DX, Chosen.DY);
    const int32_t m = Rng.Random(WiggleThreshold + 1);
    const int32_t s = Rng.Random(2);
    Heading += TurnBy(m, s);
    SetStepX(Chosen.DX);
    SetStepY(Chosen.DY);
}

inline void TAgent::randomWalk(TRandom& Rng, int32_t Amplitude) {
    const int32_t m = Rng.Random(Amplitude + 1);
    const int32_t s = Rng.Random(2);
    Heading += TurnBy(m, s);
    const TCellOffset step = StepForHeading(Heading);
    SetStepX(step.DX);
    SetStepY(step.DY);
}

} // namespace ambrevil
