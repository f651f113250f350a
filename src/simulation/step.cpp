#include "simulation/step.h"

#include "agents/angles.h"
#include "agents/sensing.h"
#include "world/round.h"

#include <algorithm>

namespace ambrevil {

int32_t EvaporationAmount(long double Rate) {
    return Round(Rate * 10.0L);
}

TStepEvents DoStep(TWorld& World, const StepParameters& Parameters) {
    EvaporateAndDraw(World, Parameters.EvaporationRate);
    const TStepEvents events = MoveAgents(World, Parameters);
    ++World.StepCount;
    return events;
}

void EvaporateAndDraw(TWorld& World, long double EvaporationRate) {
    ClearAgentLayer(World);
    EvaporateAndRedraw(World, EvaporationRate);
}

void ClearAgentLayer(TWorld& World) {
    TCanvas& layer = *World.AgentLayer;
    layer.SetBrushColor(clWhite);
    layer.SetPenColor(clWhite);
    layer.Rectangle(0, 0, World.PanelWidth, World.PanelHeight);
}

void EvaporateAndRedraw(TWorld& World, long double EvaporationRate) {
    const int64_t amount = EvaporationAmount(EvaporationRate);
    TCanvas& cellLayer = *World.CellLayer;
    // The store is row by row, left to right, which is the order of evaporation and painting.
    for (TCell& cell : World.Cells()) {
        if (amount + kEvaporationMargin < cell.Chemical)
            cell.Chemical = static_cast<int32_t>(cell.Chemical - amount);
        if (cell.NeedsRedraw()) // Draw tests this too; testing here saves a call for most cells
            cell.Draw(cellLayer, kDisplayThreshold);
    }
    TCanvas& agentLayer = *World.AgentLayer;
    for (const TAgent& agent : World.Agents)
        agent.Draw(agentLayer);
}

TStepEvents MoveAgents(TWorld& World, const StepParameters& Parameters) {
    ClearVectorState();
    TStepEvents events;
    const int32_t mark = Parameters.MarkStrength;
    const int32_t count = static_cast<int32_t>(World.Agents.size());
    for (int32_t index = 0; index < count; ++index) {
        TAgent& agent = World.Agents[index];
        SniffAround(World, agent, Parameters.AngleThreshold);
        const bool wasSearching = agent.Searching;
        agent.ChangeHeading(World.Rng, Parameters.AngleThreshold, Parameters.WiggleThreshold,
                            Parameters.SniffMethod, kScentThreshold);
        if (!wasSearching && agent.Searching)
            ++events.ReturnedHome;

        int32_t column = agent.CellX + agent.StepX;
        int32_t row = agent.CellY + agent.StepY;
        World.WrapCell(column, row);

        if (!World.SetupMode || !agent.Searching) {
            // Saturates: a busy trail without evaporation would otherwise overflow.
            TCell& left = World.Cell(agent.CellX, agent.CellY);
            left.Chemical = static_cast<int32_t>(std::clamp<int64_t>(
                static_cast<int64_t>(left.Chemical) + mark, INT32_MIN, kChemicalMax));
        }

        agent.CellX = column;
        agent.CellY = row;
        agent.SetPosX(agent.CellX * World.CellSize + World.HalfCell);
        agent.SetPosY(agent.CellY * World.CellSize + World.HalfCell);

        TCell& entered = World.Cell(column, row);
        entered.SetState(agent.KnowsCenter);
        entered.LastAgent = index;
        if (entered.IsResource) {
            if (agent.Searching)
                ++events.FoundResource;
            agent.Searching = false;
        }
    }
    return events;
}

} // namespace ambrevil
