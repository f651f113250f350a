#include "world/grid.h"

#include "base/round.h"

#include <algorithm>

namespace ambrevil {

int32_t TGrid::CellDistance(int32_t Column, int32_t Row, int32_t OriginColumn, int32_t OriginRow) {
    const int64_t dx = static_cast<int64_t>(Column) - OriginColumn;
    const int64_t dy = static_cast<int64_t>(Row) - OriginRow;
    return static_cast<int32_t>(RoundSquareRoot(dx * dx + dy * dy));
}

void TGrid::SetShape(int32_t ACellSize, int32_t APanelWidth, int32_t APanelHeight) {
    CellSize = ACellSize;
    HalfCell = RoundQuotient(ACellSize, 2);
    PanelWidth = APanelWidth;
    PanelHeight = APanelHeight;
    ColCount = RoundQuotient(APanelWidth, ACellSize);
    RowCount = RoundQuotient(APanelHeight, ACellSize);
}

// One body for both views: Self is TGrid or const TGrid.
template <typename TView, typename TSelf> TView TGrid::MakeCell(TSelf& Self, std::size_t I) {
    const auto column = static_cast<int32_t>(I % static_cast<std::size_t>(Self.ColCount));
    const auto row = static_cast<int32_t>(I / static_cast<std::size_t>(Self.ColCount));
    return {Self.ChemicalStore[I],
            Self.DrawnStore[I],
            Self.GrayStore[I],
            Self.OriginStore[I],
            Self.ResourceStore[I],
            Self.LastAgentStore[I],
            Self.StateStore[I],
            column * Self.CellSize + Self.HalfCell,
            row * Self.CellSize + Self.HalfCell,
            Self.HalfCell,
            0};
}

TCell TGrid::CellAt(std::size_t I) {
    return MakeCell<TCell>(*this, I);
}

TConstCell TGrid::CellAt(std::size_t I) const {
    return MakeCell<TConstCell>(*this, I);
}

void TGrid::AllocateGrid() {
    Count = static_cast<std::size_t>(ColCount) * static_cast<std::size_t>(RowCount);
    // make_unique of an array value-initialises it: every field starts at zero or false.
    ChemicalStore = std::make_unique<int32_t[]>(Count);
    DrawnStore = std::make_unique<int32_t[]>(Count);
    GrayStore = std::make_unique<uint8_t[]>(Count);
    OriginStore = std::make_unique<bool[]>(Count);
    ResourceStore = std::make_unique<bool[]>(Count);
    LastAgentStore = std::make_unique<int32_t[]>(Count);
    StateStore = std::make_unique<int8_t[]>(Count);
    DistanceStore = std::make_unique<TCellDistances[]>(Count);
}

void TGrid::CreateCells() {
    FreeCells();
}

void TGrid::FreeCells() {
    std::fill_n(ChemicalStore.get(), Count, 0);
    std::fill_n(DrawnStore.get(), Count, 0);
    std::fill_n(GrayStore.get(), Count, uint8_t{0});
    std::fill_n(OriginStore.get(), Count, false);
    std::fill_n(ResourceStore.get(), Count, false);
    std::fill_n(LastAgentStore.get(), Count, 0);
    std::fill_n(StateStore.get(), Count, int8_t{0});
    std::fill_n(DistanceStore.get(), Count, TCellDistances{});
}

void TGrid::ReleaseGrid() {
    Count = 0;
    ChemicalStore.reset();
    DrawnStore.reset();
    GrayStore.reset();
    OriginStore.reset();
    ResourceStore.reset();
    LastAgentStore.reset();
    StateStore.reset();
    DistanceStore.reset();
}

} // namespace ambrevil
