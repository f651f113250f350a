// One moving agent: where it stands and is drawn, its home and the world centre, whether it is
// still searching, its heading in whole degrees (0 toward increasing column, 90 toward
// increasing row), its next step and what it sensed last. Its methods are the heading rules.
#pragma once

#include "agents/cell_offset.h"
#include "base/random.h"
#include "base/raster_layer.h"

#include <cstdint>

namespace ambrevil {

// Values of a ChangeHeading SniffMethod.
inline constexpr int32_t kRouletteWheel = 1;
inline constexpr int32_t kHillClimbing = 2;
// The total scent in the cone above which an agent follows the chemical instead of walking at
// random.
inline constexpr int32_t kScentThreshold = 15;

class TAgent {
public:
    // Laid out in 144 bytes, in the order a step uses them; a step walks through every agent.
    int32_t CellX = 0;            // column of the cell it stands on
    int32_t CellY = 0;            // row of that cell
    int32_t Heading = 0;          // whole degrees; 0 .. 360 after every ChangeHeading
    int32_t StepX = 0;            // column change of the next move: -1, 0 or 1
    int32_t StepY = 0;            // row change of the next move: -1, 0 or 1
    int32_t ScentSum = 0;         // chemical over the candidate cells, saturated at INT32_MAX
    int32_t HomeX = 0;            // column of its home origin
    int32_t HomeY = 0;            // row of its home origin
    int32_t CenterX = 0;          // column of the world centre
    int32_t CenterY = 0;          // row of the world centre
    int32_t KnowsCenter = 0;      // 1: heads for the centre while searching; 0: does not
    int32_t PosX = 0;             // pixel x of its centre
    int32_t PosY = 0;             // pixel y of its centre
    int32_t Radius = 0;           // drawn radius in pixels
    bool Searching = false;       // true while looking for the resource, false while carrying home
    TOffsetList Candidates;       // offsets inside the sniffing cone, in cone order
    TSmallList<double, 8> Shares; // percentage of the cone's chemical per candidate

    void SetHeading(int32_t Value) { Heading = Value; }
    void SetStepX(int32_t Value) { StepX = Value; }
    void SetStepY(int32_t Value) { StepY = Value; }
    void SetPosX(int32_t Value) { PosX = Value; }
    void SetPosY(int32_t Value) { PosY = Value; }
    void SetRadius(int32_t Value) { Radius = Value; }

    // A red dot with a gray rim of width 1 at (PosX, PosY).
    void Draw(TRasterLayer& Canvas) const;

    // Aims by the agent's task, applies one heading rule and brings Heading into 0 .. 360.
    void ChangeHeading(TRandom& Rng, int32_t AngleThreshold, int32_t WiggleThreshold,
                       int32_t SniffMethod, int32_t ScentThreshold);
    // Chooses a candidate at random, weighted by its share.
    void rouletteWheel(TRandom& Rng, int32_t WiggleThreshold);
    // Chooses the first candidate with the largest share.
    void hillClimbing(TRandom& Rng, int32_t WiggleThreshold);
    // Turns by a random amount up to Amplitude either way and steps along the result.
    void randomWalk(TRandom& Rng, int32_t Amplitude);

private:
    void HeadForCandidate(TRandom& Rng, const TCellOffset& Chosen, int32_t WiggleThreshold);
};
static_assert(sizeof(TAgent) <= 144);

} // namespace ambrevil
