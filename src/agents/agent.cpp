// SPDX-License-Identifier: MIT
#include "agents/agent.h"

#include "base/extended.h"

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

// Settles the exact ties RouletteChoice leaves open. Chemical 1, 1, 2 gives shares 25, 25, 50 and
// running sums 25, 50, 100: Draw 25 takes candidate 0, 26 takes 1 and 51 takes 2.
std::size_t RouletteChoiceByShares(const TAgentSensing& Sensed, int32_t Draw) {
    const std::size_t count = Sensed.Candidates.size();
    TExtended sum;
    const TExtended drawn = TExtended::FromInteger(Draw);
    for (std::size_t k = 0; k < count; ++k) {
        sum = sum + TExtended::FromDouble(Sensed.Share(k));
        // Draw 0 takes candidate 0 even when its share is 0, since the sum already equals the
        // draw.
        if (Compare(drawn, sum) <= 0)
            return k;
    }
    // Reached when every share is 0 and Draw is above 0; with no candidates the unsigned
    // subtraction would wrap round.
    return count - 1;
}

int32_t HillClimbingChoiceByShares(const TAgentSensing& Sensed) {
    int32_t chosen = -1;
    double best = 0.0;
    for (std::size_t k = 0; k < Sensed.Candidates.size(); ++k) {
        const double share = Sensed.Share(k);
        // Strictly greater, so shares 20, 40, 40 choose index 1, and all-zero shares leave -1.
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

void DrawAgents(std::span<const TAgent> Agents, TRasterLayer& Canvas) {
    if (Agents.empty())
        return;
    // The pen and brush every Draw sets, set once.
    Canvas.SetPenWidth(1);
    Canvas.SetPenColor(clGray);
    Canvas.SetBrushColor(clRed);
    // Colours and bounds must stay equal to those in Draw, or the two ways of drawing differ.
    Canvas.Ellipses(static_cast<int32_t>(Agents.size()), [Agents](int32_t I) {
        const TAgent& a = Agents[static_cast<std::size_t>(I)];
        return TRasterLayer::TBounds{a.PosX - a.Radius, a.PosY - a.Radius, a.PosX + a.Radius,
                                     a.PosY + a.Radius};
    });
}

} // namespace ambrevil
