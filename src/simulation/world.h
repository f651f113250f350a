// SPDX-License-Identifier: MIT
// The world: the grid of cells, the agent list with what each agent sensed last, the two drawing
// layers, the generator, the step count and the ten origins of the last setup. Its structure
// (the grid's shape, the number of agents, whether it draws) is made at once by Build or Adopt
// and released by ClearWorld, so its parts cannot disagree; their contents are the step's to
// change. The generator outlives every world, so a new setup continues where the last one left it.
//
// What each agent sensed is a scratch value of the step, used by its heading rules; only an
// observer right after a step (a state, a hash, the agents' fields) reads it. So a step writes the
// sensing records only when asked (ESensing::Keep) and otherwise leaves them stale, and the
// records refuse to be read while stale.
#pragma once

#include "agents/agent.h"
#include "base/random.h"
#include "base/raster_layer.h"
#include "world/grid.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ambrevil {

// The most steps a world counts (the step count is a 32-bit number): the runner, the module and a
// saved state all keep within it.
inline constexpr int32_t kMaxStepCount = INT32_MAX - 1;

// Whether a step writes what each agent sensed into the world's records, for an observer of the
// world after it, or only uses it.
enum class ESensing : uint8_t { Discard, Keep };

// How a step turns and moves its agents: by the fastest code for each (the common cones' own where
// it applies, a large grid's visits to cells put off a few agents), or every agent by the general
// rules and in turn, for comparing the two.
enum class ETurning : uint8_t { Fastest, General };

class TWorld {
public:
    TWorld() = default;
    TWorld(TWorld&&) = default;
    TWorld& operator=(TWorld&&) = default;
    // An independent world in the same state, its layers' pixels included. Named, so that no world
    // is copied by accident (the largest hold gigabytes). Throws as Agents() does while the agents
    // are held.
    TWorld Clone() const {
        RequireAgentsCurrent();
        return TWorld(*this);
    }

    bool SetupMode = false;                         // origins and resource block, taken at setup
    int32_t StepCount = 0;                          // steps run since the setup
    std::array<TGridPoint, kOriginCount> Origins{}; // the ten drawn by the last setup
    TRandom Rng;                                    // the generator of every Random and Randomize

    // Whether a world is built.
    bool HasWorld() const { return Cells.HasCells(); }

    // The cells. Their fields may change; the grid's shape is the world's.
    TGrid& Grid() { return Cells; }
    const TGrid& Grid() const { return Cells; }
    // The agents in creation order (index is the number). Throws std::logic_error while a step
    // on several threads holds newer agents than these (AgentsCurrent), as after a step it ran
    // without keeping what they sensed; its stepper gives them back before any observer comes.
    std::span<TAgent> Agents() {
        RequireAgentsCurrent();
        return AgentList;
    }
    std::span<const TAgent> Agents() const {
        RequireAgentsCurrent();
        return AgentList;
    }
    // Whether the agents can be read (Agents()).
    bool AgentsCurrent() const { return !AgentsHeld; }
    // How many agents the world has, current or not.
    std::size_t AgentCount() const { return AgentList.size(); }
    // At index i what agent i sensed last, as many records as agents: written by the last step if
    // it kept them, else as the setup (empty) or a state left them. Throws std::logic_error when
    // the last step discarded them, so that no observer shows what an agent sensed steps ago.
    std::span<const TAgentSensing> Sensing() const;
    // Whether the records hold what every agent sensed last (Sensing() can be read).
    bool SensingCurrent() const { return SensingKept; }
    // The cells are painted on the cell layer, the agents on the agent layer above it (white is
    // see-through there). A world built without layers has neither (runs that never look at
    // pictures); its cells still take their gray levels and painted chemical.
    TRasterLayer* CellLayer() { return CellLayerStore.get(); }
    const TRasterLayer* CellLayer() const { return CellLayerStore.get(); }
    TRasterLayer* AgentLayer() { return AgentLayerStore.get(); }
    const TRasterLayer* AgentLayer() const { return AgentLayerStore.get(); }
    bool DrawsLayers() const { return CellLayerStore != nullptr; }

    // Makes the structure of a new world in place of the old: a grid of Shape with every field
    // zero, AgentCount agents with default values and empty sensing records (current: nothing
    // sensed yet), and the two layers of the panel's size if DrawsLayers (the cell layer white,
    // the agent layer see-through). The step count, origins, setup mode and generator are left as
    // they are.
    void Build(const TGridShape& Shape, int32_t AgentCount, bool DrawsLayers);
    // The same from parts made elsewhere (a state read back, its sensing records current). Throws
    // std::invalid_argument, and changes nothing, when they disagree: another number of records
    // than of agents, one layer without the other, or a layer not of the panel's size.
    void Adopt(TGrid&& Grid, TAgentList&& Agents, TSensingList&& Sensing,
               std::unique_ptr<TRasterLayer> CellLayer, std::unique_ptr<TRasterLayer> AgentLayer);
    // Tears the world down: step count, agents, layers, cells, grid. The generator stays.
    void ClearWorld();

private:
    TWorld(const TWorld& Other);
    TWorld& operator=(const TWorld&) = delete;

    // The steps alone write the records and the agents held, and say whether they are current.
    friend class TStepAccess;

    void RequireAgentsCurrent() const;

    TGrid Cells;
    TAgentList AgentList;
    TSensingList SensingList;
    bool SensingKept = true; // SensingList holds what every agent sensed last
    bool AgentsHeld = false; // a step's bands hold the agents; AgentList is older
    std::unique_ptr<TRasterLayer> CellLayerStore;
    std::unique_ptr<TRasterLayer> AgentLayerStore;
};

} // namespace ambrevil
