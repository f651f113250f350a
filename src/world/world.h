// The world: its four values (cell size, half cell, columns, rows), the grid of cells, the agent
// list, the two drawing layers, the generator, the step count and the mouse-button flags. It
// lives from one SetupWorld to the next ClearWorld; the generator outlives both, so a new setup
// continues where the last world left it.
#pragma once

#include "agents/agent.h"
#include "world/canvas.h"
#include "world/cell.h"
#include "world/random.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ambrevil {

// A grid point: a column and a row.
struct TGridPoint {
    int32_t Column = 0;
    int32_t Row = 0;
    friend bool operator==(const TGridPoint&, const TGridPoint&) = default;
};

// Makes a drawing layer of the given pixel size; Transparent layers show what lies beneath
// wherever they are white.
using TLayerFactory =
    std::function<std::unique_ptr<TCanvas>(int32_t Width, int32_t Height, bool Transparent)>;

// The default factory: raster layers of 32-bit pixels.
std::unique_ptr<TCanvas> MakeRasterLayer(int32_t Width, int32_t Height, bool Transparent);

class TWorld {
public:
    int32_t CellSize = 0;         // cell pitch in pixels
    int32_t HalfCell = 0;         // Round(CellSize / 2)
    int32_t ColCount = 0;         // Round(PanelWidth / CellSize)
    int32_t RowCount = 0;         // Round(PanelHeight / CellSize)
    int32_t PanelWidth = 0;       // the drawing panel's width in pixels, as the setup found it
    int32_t PanelHeight = 0;      // and its height
    bool SetupMode = false;       // origins and resource block, taken at setup
    int32_t StepCount = 0;        // steps run since the setup
    bool LeftButtonDown = false;  // left button held after a press over the panel
    bool RightButtonDown = false; // right button held after a press over the panel

    std::array<TGridPoint, kOriginCount> Origins{}; // the ten drawn by the last setup
    std::vector<TAgent> Agents;                     // in creation order; index is the number
    std::unique_ptr<TCanvas> CellLayer;             // the cells are painted here
    std::unique_ptr<TCanvas> AgentLayer;            // the agents, above it, white see-through

    TRandom Rng;                                  // the generator of every Random and Randomize
    TLayerFactory LayerFactory = MakeRasterLayer; // how CreateLayers makes the layers

    // The cell at Column, Row, both on the grid.
    TCell& Cell(int32_t Column, int32_t Row) {
        return CellStore[static_cast<std::size_t>(Row) * ColCount + Column];
    }
    const TCell& Cell(int32_t Column, int32_t Row) const {
        return CellStore[static_cast<std::size_t>(Row) * ColCount + Column];
    }
    // The distances of the cell at Column, Row to the origins.
    TCellDistances& CellDistances(int32_t Column, int32_t Row) {
        return DistanceStore[static_cast<std::size_t>(Row) * ColCount + Column];
    }
    const TCellDistances& CellDistances(int32_t Column, int32_t Row) const {
        return DistanceStore[static_cast<std::size_t>(Row) * ColCount + Column];
    }
    // Every cell's distances, in the order of Cells().
    const std::vector<TCellDistances>& AllCellDistances() const { return DistanceStore; }
    // All cells, row by row, left to right within a row.
    std::vector<TCell>& Cells() { return CellStore; }
    const std::vector<TCell>& Cells() const { return CellStore; }
    // Whether a world is built.
    bool HasWorld() const { return !CellStore.empty(); }

    // Brings a column and a row at most one grid width or height off the grid back onto it,
    // one correction each, column first.
    void WrapCell(int32_t& Column, int32_t& Row) const {
        if (Column < 0)
            Column += ColCount;
        else if (Column > ColCount - 1)
            Column -= ColCount;
        if (Row < 0)
            Row += RowCount;
        else if (Row > RowCount - 1)
            Row -= RowCount;
    }

    // Rounded Euclidean distance on the flat grid, in cells (not the short way round the torus).
    static int32_t CellDistance(int32_t Column, int32_t Row, int32_t OriginColumn,
                                int32_t OriginRow);

    // Sets the grid to ColCount x RowCount empty cells.
    void AllocateGrid();
    // Constructs every cell with its geometry, row by row.
    void CreateCells();
    // Releases every cell; the grid keeps its shape.
    void FreeCells();
    // Tears the world down: step count, agents, layers, cells, grid. The generator stays.
    void ClearWorld();
    // Makes the cell layer, then the agent layer, each the panel's size.
    void CreateLayers();

private:
    std::vector<TCell> CellStore;
    std::vector<TCellDistances> DistanceStore;
};

} // namespace ambrevil
