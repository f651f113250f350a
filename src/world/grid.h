// SPDX-License-Identifier: MIT
// The grid: the four world values that give it its shape (cell size, half cell, columns, rows),
// one cell per column and row, the wrap rule that every neighbour and move goes through, and the
// distance the setup relates cells to origins by. Column 0 is the left edge, row 0 the top; both
// grow as pixel x and y do, and the last column (row) neighbours the first.
//
// The cells' fields are kept in arrays in row order (index = row x ColCount + column), grouped by
// how a step reads them: the chemical alone, which sensing, marking and evaporation read and
// write; the painted chemical and the gray level, which evaporation paints by; what a move reads
// and writes of the cell it enters (the last agent, its state, the resource flag) together with
// the origin flag, one TCellVisit a cell; and, apart, the distances, which no step reads.
// The pixel geometry follows from the world values and is not stored. Cell() gives a view of one
// cell's fields. The shape is fixed when a grid is made: a grid of another shape is a new grid.
#pragma once

#include "base/big_memory.h"
#include "world/cell.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ambrevil {

// A grid point: a column and a row.
struct TGridPoint {
    int32_t Column = 0;
    int32_t Row = 0;
    friend bool operator==(const TGridPoint&, const TGridPoint&) = default;
};

// Every cell of a grid, row by row, as views: for (TCell cell : Grid.AllCells()) ...
template <typename TOwner, typename TView> class TCellRange {
public:
    class TIterator {
    public:
        TIterator(TOwner* AOwner, std::size_t AIndex) : Owner(AOwner), Index(AIndex) {}
        TView operator*() const { return Owner->CellAt(Index); }
        TIterator& operator++() {
            ++Index;
            return *this;
        }
        friend bool operator==(const TIterator& A, const TIterator& B) {
            return A.Index == B.Index;
        }

    private:
        TOwner* Owner;
        std::size_t Index;
    };
    explicit TCellRange(TOwner& AOwner) : Owner(&AOwner) {}
    TIterator begin() const { return {Owner, 0}; }
    TIterator end() const { return {Owner, Owner->CellCount()}; }

private:
    TOwner* Owner;
};

// The shape of a grid: the four world values and the panel they were taken from. Only
// TGridShape::For makes one, so the values always follow from one another.
class TGridShape {
public:
    // No cells: a grid not built yet.
    TGridShape() = default;
    // The shape for a panel of PanelWidth x PanelHeight pixels at CellSize (at least 1): half
    // the cell, and the columns and rows the panel holds, each rounded.
    static TGridShape For(int32_t CellSize, int32_t PanelWidth, int32_t PanelHeight);

    int32_t CellSize() const { return Size; }      // cell pitch in pixels
    int32_t HalfCell() const { return Half; }      // Round(CellSize / 2)
    int32_t ColCount() const { return Columns; }   // Round(PanelWidth / CellSize)
    int32_t RowCount() const { return Rows; }      // Round(PanelHeight / CellSize)
    int32_t PanelWidth() const { return Width; }   // the drawing panel's width in pixels
    int32_t PanelHeight() const { return Height; } // and its height
    // ColCount x RowCount.
    std::size_t CellCount() const {
        return static_cast<std::size_t>(Columns) * static_cast<std::size_t>(Rows);
    }
    friend bool operator==(const TGridShape&, const TGridShape&) = default;

private:
    int32_t Size = 0;
    int32_t Half = 0;
    int32_t Columns = 0;
    int32_t Rows = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// The cells of one shape. The shape is fixed when the grid is made, together with arrays of
// exactly its cells, so the two cannot disagree; a grid of another shape is a new grid.
class TGrid {
public:
    // A grid of no cells.
    TGrid() = default;
    // A grid of Shape's cells, every field zero or false.
    explicit TGrid(const TGridShape& Shape);
    // A moved-from grid has no cells.
    TGrid(TGrid&& Other) noexcept;
    // A grid of Shape that takes over the cells of Cells, whose shape differs from it only in
    // the panel (a state file may give the panel's size after the cells). Throws
    // std::invalid_argument, and takes nothing, when the cell size, columns or rows differ.
    TGrid(const TGridShape& Shape, TGrid&& Cells);

    const TGridShape& Shape() const { return GridShape; }
    int32_t CellSize() const { return GridShape.CellSize(); }
    int32_t HalfCell() const { return GridShape.HalfCell(); }
    int32_t ColCount() const { return GridShape.ColCount(); }
    int32_t RowCount() const { return GridShape.RowCount(); }
    int32_t PanelWidth() const { return GridShape.PanelWidth(); }
    int32_t PanelHeight() const { return GridShape.PanelHeight(); }

    // Cells in the grid: ColCount x RowCount.
    std::size_t CellCount() const { return Count; }
    // Whether the grid has cells.
    bool HasCells() const { return Count != 0; }
    // The index of the cell at Column, Row in the arrays below.
    std::size_t Index(int32_t Column, int32_t Row) const {
        return IndexIn(ColCount(), Column, Row);
    }
    // The same for a grid of Columns columns (loops keep the world's values in locals).
    static std::size_t IndexIn(int32_t Columns, int32_t Column, int32_t Row) {
        return static_cast<std::size_t>(Row) * static_cast<std::size_t>(Columns) +
               static_cast<std::size_t>(Column);
    }

    // The cell at Column, Row, both on the grid.
    TCell Cell(int32_t Column, int32_t Row) { return CellAt(Index(Column, Row)); }
    TConstCell Cell(int32_t Column, int32_t Row) const { return CellAt(Index(Column, Row)); }
    // The cell at Index (row order).
    TCell CellAt(std::size_t Index);
    TConstCell CellAt(std::size_t Index) const;

    // Every cell, row by row.
    TCellRange<TGrid, TCell> AllCells() { return TCellRange<TGrid, TCell>(*this); }
    TCellRange<const TGrid, TConstCell> AllCells() const {
        return TCellRange<const TGrid, TConstCell>(*this);
    }

    // The distances of the cell at Column, Row to the origins.
    TCellDistances& CellDistances(int32_t Column, int32_t Row) {
        return DistanceStore[Index(Column, Row)];
    }
    const TCellDistances& CellDistances(int32_t Column, int32_t Row) const {
        return DistanceStore[Index(Column, Row)];
    }

    // Every cell's field as an array of CellCount() values, in row order.
    int32_t* Chemical() { return ChemicalStore.get(); }
    const int32_t* Chemical() const { return ChemicalStore.get(); }
    int32_t* DrawnChemical() { return DrawnStore.get(); }
    const int32_t* DrawnChemical() const { return DrawnStore.get(); }
    uint8_t* GrayLevel() { return GrayStore.get(); }
    const uint8_t* GrayLevel() const { return GrayStore.get(); }
    TCellVisit* Visits() { return VisitStore.get(); }
    const TCellVisit* Visits() const { return VisitStore.get(); }
    TCellDistances* Distances() { return DistanceStore.get(); }
    const TCellDistances* Distances() const { return DistanceStore.get(); }

    // Brings a column and a row at most one grid width or height off the grid back onto it,
    // one correction each.
    void WrapCell(int32_t& Column, int32_t& Row) const {
        Column = Wrapped(Column, ColCount());
        Row = Wrapped(Row, RowCount());
    }
    // Value, at most Count off 0 .. Count - 1, brought back onto it with one correction.
    static int32_t Wrapped(int32_t Value, int32_t Count) {
        return Value + (Value < 0 ? Count : Value > Count - 1 ? -Count : 0);
    }

    // Rounded Euclidean distance on the flat grid, in cells (not the short way round the torus),
    // between two points of a grid.
    static int32_t CellDistance(int32_t Column, int32_t Row, int32_t OriginColumn,
                                int32_t OriginRow);

    // Bytes the grid holds per cell, for estimates before building a world.
    static constexpr std::size_t kBytesPerCell =
        4 + 4 + 1 + sizeof(TCellVisit) + sizeof(TCellDistances);

private:
    // Only the world that owns a grid replaces it, with its agents and layers.
    friend class TWorld;
    TGrid& operator=(TGrid&& Other) noexcept;
    // A grid of the same shape and cells, for a world's clone.
    TGrid(const TGrid& Other);

    template <typename TView, typename TSelf> static TView MakeCell(TSelf& Self, std::size_t I);

    TGridShape GridShape;
    std::size_t Count = 0;
    TBigArray<int32_t> ChemicalStore;
    TBigArray<int32_t> DrawnStore;
    TBigArray<uint8_t> GrayStore;
    TBigArray<TCellVisit> VisitStore;
    TBigArray<TCellDistances> DistanceStore;
};

// A grid's chemical by rows, as an agent's sensing reads its neighbours: Centre for a cell whose
// neighbour rows lie beside its own in the array (Inner), Row for any row otherwise. A step on
// several threads reads its neighbours' edge rows from copies of its own through the same calls.
class TGridRows {
public:
    TGridRows(const int32_t* Chemical, int32_t Columns, int32_t Rows)
        : Cells(Chemical), ColumnCount(Columns), Count(Rows) {}
    int32_t Columns() const { return ColumnCount; }
    int32_t RowCount() const { return Count; }
    // Whether the rows above and below Row lie beside it in the array, unwrapped.
    bool Inner(int32_t Row) const {
        return static_cast<uint32_t>(Row - 1) < static_cast<uint32_t>(Count - 2);
    }
    // The cell at Column, Row of an Inner row, its neighbours at the usual distances from it.
    const int32_t* Centre(int32_t Column, int32_t Row) const {
        return Cells + TGrid::IndexIn(ColumnCount, Column, Row);
    }
    // Row Row (on the grid) from its first column.
    const int32_t* Row(int32_t Row) const { return Cells + TGrid::IndexIn(ColumnCount, 0, Row); }

private:
    const int32_t* Cells;
    int32_t ColumnCount;
    int32_t Count;
};

} // namespace ambrevil
