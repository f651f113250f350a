#include "simulation/setup.h"

#include "base/round.h"

#include <stdexcept>

namespace ambrevil {

int32_t SniffMethodAfterSetup(bool SetupMode) {
    return SetupMode ? kHillClimbing : kRouletteWheel;
}

std::string CheckSetupValues(const SetupValues& Values) {
    if (Values.CellSize < 1)
        return "the cell size must be at least 1";
    if (Values.NumberOfAgents < 0)
        return "the number of agents must not be negative";
    if (Values.PanelWidth > kMaxPanelPixels || Values.PanelHeight > kMaxPanelPixels)
        return "the drawing panel must be at most " + std::to_string(kMaxPanelPixels) +
               " pixels wide and high";
    TGrid grid;
    grid.SetShape(Values.CellSize, Values.PanelWidth, Values.PanelHeight);
    const int32_t least = Values.SetupMode ? 5 : 1;
    if (grid.ColCount < least || grid.RowCount < least)
        return "the grid of " + std::to_string(grid.ColCount) + " x " +
               std::to_string(grid.RowCount) + " cells is smaller than " + std::to_string(least) +
               " x " + std::to_string(least);
    return {};
}

void SetupWorld(TWorld& World, const SetupValues& Values) {
    if (const std::string why = CheckSetupValues(Values); !why.empty())
        throw std::invalid_argument(why);
    World.SetShape(Values.CellSize, Values.PanelWidth, Values.PanelHeight);
    World.SetupMode = Values.SetupMode;

    for (TGridPoint& origin : World.Origins) {
        origin.Column = World.Rng.Random(World.ColCount);
        origin.Row = World.Rng.Random(World.RowCount);
    }
    const auto origins = World.Origins;

    World.Agents.clear();
    World.Sensing.clear();
    World.AllocateGrid();
    World.CreateLayers();
    World.CreateCells();
    InitCells(World, origins);
    if (World.SetupMode)
        PlaceResources(World);
    CreateAgents(World, Values.NumberOfAgents);
    PlaceAgents(World, origins, Values.KnowsCenter);

    World.StepCount = 0;
}

void InitCells(TWorld& World, const std::array<TGridPoint, kOriginCount>& Origins) {
    World.Rng.Randomize();
    if (World.SetupMode)
        InitCellsWithOrigins(World, Origins);
    else
        InitCellsPlain(World);
}

namespace {

void SetStartingValues(TCell Cell, TCellDistances& Distances) {
    Cell.GrayLevel = 255;
    Cell.Chemical = 1;
    Cell.DrawnChemical = 100;
    Cell.IsOrigin = false;
    Cell.IsResource = false;
    Distances.MinDistance = 10000;
    Distances.NearestOrigin = 0;
}

} // namespace

void InitCellsWithOrigins(TWorld& World, const std::array<TGridPoint, kOriginCount>& Origins) {
    for (int32_t j = 0; j < World.RowCount; ++j) {
        for (int32_t i = 0; i < World.ColCount; ++i) {
            TCell cell = World.Cell(i, j);
            TCellDistances& distances = World.CellDistances(i, j);
            SetStartingValues(cell, distances);
            for (int32_t k = 0; k < kOriginCount; ++k) {
                const int32_t d = TWorld::CellDistance(i, j, Origins[k].Column, Origins[k].Row);
                distances.Distances[k] = static_cast<uint16_t>(d);
                if (d < distances.MinDistance) {
                    distances.MinDistance = static_cast<uint16_t>(d);
                    distances.NearestOrigin = static_cast<uint8_t>(k);
                    cell.Chemical = 10;
                }
            }
            cell.Draw(World.CellLayer.get(), 0);
        }
    }
    for (const TGridPoint& origin : Origins)
        World.Cell(origin.Column, origin.Row).IsOrigin = true;
}

void InitCellsPlain(TWorld& World) {
    World.Rng.Randomize();
    for (int32_t j = 0; j < World.RowCount; ++j) {
        for (int32_t i = 0; i < World.ColCount; ++i) {
            TCell cell = World.Cell(i, j);
            SetStartingValues(cell, World.CellDistances(i, j));
            cell.Draw(World.CellLayer.get(), 0);
        }
    }
}

void PlaceResources(TWorld& World) {
    const int32_t ci = RoundQuotient(World.ColCount, 2);
    const int32_t rj = RoundQuotient(World.RowCount, 2);
    for (int32_t dy = -2; dy <= 2; ++dy) {
        for (int32_t dx = -2; dx <= 2; ++dx) {
            TCell cell = World.Cell(ci + dx, rj + dy);
            cell.IsResource = true;
            cell.Chemical = 10;
        }
    }
}

void CreateAgents(TWorld& World, int32_t NumberOfAgents) {
    if (NumberOfAgents > 0) {
        World.Agents.assign(static_cast<std::size_t>(NumberOfAgents), TAgent{});
        World.Sensing.assign(static_cast<std::size_t>(NumberOfAgents), TAgentSensing{});
    }
}

void PlaceAgents(TWorld& World, const std::array<TGridPoint, kOriginCount>& Origins,
                 bool KnowsCenter) {
    World.Rng.Randomize();
    const int32_t knows = KnowsCenter ? 1 : 0;
    const int32_t centerX = RoundQuotient(World.ColCount, 2);
    const int32_t centerY = RoundQuotient(World.RowCount, 2);
    for (std::size_t index = 0; index < World.Agents.size(); ++index) {
        TAgent& agent = World.Agents[index];
        const TGridPoint& home = Origins[index % kOriginCount];
        agent.HomeX = home.Column;
        agent.HomeY = home.Row;
        if (World.SetupMode) {
            agent.CellX = agent.HomeX;
            agent.CellY = agent.HomeY;
            agent.KnowsCenter = static_cast<int8_t>(knows);
        } else {
            agent.CellX = World.Rng.Random(World.ColCount);
            agent.CellY = World.Rng.Random(World.RowCount);
        }
        agent.SetPosX(agent.CellX * World.CellSize + World.HalfCell);
        agent.SetPosY(agent.CellY * World.CellSize + World.HalfCell);
        agent.SetRadius(2);
        agent.Searching = true;
        agent.SetHeading(World.Rng.Random(360));
        agent.CenterX = centerX;
        agent.CenterY = centerY;
        if (World.AgentLayer)
            agent.Draw(*World.AgentLayer);
    }
}

} // namespace ambrevil
