// The grid: the four world values that give it its shape (cell size, half cell, columns, rows),
// one cell per column and row, stored row by row, with each cell's distances to the origins
// beside it; the wrap rule that every neighbour and move goes through, and the distance the setup
// relates cells to origins by. Column 0 is the left edge, row 0 the top; both grow as pixel x and
// y do, and the last column (row) neighbours the first.
#pragma once

#include "world/cell.h"

#include <cstdint>
#include <vector>

namespace ambrevil {

// A grid point: a column and a row.
struct TGridPoint {
    int32_t Column = 0;
    int32_t Row = 0;
    friend bool operator==(const TGridPoint&, const TGridPoint&) = default;
};

class TGrid {
public:
    int32_t CellSize = 0;    // cell pitch in pixels
    int32_t HalfCell = 0;    // Round(CellSize / 2)
    int32_t ColCount = 0;    // Round(PanelWidth / CellSize)
    int32_t RowCount = 0;    // Round(PanelHeight / CellSize)
    int32_t PanelWidth = 0;  // the drawing panel's width in pixels, as the setup found it
    int32_t PanelHeight = 0; // and its height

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
    // Whether the grid has cells.
    bool HasCells() const { return !CellStore.empty(); }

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
    // Sets the grid to 0 x 0, releasing its storage.
    void ReleaseGrid();

private:
    std::vector<TCell> CellStore;
    std::vector<TCellDistances> DistanceStore;
};

} // namespace ambrevil
