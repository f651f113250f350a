// One time step. First half: clear the agent layer, evaporate every cell row by row and repaint
// it if its chemical moved by 5 or more, draw every agent where it stands. Second half: each
// agent in list order sniffs, turns, marks the cell it leaves (always without setup mode, else
// only while carrying) and moves one cell round the torus; entering a resource cell starts it
// carrying. Nothing in a step allocates.
#pragma once

#include "agents/agent.h"
#include "world/world.h"

#include <cstdint>

namespace ambrevil {

inline constexpr int32_t kDisplayThreshold = 50;
inline constexpr int32_t kEvaporationMargin = 2;

// The values one step reads from the window.
struct StepParameters {
    int32_t AngleThreshold = 45;         // 0 .. 180 degrees: the cone's half-width, the walk's turn
    int32_t WiggleThreshold = 25;        // 0 .. 180 degrees: the turn after following the scent
    int32_t MarkStrength = 50;           // 0 .. 100: chemical added per mark
    long double EvaporationRate = 0.5L;  // 0 .. 1
    int32_t SniffMethod = kHillClimbing; // kRouletteWheel, kHillClimbing, or 0 for neither
};

// What happened in MoveAgents, counted as it happened.
struct TStepEvents {
    int32_t FoundResource = 0; // agents that stopped searching on entering a resource cell
    int32_t ReturnedHome = 0;  // agents that started searching again on their home cell
};

// Round(Rate x 10), product and rounding in extended precision.
int32_t EvaporationAmount(long double Rate);

// EvaporateAndDraw, MoveAgents, then StepCount + 1.
TStepEvents DoStep(TWorld& World, const StepParameters& Parameters);
// The first half: ClearAgentLayer, then EvaporateAndRedraw.
void EvaporateAndDraw(TWorld& World, long double EvaporationRate);
// Paints the whole agent layer white (see-through).
void ClearAgentLayer(TWorld& World);
// Evaporation with the cells' lazy repaint, then every agent drawn.
void EvaporateAndRedraw(TWorld& World, long double EvaporationRate);
// The second half.
TStepEvents MoveAgents(TWorld& World, const StepParameters& Parameters);

} // namespace ambrevil
