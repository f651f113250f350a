// SPDX-License-Identifier: MIT
#include "simulation/world.h"

#include <stdexcept>

namespace ambrevil {

// The flag alone decides, since stale records keep their place and number in the list and cannot
// be told from current ones by looking at them.
std::span<const TAgentSensing> TWorld::Sensing() const {
    if (!SensingKept)
        throw std::logic_error("the last step did not keep what the agents sensed; a step before "
                               "an observation must keep it (ESensing::Keep)");
    return SensingList;
}

void TWorld::RequireAgentsCurrent() const {
    if (AgentsHeld)
        throw std::logic_error("the agents are held by a step on several threads; a step before "
                               "an observation must keep what they sensed (ESensing::Keep)");
}

// Leaves AgentsHeld at its default false, which is right only because Clone, the one caller, has
// already refused a world whose agents are held. SensingKept is copied, so a clone of stale
// records refuses to show them too. The layers sit in unique pointers and need a deep copy, null
// staying null.
TWorld::TWorld(const TWorld& Other)
    : SetupMode(Other.SetupMode), StepCount(Other.StepCount), Origins(Other.Origins),
      Rng(Other.Rng), Cells(Other.Cells), AgentList(Other.AgentList),
      SensingList(Other.SensingList), SensingKept(Other.SensingKept),
      CellLayerStore(Other.CellLayerStore ? std::make_unique<TRasterLayer>(*Other.CellLayerStore)
                                          : nullptr),
      AgentLayerStore(Other.AgentLayerStore ? std::make_unique<TRasterLayer>(*Other.AgentLayerStore)
                                            : nullptr) {}

void TWorld::ClearWorld() {
    StepCount = 0;
    AgentList = {};
    SensingList = {};
    // With no agents left, the empty list is a complete set of records, so it counts as current.
    SensingKept = true;
    AgentsHeld = false;
    CellLayerStore.reset();
    AgentLayerStore.reset();
    Cells = TGrid();
}

void TWorld::Build(const TGridShape& Shape, int32_t AgentCount, bool DrawsLayers) {
    // A negative count becomes 0: -3 cast straight to size_t would ask for an enormous list.
    const auto count = static_cast<std::size_t>(std::max(AgentCount, 0));
    std::unique_ptr<TRasterLayer> cellLayer;
    std::unique_ptr<TRasterLayer> agentLayer;
    if (DrawsLayers) {
        cellLayer = std::make_unique<TRasterLayer>(Shape.PanelWidth(), Shape.PanelHeight(), false);
        agentLayer = std::make_unique<TRasterLayer>(Shape.PanelWidth(), Shape.PanelHeight(), true);
    }
    // The new parts are all made before Adopt replaces anything, so a failed allocation here
    // leaves the old world whole, at the price of holding both for a moment.
    Adopt(TGrid(Shape), TAgentList(count), TSensingList(count), std::move(cellLayer),
          std::move(agentLayer));
}

void TWorld::Adopt(TGrid&& Grid, TAgentList&& Agents, TSensingList&& Sensing,
                   std::unique_ptr<TRasterLayer> CellLayer,
                   std::unique_ptr<TRasterLayer> AgentLayer) {
    // The checks come before the first assignment, so a throw leaves the world as it was.
    if (Sensing.size() != Agents.size())
        throw std::invalid_argument("a world needs one sensing record per agent");
    if ((CellLayer == nullptr) != (AgentLayer == nullptr))
        throw std::invalid_argument("a world draws on both layers or on neither");
    for (const TRasterLayer* layer : {CellLayer.get(), AgentLayer.get()})
        if (layer != nullptr &&
            (layer->Width() != Grid.PanelWidth() || layer->Height() != Grid.PanelHeight()))
            throw std::invalid_argument("a world's layers are the size of its panel");
    Cells = std::move(Grid);
    AgentList = std::move(Agents);
    SensingList = std::move(Sensing);
    // Both flags described the old lists; a leftover AgentsHeld would make Agents() throw on the
    // new world.
    SensingKept = true;
    AgentsHeld = false;
    CellLayerStore = std::move(CellLayer);
    AgentLayerStore = std::move(AgentLayer);
}

} // namespace ambrevil
