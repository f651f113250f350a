// SPDX-License-Identifier: MIT
// The step on several threads, giving the world of the step on one, bit for bit. The grid is cut
// into bands of rows, balanced by the agents starting in them, one a thread (a large world's,
// several a thread, which a thread done with its own takes over from one that has not come to
// them); the agents that start in a band are stepped in list order by the rules of the one-thread
// step. It can, because a step's
// marks are known at its start: each agent marks the cell it starts on, by its own state, with
// saturating additions that commute; so an agent senses in a neighbour's edge row a copy of that
// row, evaporated, with the marks of the neighbour's agents before it in the list added as the
// band goes. How many draws an agent makes follows from what it senses alone (hill climbing and
// the walk two, the roulette wheel three, no method none), so the generator's state at each agent
// is the state at the step's start advanced past the draws of the agents before it, whichever
// band they are in: for hill climbing that is known at once, for the other methods after every
// band has sensed. A cell's last agent is the mover with the largest number; visits into a
// neighbour's edge row are settled by its owner after the moves.
//
// Between steps the bands hold the agents (an agent record written by every band in list order
// would bounce between the cores' caches), each band its own in a run of slots that keeps its
// place from step to step, those that leave it leaving holes; the world's list is older, and its
// agents refuse to be read (TWorld::AgentsCurrent) until GiveBack writes them back.
#pragma once

#include "agents/common_cone.h"
#include "base/thread_team.h"
#include "simulation/step.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ambrevil {

// What the first half of a band step does with the cells: evaporates them; evaporates them and
// notes the cells to be repainted (TStepper's put-off painting); or nothing, done beforehand.
enum class EBandEvaporation : uint8_t { Plain, Noting, Done };

class TBandSteps {
public:
    // What the bands hold per agent at most, for estimates before a run.
    static constexpr std::size_t kBytesPerAgent = 320;

    TBandSteps(TWorld& World, TThreadTeam& Team);
    ~TBandSteps();
    TBandSteps(const TBandSteps&) = delete;
    TBandSteps& operator=(const TBandSteps&) = delete;

    // Whether the world is stepped in bands: two or more threads, rows and agents.
    bool Steps() const;
    // The second half of a step, after the first as Evaporation says (Noted and NoteStep as for
    // EvaporateRunNoting); the values checked by the caller. With ESensing::Keep the agents and
    // their sensing records are written back into the world after it.
    TStepEvents Step(const StepParameters& Parameters, ESensing Sensing,
                     EBandEvaporation Evaporation, uint16_t* Noted, uint16_t NoteStep);
    // Writes the agents back into the world if the bands hold them, and lets them go.
    void GiveBack();

private:
    struct TBand;
    class TRun;

    // Parts the world's agents into bands by the rows they stand on, balanced by their number.
    void TakeAgents();
    // Whether the bands' agents are too unevenly spread to go on with.
    bool Unbalanced() const;
    // The most agents a band will hold this step.
    uint32_t Largest() const;

    TWorld& Stepped;
    TThreadTeam& Team;
    std::vector<std::unique_ptr<TBand>> Bands;
    bool Holding = false;
    uint32_t LargestWhenCut = 0;
    // The common cones' table, kept while the threshold and the grid's width stay.
    std::optional<TCommonCones> Cones;
    std::pair<int32_t, int32_t> ConesFor{};
    // The agents' extra draws (or draws not made) by their numbers, a bit each, for the
    // methods whose draws depend on what an agent senses; per 64 of them, the extra draws of the
    // numbers before them in their chunk, and per chunk (one a thread), its extra draws.
    std::vector<uint64_t> DrawBits;
    std::vector<uint32_t> WordPrefix;
    std::vector<uint32_t> ChunkDraws;
    uint32_t ChunkAgents = 0; // numbers per chunk, a multiple of 512
    // Row histograms of the agents, one per thread, for parting them.
    std::vector<std::vector<uint32_t>> RowCounts;
    // Bands a thread owns: thread t the bands from t x BandsPerThread on. A large world's
    // threads each own several, so that one can take over another's that it has not come to.
    static constexpr uint32_t kBandsPerThread = 4;
    static constexpr uint32_t kAgentsForBands = 8192; // at least, per band of a thread's
    uint32_t BandsPerThread = 1;
    // Per phase of a step and thread, how many of the thread's bands have been claimed.
    static constexpr uint32_t kPhases = 4;
    struct TClaim {
        alignas(64) std::atomic<uint32_t> Next{0};
    };
    std::unique_ptr<TClaim[]> Claims;
};

} // namespace ambrevil
