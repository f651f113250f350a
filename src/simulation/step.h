// SPDX-License-Identifier: MIT
// One time step. First half: clear the agent layer, read the evaporation rate, evaporate every
// cell row by row and repaint it if its chemical moved by 5 or more, draw every agent where it
// stands. Second half: read the other step values; each agent in list order sniffs, turns, marks
// the cell it leaves (always without setup mode, else only while carrying) and moves one cell
// round the torus; entering a resource cell starts it carrying. Then the step count goes up.
// Nothing in a step allocates. What the agents sensed is kept in the world's records only when
// the step is asked to (ESensing::Keep): by whoever observes the world right after it.
#pragma once

#include "agents/agent.h"
#include "base/extended.h"
#include "simulation/evaporation.h"
#include "simulation/world.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ambrevil {

class TThreadTeam;
class TBandSteps;

// The thresholds are angles from 0 to this many degrees.
inline constexpr int32_t kMaxDegrees = 180;

// The values one step reads. Its name, without the T of the other types, is the one the window's
// step was described with, kept on purpose (README, Layout).
struct StepParameters {
    int32_t AngleThreshold = 45;  // 0 .. 180 degrees: the cone's half-width, the walk's turn
    int32_t WiggleThreshold = 25; // 0 .. 180 degrees: the turn after following the scent
    int32_t MarkStrength = 50;    // 0 or more (the controls give 0 .. 100): chemical per mark
    TExtended EvaporationRate = TExtended::Quotient(1, 2); // 0 .. 1
    int32_t SniffMethod = kHillClimbing; // kRouletteWheel, kHillClimbing, or any other for neither
};

// What happened in MoveAgents, counted as it happened.
struct TStepEvents {
    int32_t FoundResource = 0; // agents that stopped searching on entering a resource cell
    int32_t ReturnedHome = 0;  // agents that started searching again on their home cell
};

// Why a step cannot run with these values (a threshold outside 0 .. 180, a negative mark
// strength, a rate outside 0 .. 1); empty when it can. The steps below throw
// std::invalid_argument with this reason.
std::string CheckEvaporationRate(TExtended Rate);
std::string CheckMoveValues(const StepParameters& Parameters);

// Round(Rate x 10), the product rounded in extended precision first.
int32_t EvaporationAmount(TExtended Rate);

// Paints the whole agent layer white (see-through).
void ClearAgentLayer(TWorld& World);
// Every agent drawn, and evaporation with the cells' lazy repaint.
void EvaporateAndRedraw(TWorld& World, TExtended EvaporationRate);
// The first half: ClearAgentLayer, then EvaporateAndRedraw.
void EvaporateAndDraw(TWorld& World, TExtended EvaporationRate);
// The second half, with the mark strength, the thresholds and the sniffing method of Parameters;
// with Keep, what each agent sensed is written to the world's records, else they become stale.
// Turning chooses the code, never the outcome.
TStepEvents MoveAgents(TWorld& World, const StepParameters& Parameters, ESensing Sensing,
                       ETurning Turning = ETurning::Fastest);
// What the agent at AgentIndex senses now: its candidates, their chemical and its sum.
TAgentSensing SniffAround(const TWorld& World, int32_t AgentIndex, int32_t AngleThreshold);

// The step count after a step: a 32-bit count, defined past its largest value. A window left
// running for weeks wraps round to the smallest, as such a counter does; the runner and the module
// stop before that.
inline void CountStep(TWorld& World) {
    World.StepCount = static_cast<int32_t>(static_cast<uint32_t>(World.StepCount) + 1u);
}

// One step whose values are read as it goes: ReadRate() once the agent layer is clear (the
// evaporation rate), ReadMoveValues() once the first half is done (the rest of the values; its
// rate is not used). A read that fails returns nothing: the step ends there, keeping what it has
// done, and gives nothing; else it gives what happened. Sensing as for MoveAgents.
template <typename TReadRate, typename TReadMoveValues>
requires std::invocable<TReadRate&> && std::invocable<TReadMoveValues&> std::optional<TStepEvents>
DoStep(TWorld& World, TReadRate&& ReadRate, TReadMoveValues&& ReadMoveValues,
       ESensing Sensing = ESensing::Discard) {
    ClearAgentLayer(World);
    const std::optional<TExtended> rate = ReadRate();
    if (!rate)
        return std::nullopt;
    EvaporateAndRedraw(World, *rate);
    const std::optional<StepParameters> values = ReadMoveValues();
    if (!values)
        return std::nullopt;
    const TStepEvents events = MoveAgents(World, *values, Sensing);
    CountStep(World);
    return events;
}

// Whether a step paints the world's pictures as it goes or puts the painting off.
enum class EPictures : uint8_t { Paint, Later };

// Steps of one world whose painting may be put off, for runs that look at the pictures only now
// and then (a fast-forward, frames every K steps, the end of a run): painting a 10,000-agent world
// costs more than stepping it. A step with EPictures::Later notes the cells it would have
// repainted and draws no agent; the next step with EPictures::Paint first paints the noted cells,
// in the order the steps put off would have painted them (squares of odd cells overlap by a
// pixel, so the order shows), then runs as DoStep. After a step that paints, the world and its
// pictures are those of as many calls of DoStep, pixel for pixel; after one that does not, the
// pictures are behind (PicturesBehind) until the next that does, which the owner runs before
// anyone looks at them. A world without layers steps as DoStep either way.
//
// Given a team of two or more threads, it steps the world on all of them (TBandSteps), to the
// same world bit for bit; the agents then stay with the stepper between steps that do not keep
// what they sensed, and the world's agents cannot be read (TWorld::AgentsCurrent) until the next
// step that keeps it, or until the stepper ends. Nothing but the stepper changes the world while
// it lives.
class TStepper {
public:
    explicit TStepper(TWorld& World, TThreadTeam* Team = nullptr);
    ~TStepper();
    TStepper(const TStepper&) = delete;
    TStepper& operator=(const TStepper&) = delete;
    // Values a step cannot run with throw before anything changes, as for DoStep.
    TStepEvents Step(const StepParameters& Parameters, ESensing Sensing, EPictures Pictures);
    // Makes now what putting the painting off needs, so that no Step after it allocates: for a
    // caller whose run must not fail for memory half way (std::bad_alloc here changes nothing).
    // A team's bands grow with the agents that come to them; a step whose bands cannot grow
    // throws std::bad_alloc before it changes anything.
    void Reserve();
    bool PicturesBehind() const { return StepsPutOff > 0; }

private:
    // Paints the noted cells in the order their steps would have painted them; the agent layer
    // is left to the painting step, which draws it whole.
    void PaintNotedCells();
    // Makes room for the notes of one more step put off.
    void NoteCells();

    TWorld& Stepped;
    // Per cell, the put-off step (1, 2, ...) since the last painting that repainted it last, or 0;
    // made at the first step put off.
    std::vector<uint16_t> Noted;
    uint16_t StepsPutOff = 0;
    std::vector<uint32_t> CellsPerStep; // scratch of PaintNotedCells
    std::vector<uint32_t> PaintOrder;
    std::unique_ptr<TBandSteps> Bands; // with a team of several threads
};

// The threads that step a world of Agents agents on Cells cells fastest, on a machine of Cores
// cores: one for fewer than 4,000 agents or 20,000 cells, where a step on several threads spends
// more on its meetings and its bands' edges than it shares out; else one per 600 agents, up to
// the cores, and at least two, or four on a grid that fits the caches (128 K cells or fewer),
// where two or three gain nothing on one (measured with bench/parallel_bench on 15 cores). The
// world after a step is the same on any number.
int32_t DefaultStepThreads(int64_t Agents, int64_t Cells, int32_t Cores);

// One step with values given outright; values a step cannot run with throw before anything
// changes.
TStepEvents DoStep(TWorld& World, const StepParameters& Parameters,
                   ESensing Sensing = ESensing::Discard);

} // namespace ambrevil
