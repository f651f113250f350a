#include "simulation/painting.h"

#include "world/round.h"

#include <algorithm>

namespace ambrevil {

void ZeichenPanelMouseDown(TWorld& World, TMouseButton Button) {
    if (Button == TMouseButton::Right)
        World.RightButtonDown = true;
    else if (Button == TMouseButton::Left)
        World.LeftButtonDown = true;
}

void ZeichenPanelMouseMove(TWorld& World, int32_t X, int32_t Y) {
    if (World.RightButtonDown || World.LeftButtonDown)
        PaintCell(World, X, Y);
}

void ZeichenPanelMouseUp(TWorld& World) {
    World.RightButtonDown = false;
    World.LeftButtonDown = false;
}

void PaintCell(TWorld& World, int32_t X, int32_t Y) {
    if (!World.HasWorld() || X < 0 || Y < 0 || X >= World.PanelWidth || Y >= World.PanelHeight)
        return;
    const int32_t column =
        std::clamp(Round(static_cast<long double>(X) / World.CellSize), 0, World.ColCount - 1);
    const int32_t row =
        std::clamp(Round(static_cast<long double>(Y) / World.CellSize), 0, World.RowCount - 1);
    TCell& cell = World.Cell(column, row);
    if (World.LeftButtonDown) {
        cell.Chemical = kPaintedChemical;
    } else if (World.RightButtonDown) {
        cell.Chemical = kErasedChemical;
        cell.Draw(*World.CellLayer, 0);
    }
}

} // namespace ambrevil
