#include "world/grid.h"

#include "base/round.h"

namespace ambrevil {

int32_t TGrid::CellDistance(int32_t Column, int32_t Row, int32_t OriginColumn, int32_t OriginRow) {
    const int64_t dx = static_cast<int64_t>(Column) - OriginColumn;
    const int64_t dy = static_cast<int64_t>(Row) - OriginRow;
    return static_cast<int32_t>(RoundSquareRoot(dx * dx + dy * dy));
}

void TGrid::AllocateGrid() {
    CellStore.assign(static_cast<std::size_t>(ColCount) * RowCount, TCell{});
    DistanceStore.assign(CellStore.size(), TCellDistances{});
}

void TGrid::CreateCells() {
    for (int32_t j = 0; j < RowCount; ++j)
        for (int32_t i = 0; i < ColCount; ++i)
            Cell(i, j) =
                TCell::Create(i * CellSize + HalfCell, j * CellSize + HalfCell, HalfCell, 0);
}

void TGrid::FreeCells() {
    for (TCell& cell : CellStore)
        cell = TCell{};
    for (TCellDistances& distances : DistanceStore)
        distances = TCellDistances{};
}

void TGrid::ReleaseGrid() {
    CellStore.clear();
    CellStore.shrink_to_fit();
    DistanceStore.clear();
    DistanceStore.shrink_to_fit();
}

} // namespace ambrevil
