// SPDX-License-Identifier: MIT
#include "world/grid.h"

#include "base/round.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace ambrevil {

int32_t TGrid::CellDistance(int32_t Column, int32_t Row, int32_t OriginColumn, int32_t OriginRow) {
    // The subtraction and squares are done in 64 bits, since squares of large cell distances would
    // not fit 32. From 0, 0 to 3, 4 the sum is 9 + 16 = 25 and the distance 5.
    const int64_t dx = static_cast<int64_t>(Column) - OriginColumn;
    const int64_t dy = static_cast<int64_t>(Row) - OriginRow;
    return static_cast<int32_t>(RoundSquareRoot(dx * dx + dy * dy));
}

TGridShape TGridShape::For(int32_t CellSize, int32_t PanelWidth, int32_t PanelHeight) {
    TGridShape shape;
    shape.Size = CellSize;
    shape.Half = RoundQuotient(CellSize, 2);
    shape.Width = PanelWidth;
    shape.Height = PanelHeight;
    // The panel need not be a whole number of cells: 400 pixels at a cell size of 7 give 57
    // columns (399 pixels), while 600 give 86 (602 pixels), so the last column may reach past the
    // panel's edge.
    shape.Columns = RoundQuotient(PanelWidth, CellSize);
    shape.Rows = RoundQuotient(PanelHeight, CellSize);
    return shape;
}

TGrid::TGrid(const TGridShape& Shape)
    : GridShape(Shape), Count(Shape.CellCount()),
      // Every field starts at zero or false, as the memory comes.
      ChemicalStore(MakeBigArray<int32_t>(Count)), DrawnStore(MakeBigArray<int32_t>(Count)),
      GrayStore(MakeBigArray<uint8_t>(Count)), VisitStore(MakeBigArray<TCellVisit>(Count)),
      DistanceStore(MakeBigArray<TCellDistances>(Count)) {}

// Delegating to the shape's constructor sets Count and allocates the arrays before the copies
// below write into them.
TGrid::TGrid(const TGrid& Other) : TGrid(Other.GridShape) {
    std::copy_n(Other.ChemicalStore.get(), Count, ChemicalStore.get());
    std::copy_n(Other.DrawnStore.get(), Count, DrawnStore.get());
    std::copy_n(Other.GrayStore.get(), Count, GrayStore.get());
    std::copy_n(Other.VisitStore.get(), Count, VisitStore.get());
    std::copy_n(Other.DistanceStore.get(), Count, DistanceStore.get());
}

TGrid::TGrid(TGrid&& Other) noexcept {
    *this = std::move(Other);
}

TGrid::TGrid(const TGridShape& Shape, TGrid&& Cells) {
    const TGridShape& had = Cells.GridShape;
    // Compared before anything is moved, so a throw leaves Cells whole.
    if (Shape.CellSize() != had.CellSize() || Shape.ColCount() != had.ColCount() ||
        Shape.RowCount() != had.RowCount())
        throw std::invalid_argument("a grid of other cells");
    *this = std::move(Cells);
    // Only the panel's size can change here. Count and the arrays stay right because columns and
    // rows were found equal.
    GridShape = Shape;
}

TGrid& TGrid::operator=(TGrid&& Other) noexcept {
    // Shape and count are emptied together with the arrays, so Other reports no cells instead of a
    // size it no longer has storage for.
    GridShape = std::exchange(Other.GridShape, TGridShape());
    Count = std::exchange(Other.Count, 0);
    ChemicalStore = std::move(Other.ChemicalStore);
    DrawnStore = std::move(Other.DrawnStore);
    GrayStore = std::move(Other.GrayStore);
    VisitStore = std::move(Other.VisitStore);
    DistanceStore = std::move(Other.DistanceStore);
    return *this;
}

// One body for both views: Self is TGrid or const TGrid.
template <typename TView, typename TSelf> TView TGrid::MakeCell(TSelf& Self, std::size_t I) {
    const TGridShape& shape = Self.GridShape;
    const auto column = static_cast<int32_t>(I % static_cast<std::size_t>(shape.ColCount()));
    const auto row = static_cast<int32_t>(I / static_cast<std::size_t>(shape.ColCount()));
    return {Self.ChemicalStore[I],
            Self.DrawnStore[I],
            Self.GrayStore[I],
            Self.VisitStore[I].IsOrigin,
            Self.VisitStore[I].IsResource,
            Self.VisitStore[I].LastAgent,
            Self.VisitStore[I].State,
            column * shape.CellSize() + shape.HalfCell(),
            row * shape.CellSize() + shape.HalfCell(),
            shape.HalfCell(),
            0};
}

TCell TGrid::CellAt(std::size_t I) {
    return MakeCell<TCell>(*this, I);
}

TConstCell TGrid::CellAt(std::size_t I) const {
    return MakeCell<TConstCell>(*this, I);
}

} // namespace ambrevil
