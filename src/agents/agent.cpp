#include "agents/agent.h"

#include "agents/angles.h"
#include "base/extended.h"

#include <cmath>

namespace ambrevil {

void TAgent::Draw(TRasterLayer& Canvas) const {
    Canvas.SetPenWidth(1);
    Canvas.SetPenColor(clGray);
    Canvas.SetBrushColor(clRed);
    Canvas.Ellipse(PosX - Radius, PosY - Radius, PosX + Radius, PosY + Radius);
}

void TAgent::ChangeHeading(TRandom& Rng, int32_t AngleThreshold, int32_t WiggleThreshold,
                           int32_t SniffMethod, int32_t ScentThreshold) {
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

    if (ScentSum > ScentThreshold) {
        if (SniffMethod == kRouletteWheel)
            rouletteWheel(Rng, WiggleThreshold);
        else if (SniffMethod == kHillClimbing)
            hillClimbing(Rng, WiggleThreshold);
        // Any other method leaves the aimed heading and the previous step.
    } else {
        randomWalk(Rng, AngleThreshold);
    }

    if (Heading < 0)
        Heading += 360;
    if (Heading > 360)
        Heading -= 360;
}

void TAgent::rouletteWheel(TRandom& Rng, int32_t WiggleThreshold) {
    const int32_t draw = Rng.Random(100);
    // The running sum is extended precision: in double its comparison with the draw can differ in
    // the last bit. If the shares never reach the draw (no chemical in the cone, which the
    // scent threshold rules out), the last candidate is taken; with no candidate, the agent
    // keeps its heading and step.
    if (Candidates.empty())
        return;
    const std::size_t count = Candidates.size();
    std::size_t chosen = count - 1;
    // The running sum in doubles lies within 1e-12 of the extended one, so wherever every
    // partial sum is farther than 1e-9 from the (whole) draw, both compare alike. Shares are not
    // negative, so the sums only grow and the first candidate whose sum reaches the draw is the
    // number of sums below it; counting them needs no branch on the random outcome.
    double sum = 0.0;
    std::size_t below = 0;
    bool close = false;
    bool negative = false;
    for (std::size_t k = 0; k < count; ++k) {
        sum += Shares[k];
        below += draw > sum ? 1 : 0;
        close |= std::fabs(sum - draw) < 1e-9;
        negative |= Shares[k] < 0.0;
    }
    if (!close && !negative) {
        chosen = below < count ? below : count - 1;
    } else {
        TExtended exact;
        const TExtended drawn = TExtended::FromInteger(draw);
        for (std::size_t k = 0; k < count; ++k) {
            exact = exact + TExtended::FromDouble(Shares[k]);
            if (Compare(drawn, exact) <= 0) {
                chosen = k;
                break;
            }
        }
    }
    HeadForCandidate(Rng, Candidates[chosen], WiggleThreshold);
}

void TAgent::hillClimbing(TRandom& Rng, int32_t WiggleThreshold) {
    // With no share above 0 (which the scent threshold rules out) the offset stays (0, 0): the
    // agent heads 0 and stands still for this move.
    double best = 0.0;
    TCellOffset chosen{0, 0};
    for (std::size_t k = 0; k < Candidates.size(); ++k) {
        if (Shares[k] > best) {
            best = Shares[k];
            chosen = Candidates[k];
        }
    }
    HeadForCandidate(Rng, chosen, WiggleThreshold);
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
