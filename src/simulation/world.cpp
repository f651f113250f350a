#include "simulation/world.h"

namespace ambrevil {

void TWorld::ClearWorld() {
    StepCount = 0;
    Agents.clear();
    Agents.shrink_to_fit();
    Sensing.clear();
    Sensing.shrink_to_fit();
    CellLayer.reset();
    AgentLayer.reset();
    FreeCells();
    ReleaseGrid();
}

void TWorld::CreateLayers() {
    if (!DrawsLayers)
        return;
    CellLayer = std::make_unique<TRasterLayer>(PanelWidth, PanelHeight, false);
    AgentLayer = std::make_unique<TRasterLayer>(PanelWidth, PanelHeight, true);
}

} // namespace ambrevil
