// The world: the grid of cells with its values, the agent list, the two drawing layers, the
// generator, the step count and the ten origins of the last setup. It lives from one SetupWorld
// to the next ClearWorld; the generator outlives both, so a new setup continues where the last
// world left it.
#pragma once

#include "agents/agent.h"
#include "base/random.h"
#include "base/raster_layer.h"
#include "world/grid.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ambrevil {

// The most steps a world counts (the step count is a 32-bit number): the runner, the module and a
// saved state all keep within it.
inline constexpr int32_t kMaxStepCount = INT32_MAX - 1;

class TWorld : public TGrid {
public:
    bool SetupMode = false; // origins and resource block, taken at setup
    int32_t StepCount = 0;  // steps run since the setup

    std::array<TGridPoint, kOriginCount> Origins{}; // the ten drawn by the last setup
    std::vector<TAgent> Agents;                     // in creation order; index is the number
    std::vector<TAgentSensing> Sensing;             // what agent i sensed last, at index i
    std::unique_ptr<TRasterLayer> CellLayer;        // the cells are painted here
    std::unique_ptr<TRasterLayer> AgentLayer;       // the agents, above it, white see-through

    TRandom Rng; // the generator of every Random and Randomize
    // Whether the setup makes the two layers. A world without them draws nothing (runs that
    // never look at pictures); its cells still take their gray levels and painted chemical.
    bool DrawsLayers = true;

    // Whether a world is built.
    bool HasWorld() const { return HasCells(); }

    // Tears the world down: step count, agents, layers, cells, grid. The generator stays.
    void ClearWorld();
    // Makes the cell layer, then the agent layer, each the panel's size (if the world draws).
    void CreateLayers();
};

} // namespace ambrevil
