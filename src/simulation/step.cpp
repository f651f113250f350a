#include "simulation/step.h"

#include "agents/angles.h"
#include "agents/sensing.h"
#include "simulation/raster_layer.h"
#include "world/round.h"

#include <algorithm>
#include <array>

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

namespace {

// Evaporates every cell, row by row and left to right (the order of evaporation and painting),
// and hands each cell whose chemical moved by 5 or more to Paint, in the same order. Painting
// never reads the chemical of another cell, so a block of cells is evaporated first and its
// repaints follow: the repaint test then becomes a branch-free append instead of a branch that
// a busy grid mispredicts.
template <typename TPaint> void EvaporateCells(TWorld& World, int64_t Amount, TPaint&& Paint) {
    constexpr std::size_t kBlock = 256;
    std::array<uint16_t, kBlock> repaint;
    TCell* const cells = World.Cells().data();
    const std::size_t total = World.Cells().size();
    const int64_t floor = Amount + kEvaporationMargin;
    for (std::size_t first = 0; first < total; first += kBlock) {
        const std::size_t size = std::min(kBlock, total - first);
        TCell* const block = cells + first;
        std::size_t count = 0;
        for (std::size_t i = 0; i < size; ++i) {
            TCell& cell = block[i];
            if (floor < cell.Chemical)
                cell.Chemical = static_cast<int32_t>(cell.Chemical - Amount);
            repaint[count] = static_cast<uint16_t>(i);
            count += cell.NeedsRedraw() ? 1 : 0;
        }
        for (std::size_t k = 0; k < count; ++k)
            Paint(block[repaint[k]]);
    }
}

// Agents are scattered over the grid, so the cells an agent sniffs are rarely in cache. Each
// agent's cell is known well before its turn, so its three rows of neighbours are requested this
// many agents ahead, while earlier agents are being worked on.
constexpr int32_t kPrefetchDistance = 12;

void PrefetchNeighbourhood(const TWorld& World, const TAgent& Agent) {
    int32_t left = Agent.CellX - 1;
    int32_t right = Agent.CellX + 1;
    int32_t up = Agent.CellY - 1;
    int32_t down = Agent.CellY + 1;
    World.WrapCell(left, up);
    World.WrapCell(right, down);
    for (const int32_t row : {up, Agent.CellY, down}) {
        __builtin_prefetch(&World.Cell(left, row));
        __builtin_prefetch(&World.Cell(right, row));
    }
}

} // namespace

void EvaporateAndRedraw(TWorld& World, long double EvaporationRate) {
    const int64_t amount = EvaporationAmount(EvaporationRate);
    TCanvas& cellLayer = *World.CellLayer;
    TCanvas& agentLayer = *World.AgentLayer;
    // Raster layers are written directly and discarding layers not at all; both give the cells
    // and layers the state that the canvas calls would have given them.
    if (cellLayer.DiscardsDrawing()) {
        // Nothing to paint, so the whole visit goes without branches on the chemical; a cell that
        // keeps its values is written to a scratch cell instead, so its line stays clean.
        TCell scratch;
        const int64_t floor = amount + kEvaporationMargin;
        for (TCell& cell : World.Cells()) {
            const int64_t before = cell.Chemical;
            const auto after = static_cast<int32_t>(floor < before ? before - amount : before);
            *(floor < before ? &cell.Chemical : &scratch.Chemical) = after;
            const int64_t moved = static_cast<int64_t>(cell.DrawnChemical) - after;
            const bool repaint = moved >= 5 || moved <= -5;
            const int64_t shown = after > kDisplayThreshold ? after : 0;
            const int64_t gray = std::clamp<int64_t>(255 - shown, 0, 255);
            TCell& target = repaint ? cell : scratch;
            target.DrawnChemical = after;
            target.GrayLevel = static_cast<uint8_t>(gray);
        }
    } else if (auto* raster = dynamic_cast<TRasterLayer*>(&cellLayer)) {
        TColor last = 0;
        bool painted = false;
        EvaporateCells(World, amount, [&](TCell& cell) {
            last = cell.TakePaint(kDisplayThreshold);
            painted = true;
            raster->FillBlock(cell.PositionX - cell.Size, cell.PositionY - cell.Size,
                              cell.PositionX + cell.Size, cell.PositionY + cell.Size,
                              raster->ToPixel(last));
        });
        if (painted) {
            raster->SetBrushColor(last);
            raster->SetPenColor(last);
        }
    } else {
        EvaporateCells(World, amount,
                       [&](TCell& cell) { cell.Draw(cellLayer, kDisplayThreshold); });
    }

    if (agentLayer.DiscardsDrawing() || World.Agents.empty())
        return;
    if (auto* raster = dynamic_cast<TRasterLayer*>(&agentLayer)) {
        // TAgent::Draw's pen and brush, converted once.
        const uint32_t outline = raster->ToPixel(clGray);
        const uint32_t fill = raster->ToPixel(clRed);
        for (const TAgent& agent : World.Agents) {
            raster->EllipseWith(agent.PosX - agent.Radius, agent.PosY - agent.Radius,
                                agent.PosX + agent.Radius, agent.PosY + agent.Radius, outline,
                                fill);
        }
        raster->SetPenWidth(1);
        raster->SetPenColor(clGray);
        raster->SetBrushColor(clRed);
    } else {
        for (const TAgent& agent : World.Agents)
            agent.Draw(agentLayer);
    }
}

TStepEvents MoveAgents(TWorld& World, const StepParameters& Parameters) {
    ClearVectorState();
    TStepEvents events;
    const int32_t mark = Parameters.MarkStrength;
    const int32_t count = static_cast<int32_t>(World.Agents.size());
    for (int32_t index = 0; index < count; ++index) {
        if (index + kPrefetchDistance < count)
            PrefetchNeighbourhood(World, World.Agents[index + kPrefetchDistance]);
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
