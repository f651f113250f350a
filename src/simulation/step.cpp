#include "simulation/step.h"

#include "agents/sensing.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace ambrevil {

std::string CheckEvaporationRate(TExtended Rate) {
    if (Compare(Rate, TExtended()) < 0 || Compare(Rate, TExtended::FromInteger(1)) > 0)
        return "the evaporation rate must be from 0 to 1, got " + std::to_string(Rate.ToDouble());
    return {};
}

std::string CheckMoveValues(const StepParameters& Parameters) {
    const auto degrees = [](const char* Name, int32_t Value) -> std::string {
        if (Value < 0 || Value > 180)
            return std::string("the ") + Name + " must be from 0 to 180 degrees, got " +
                   std::to_string(Value);
        return {};
    };
    if (std::string why = degrees("angle threshold", Parameters.AngleThreshold); !why.empty())
        return why;
    if (std::string why = degrees("wiggle threshold", Parameters.WiggleThreshold); !why.empty())
        return why;
    if (Parameters.MarkStrength < 0)
        return "the mark strength must not be negative, got " +
               std::to_string(Parameters.MarkStrength);
    return {};
}

namespace {

void Require(const std::string& Why) {
    if (!Why.empty())
        throw std::invalid_argument(Why);
}

} // namespace

int32_t EvaporationAmount(TExtended Rate) {
    const int64_t amount = (Rate * TExtended::FromInteger(10)).RoundToInteger();
    return static_cast<int32_t>(std::clamp<int64_t>(amount, INT32_MIN, INT32_MAX));
}

TStepEvents DoStep(TWorld& World, const StepParameters& Parameters) {
    Require(CheckEvaporationRate(Parameters.EvaporationRate));
    Require(CheckMoveValues(Parameters));
    return *DoStep(
        World, [&] { return std::optional<TExtended>(Parameters.EvaporationRate); },
        [&] { return std::optional<StepParameters>(Parameters); });
}

void EvaporateAndDraw(TWorld& World, TExtended EvaporationRate) {
    ClearAgentLayer(World);
    EvaporateAndRedraw(World, EvaporationRate);
}

void ClearAgentLayer(TWorld& World) {
    if (!World.AgentLayer)
        return;
    TRasterLayer& layer = *World.AgentLayer;
    layer.SetBrushColor(clWhite);
    layer.SetPenColor(clWhite);
    layer.Rectangle(0, 0, World.PanelWidth, World.PanelHeight);
}

void SniffAround(TWorld& World, int32_t AgentIndex, int32_t AngleThreshold) {
    SniffAround(World, World.Agents[static_cast<std::size_t>(AgentIndex)], AngleThreshold);
}

namespace {

// Evaporates every cell, row by row and left to right, and paints each one whose chemical moved
// by 5 or more, in the same order, as TCell::Draw does. A world that keeps no pictures has only
// the cells' painting state to take: one pass without branches, which a busy grid would
// mispredict, where a cell that keeps its values writes them to a scratch cell instead, so its
// cache line stays clean. With pictures, painting never reads the chemical of another cell, so a
// block of cells is evaporated first and its repaints follow.
template <bool Paints> void EvaporateCells(TWorld& World, int64_t Amount, TRasterLayer* Canvas) {
    TCell* const cells = World.Cells().data();
    const std::size_t total = World.Cells().size();
    const int64_t floor = Amount + kEvaporationMargin;
    if constexpr (!Paints) {
        TCell scratch;
        for (std::size_t i = 0; i < total; ++i) {
            TCell& cell = cells[i];
            const int64_t before = cell.Chemical;
            const bool evaporates = floor < before;
            const auto after = static_cast<int32_t>(evaporates ? before - Amount : before);
            *(evaporates ? &cell.Chemical : &scratch.Chemical) = after;
            // TakePaint, written out so that the choice of cell stays a choice of address.
            TCell& painted = cell.MovedSincePainted(after) ? cell : scratch;
            painted.DrawnChemical = after;
            painted.GrayLevel = TCell::GrayFor(after, kDisplayThreshold);
        }
    } else {
        constexpr std::size_t kBlock = 256;
        std::array<uint16_t, kBlock> repaint;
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
                block[repaint[k]].Draw(Canvas, kDisplayThreshold);
        }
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
#if defined(__GNUC__)
    for (const int32_t row : {up, Agent.CellY, down}) {
        __builtin_prefetch(&World.Cell(left, row));
        __builtin_prefetch(&World.Cell(right, row));
    }
#endif
}

} // namespace

void EvaporateAndRedraw(TWorld& World, TExtended EvaporationRate) {
    Require(CheckEvaporationRate(EvaporationRate));
    const int64_t amount = EvaporationAmount(EvaporationRate);
    if (World.CellLayer)
        EvaporateCells<true>(World, amount, World.CellLayer.get());
    else
        EvaporateCells<false>(World, amount, nullptr);
    if (World.AgentLayer)
        for (const TAgent& agent : World.Agents)
            agent.Draw(*World.AgentLayer);
}

TStepEvents MoveAgents(TWorld& World, const StepParameters& Parameters) {
    Require(CheckMoveValues(Parameters));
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
