// SPDX-License-Identifier: MIT
#include "simulation/setup.h"

#include "base/round.h"

#include <stdexcept>

namespace ambrevil {

// Turns setup values into a complete world in a fixed order: the values are checked, origins
// drawn, the structure built, then cells, resources and agents filled in. Setup mode gives the
// cells their distances to the origins and starts agents at home; plain mode leaves the cells
// uniform and scatters the agents. Resources must follow the cells, whose starting values clear
// the resource flag. The steps share the world's generator, so the order of its draws decides
// where things land.
int32_t SniffMethodAfterSetup(bool SetupMode) {
    return SetupMode ? kHillClimbing : kRouletteWheel;
}

// The shape is worked out only once the cell size and the panel's upper limits hold, and the first
// failure met is the one reported.
std::string CheckSetupValues(const TSetupValues& Values) {
    if (Values.CellSize < kMinCellSize)
        return "the cell size must be at least " + std::to_string(kMinCellSize);
    if (Values.NumberOfAgents < 0)
        return "the number of agents must not be negative";
    if (Values.PanelWidth > kMaxPanelPixels || Values.PanelHeight > kMaxPanelPixels)
        return "the drawing panel must be at most " + std::to_string(kMaxPanelPixels) +
               " pixels wide and high";
    const TGridShape shape =
        TGridShape::For(Values.CellSize, Values.PanelWidth, Values.PanelHeight);
    // The resource block is five cells each way; plain mode needs just one column and row for the
    // random places to fall in.
    const int32_t least = Values.SetupMode ? 5 : 1;
    if (shape.ColCount() < least || shape.RowCount() < least)
        return "the grid of " + std::to_string(shape.ColCount()) + " x " +
               std::to_string(shape.RowCount()) + " cells is smaller than " +
               std::to_string(least) + " x " + std::to_string(least);
    return {};
}

void SetupWorld(TWorld& World, const TSetupValues& Values) {
    if (const std::string why = CheckSetupValues(Values); !why.empty())
        throw std::invalid_argument(why);
    const TGridShape shape =
        TGridShape::For(Values.CellSize, Values.PanelWidth, Values.PanelHeight);
    World.SetupMode = Values.SetupMode;

    // Each origin is drawn on its own, so two may share a cell.
    for (TGridPoint& origin : World.Origins) {
        origin.Column = World.Rng.Random(shape.ColCount());
        origin.Row = World.Rng.Random(shape.RowCount());
    }
    // A copy, so the steps after Build use these points whatever Build does to the world's own.
    const auto origins = World.Origins;

    World.Build(shape, Values.NumberOfAgents, Values.DrawsLayers);
    InitCells(World, origins);
    if (World.SetupMode)
        PlaceResources(World);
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

// The cell comes by value yet its assignments reach the grid, as it is a view; the distances are a
// plain struct and need the reference.
void SetStartingValues(TCell Cell, TCellDistances& Distances) {
    Cell.GrayLevel = 255;
    Cell.Chemical = 1;
    // Far enough from the starting chemical, 1 or 10, that the first Draw sees a change of at
    // least 5 and paints the cell.
    Cell.DrawnChemical = 100;
    Cell.IsOrigin = false;
    Cell.IsResource = false;
    Distances.MinDistance = 10000;
    Distances.NearestOrigin = 0;
}

} // namespace

namespace {

// TGrid::CellDistance from one origin along a row, cell by cell: the squared distance changes by
// a known step, and the rounded root, the d with d^2 - d < s <= d^2 + d, moves by little, so a
// cell costs a few additions instead of a square root (a setup of the largest grid computes forty
// million distances).
class TRowDistance {
public:
    TRowDistance() = default;
    // Starts at column 0, where the offset is minus the origin's column. Squared reads Across, so
    // Across must stay declared before it.
    TRowDistance(int32_t Row, const TGridPoint& Origin)
        : Across(-static_cast<int64_t>(Origin.Column)),
          Squared(Across * Across + (static_cast<int64_t>(Row) - Origin.Row) *
                                        (static_cast<int64_t>(Row) - Origin.Row)),
          Distance(TGrid::CellDistance(0, Row, Origin.Column, Origin.Row)) {}

    // The distance of the current cell; moves on to the next column.
    int32_t Next() {
        const auto here = static_cast<int32_t>(Distance);
        // (a + 1)^2 is a^2 + 2a + 1. From an origin 3 columns right and 4 rows away, 25 becomes 25
        // - 6 + 1 = 20, and the root falls from 5 to 4 because 20 <= 5 * 5 - 5.
        Squared += 2 * Across + 1;
        ++Across;
        while (Squared > Distance * Distance + Distance)
            ++Distance;
        // At the origin itself both sides are 0, so without the test for a positive distance the
        // root would drop below zero.
        while (Distance > 0 && Squared <= Distance * Distance - Distance)
            --Distance;
        return here;
    }

private:
    int64_t Across = 0;   // column less the origin's
    int64_t Squared = 0;  // the squared distance
    int64_t Distance = 0; // its rounded root
};

} // namespace

void InitCellsWithOrigins(TWorld& World, const std::array<TGridPoint, kOriginCount>& Origins) {
    TGrid& grid = World.Grid();
    for (int32_t j = 0; j < grid.RowCount(); ++j) {
        // Made afresh for each row, as each one runs from column 0 to the end and cannot go back.
        std::array<TRowDistance, kOriginCount> along;
        for (std::size_t k = 0; k < along.size(); ++k)
            along[k] = TRowDistance(j, Origins[k]);
        for (int32_t i = 0; i < grid.ColCount(); ++i) {
            TCell cell = grid.Cell(i, j);
            TCellDistances& distances = grid.CellDistances(i, j);
            SetStartingValues(cell, distances);
            for (int32_t k = 0; k < kOriginCount; ++k) {
                // Must run exactly once per origin and column, since each call also moves that
                // origin's distance on.
                const int32_t d = along[static_cast<std::size_t>(k)].Next();
                distances.Distances[k] = static_cast<uint16_t>(d);
                // Strictly less, so of equally near origins the lowest index is kept. A distance
                // of 10000 or more never counts as nearest.
                if (d < distances.MinDistance) {
                    distances.MinDistance = static_cast<uint16_t>(d);
                    distances.NearestOrigin = static_cast<uint8_t>(k);
                    cell.Chemical = 10;
                }
            }
            cell.Draw(World.CellLayer(), 0);
        }
    }
    // Marked after the loop, because the starting values clear the flag.
    for (const TGridPoint& origin : Origins)
        grid.Cell(origin.Column, origin.Row).IsOrigin = true;
}

void InitCellsPlain(TWorld& World) {
    World.Rng.Randomize();
    TGrid& grid = World.Grid();
    for (int32_t j = 0; j < grid.RowCount(); ++j) {
        for (int32_t i = 0; i < grid.ColCount(); ++i) {
            TCell cell = grid.Cell(i, j);
            SetStartingValues(cell, grid.CellDistances(i, j));
            cell.Draw(World.CellLayer(), 0);
        }
    }
}

// Needs a grid of at least 5 x 5. With 10 columns the centre is 5 and the block covers columns 3
// to 7.
void PlaceResources(TWorld& World) {
    TGrid& grid = World.Grid();
    const int32_t ci = RoundQuotient(grid.ColCount(), 2);
    const int32_t rj = RoundQuotient(grid.RowCount(), 2);
    for (int32_t dy = -2; dy <= 2; ++dy) {
        for (int32_t dx = -2; dx <= 2; ++dx) {
            TCell cell = grid.Cell(ci + dx, rj + dy);
            cell.IsResource = true;
            cell.Chemical = 10;
        }
    }
}

void PlaceAgents(TWorld& World, const std::array<TGridPoint, kOriginCount>& Origins,
                 bool KnowsCenter) {
    World.Rng.Randomize();
    const int32_t knows = KnowsCenter ? 1 : 0;
    const TGrid& grid = World.Grid();
    // Rounded as in PlaceResources, so the centre agents are given is the middle of the resource
    // block.
    const int32_t centerX = RoundQuotient(grid.ColCount(), 2);
    const int32_t centerY = RoundQuotient(grid.RowCount(), 2);
    const std::span<TAgent> agents = World.Agents();
    for (std::size_t index = 0; index < agents.size(); ++index) {
        TAgent& agent = agents[index];
        // Homes are dealt out in turn, so agent 0 and agent kOriginCount share the first origin
        // and the groups differ by at most one agent.
        const TGridPoint& home = Origins[index % kOriginCount];
        agent.HomeX = home.Column;
        agent.HomeY = home.Row;
        if (World.SetupMode) {
            agent.CellX = agent.HomeX;
            agent.CellY = agent.HomeY;
            agent.KnowsCenter = static_cast<int8_t>(knows);
        } else {
            // Column, row, then the heading below: another order would give the agents different
            // places from the same seed.
            agent.CellX = World.Rng.Random(grid.ColCount());
            agent.CellY = World.Rng.Random(grid.RowCount());
        }
        agent.SetPosX(agent.CellX * grid.CellSize() + grid.HalfCell());
        agent.SetPosY(agent.CellY * grid.CellSize() + grid.HalfCell());
        agent.SetRadius(2);
        agent.Searching = true;
        agent.SetHeading(World.Rng.Random(360));
        agent.CenterX = centerX;
        agent.CenterY = centerY;
        // Null when the world has no agent layer; the agents are then placed without being drawn.
        if (TRasterLayer* layer = World.AgentLayer())
            agent.Draw(*layer);
    }
}

} // namespace ambrevil
