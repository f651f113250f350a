// SPDX-License-Identifier: MIT
#include "simulation/painting.h"

#include "base/round.h"

#include <algorithm>

namespace ambrevil {

// Writes through the grid's cell view, so the change lands in the world itself; erasing draws at
// once with amount 0, which evaporates nothing.
void PaintCell(TWorld& World, int32_t X, int32_t Y, bool LeftButtonDown, bool RightButtonDown) {
    TGrid& grid = World.Grid();
    if (!World.HasWorld() || X < 0 || Y < 0 || X >= grid.PanelWidth() || Y >= grid.PanelHeight())
        return;
    // With 6-pixel cells X = 4 already rounds to column 1, so the panel's last pixels can round
    // past the end.
    const int32_t column = std::clamp(RoundQuotient(X, grid.CellSize()), 0, grid.ColCount() - 1);
    const int32_t row = std::clamp(RoundQuotient(Y, grid.CellSize()), 0, grid.RowCount() - 1);
    TCell cell = grid.Cell(column, row);
    if (LeftButtonDown) {
        cell.Chemical = kPaintedChemical;
    } else if (RightButtonDown) {
        cell.Chemical = kErasedChemical;
        cell.Draw(World.CellLayer(), 0);
    }
}

} // namespace ambrevil
