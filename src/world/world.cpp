/*
 * Sizes, fills and empties the storage of a world. AllocateGrid takes its extent from ColCount and
 * RowCount, and CreateCells then writes through Cell(), so the shape must be set and the arrays
 * allocated first. ClearWorld empties both arrays but leaves the shape fields as they were.
 */
#include "world/world.h"

#include "world/round.h"

#include <cmath>

namespace ambrevil {

int32_t TWorld::CellDistance(int32_t Column, int32_t Row, int32_t OriginColumn, int32_t OriginRow) {
    const int64_t dx = static_cast<int64_t>(Column) - OriginColumn;
    const int64_t dy = static_cast<int64_t>(Row) - OriginRow;
    return Round(std::sqrt(static_cast<long double>(dx * dx + dy * dy)));
}

void TWorld::AllocateGrid() {
    CellStore.assign(static_cast<std::size_t>(ColCount) * RowCount, TCell{});
    DistanceStore.assign(CellStore.size(), TCellDistances{});
}

void TWorld::CreateCells() {
    for (int32_t j = 0; j < RowCount; ++j)
        for (int32_t i = 0; i < ColCount; ++i)
            Cell(i, j) =
                TCell::Create(i * CellSize + HalfCell, j * CellSize + HalfCell, HalfCell, 0);
}

void TWorld::FreeCells() {
    // Cells are reset in place, not erased, so HasWorld stays true until ClearWorld empties the
    // array.
    for (TCell& cell : CellStore)
        cell = TCell{};
    for (TCellDistances& distances : DistanceStore)
        distances = TCellDistances{};
}

void TWorld::ClearWorld() {
    StepCount = 0;
    Agents.clear();
    Agents.shrink_to_fit();
    CellLayer.reset();
    AgentLayer.reset();
    FreeCells();
    CellStore.clear();
    CellStore.shrink_to_fit();
    DistanceStore.clear();
    DistanceStore.shrink_to_fit();
}

void TWorld::CreateLayers() {
    CellLayer = LayerFactory(PanelWidth, PanelHeight, false);
    AgentLayer = LayerFactory(PanelWidth, PanelHeight, true);
}

} // namespace ambrevil
