#include "agents/agent.h"

#include "agents/angles.h"
#include "base/extended.h"

#include <algorithm>

namespace ambrevil {

double TAgentSensing::Share(std::size_t k) const {
    const int64_t total = Total();
    if (total <= 0)
        return 0.0;
    // A cell with none and a cell with all of the total are exact either way.
    if (Chemical[k] == 0)
        return 0.0;
    if (Chemical[k] == total)
        return 100.0;
    return ExtendedShare(Chemical[k], total);
}

namespace {

// The sum of all eight chemical entries (those past the candidates are 0) and whether one is
// below zero, which only a hand-made world has: the rules then take the shares themselves.
struct TConeTotal {
    int64_t Total = 0;
    bool Negative = false;
};

TConeTotal ConeTotal(const TAgentSensing& Sensed) {
    TConeTotal cone;
    for (const int32_t c : Sensed.Chemical) {
        cone.Total += c;
        cone.Negative |= c < 0;
    }
    return cone;
}

} // namespace

std::size_t RouletteChoice(const TAgentSensing& Sensed, int32_t Draw) {
    const std::size_t count = Sensed.Candidates.size();
    const TConeTotal cone = ConeTotal(Sensed);
    // The running sum of the shares lies within 1e-12 of 100 x (chemical so far) / total, and a
    // whole draw that differs from that at all differs by at least 1 / total (more than 1e-11):
    // the integers decide, unless they tie exactly, where the roundings of the shares do. The
    // leads only grow, so the chosen candidate is the number of them at or below 0; counting
    // them over all eight entries needs no branch on the draw.
    if (cone.Total > 0 && !cone.Negative && count > 0) {
        int64_t sofar = 0;
        std::size_t below = 0;
        bool tie = false;
        for (const int32_t c : Sensed.Chemical) {
            sofar += c;
            const int64_t lead = 100 * sofar - static_cast<int64_t>(Draw) * cone.Total;
            below += lead <= 0 ? 1 : 0;
            tie |= lead == 0;
        }
        if (!tie)
            return std::min(below, count - 1);
    }
    TExtended sum;
    const TExtended drawn = TExtended::FromInteger(Draw);
    for (std::size_t k = 0; k < count; ++k) {
        sum = sum + TExtended::FromDouble(Sensed.Share(k));
        if (Compare(drawn, sum) <= 0)
            return k;
    }
    return count - 1;
}

int32_t HillClimbingChoice(const TAgentSensing& Sensed) {
    const TConeTotal cone = ConeTotal(Sensed);
    int32_t chosen = -1;
    if (cone.Total > 0 && !cone.Negative) {
        // A share grows strictly with the chemical (the total fixed) and is above 0 exactly when
        // the chemical is: the first cell with the most chemical has the first largest share.
        int32_t best = 0;
        for (int32_t k = 0; k < 8; ++k) {
            const int32_t c = Sensed.Chemical[static_cast<std::size_t>(k)];
            const bool better = c > best;
            best = better ? c : best;
            chosen = better ? k : chosen;
        }
        return chosen;
    }
    double best = 0.0;
    for (std::size_t k = 0; k < Sensed.Candidates.size(); ++k) {
        const double share = Sensed.Share(k);
        if (share > best) {
            best = share;
            chosen = static_cast<int32_t>(k);
        }
    }
    return chosen;
}

void TAgent::Draw(TRasterLayer& Canvas) const {
    Canvas.SetPenWidth(1);
    Canvas.SetPenColor(clGray);
    Canvas.SetBrushColor(clRed);
    Canvas.Ellipse(PosX - Radius, PosY - Radius, PosX + Radius, PosY + Radius);
}

void TAgent::ChangeHeading(TRandom& Rng, const TAgentSensing& Sensed, int32_t AngleThreshold,
                           int32_t WiggleThreshold, int32_t SniffMethod, int32_t ScentThreshold) {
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

    if (Heading < 0)
        Heading += 360;
    if (Heading > 360)
        Heading -= 360;
}

void TAgent::rouletteWheel(TRandom& Rng, const TAgentSensing& Sensed, int32_t WiggleThreshold) {
    const int32_t draw = Rng.Random(100);
    // With no candidate (a sensing never leaves none) the agent keeps its heading and step.
    if (Sensed.Candidates.empty())
        return;
    HeadForCandidate(Rng, Sensed.Candidates[RouletteChoice(Sensed, draw)], WiggleThreshold);
}

void TAgent::hillClimbing(TRandom& Rng, const TAgentSensing& Sensed, int32_t WiggleThreshold) {
    // With no share above 0 (which the scent threshold rules out) the offset stays (0, 0): the
    // agent heads 0 and stands still for this move.
    const int32_t chosen = HillClimbingChoice(Sensed);
    HeadForCandidate(
        Rng, chosen < 0 ? TCellOffset{0, 0} : Sensed.Candidates[static_cast<std::size_t>(chosen)],
        WiggleThreshold);
}

void TAgent::HeadForCandidate(TRandom& Rng, const TCellOffset& Chosen, int32_t WiggleThreshold) {
    Heading = DegreesToward(Chosen.DX, Chosen.DY);
    const int32_t m = Rng.Random(WiggleThreshold + 1);
    const int32_t s = Rng.Random(2);
    Heading += m * (2 * s - 1);
    SetStepX(Chosen.DX);
    SetStepY(Chosen.DY);
}

void TAgent::randomWalk(TRandom& Rng, int32_t Amplitude) {
    const int32_t m = Rng.Random(Amplitude + 1);
    const int32_t s = Rng.Random(2);
    Heading += m * (2 * s - 1);
    const TCellOffset step = StepForHeading(Heading);
    SetStepX(step.DX);
    SetStepY(step.DY);
}

} // namespace ambrevil
