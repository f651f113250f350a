#include "simulation/painting.h"

#include "base/round.h"

#include <algorithm>

namespace ambrevil {

void PaintCell(TWorld& World, int32_t X, int32_t Y, bool LeftButtonDown, bool RightButtonDown) {
    if (!World.HasWorld() || X < 0 || Y < 0 || X >= World.PanelWidth || Y >= World.PanelHeight)
        return;
    const int32_t column = std::clamp(RoundQuotient(X, World.CellSize), 0, World.ColCount - 1);
    const int32_t row = std::clamp(RoundQuotient(Y, World.CellSize), 0, World.RowCount - 1);
    TCell cell = World.Cell(column, row);
    if (LeftButtonDown) {
        cell.Chemical = kPaintedChemical;
    } else if (RightButtonDown) {
        cell.Chemical = kErasedChemical;
        cell.Draw(World.CellLayer.get(), 0);
    }
}

} // namespace ambrevil
