// Mouse painting on the drawing panel: a press sets its button's flag, a move while a flag is set
// paints the cell under the pointer (left floods it with 255, right clears it to 1 and repaints it
// at once), any release clears both flags. Positions are panel pixels.
#pragma once

#include "world/world.h"

#include <cstdint>

namespace ambrevil {

enum class TMouseButton { Left, Right, Other };

inline constexpr int32_t kPaintedChemical = 255;
inline constexpr int32_t kErasedChemical = 1;

void ZeichenPanelMouseDown(TWorld& World, TMouseButton Button);
void ZeichenPanelMouseMove(TWorld& World, int32_t X, int32_t Y);
void ZeichenPanelMouseUp(TWorld& World);

// Paints the cell at Round(X / CellSize), Round(Y / CellSize). A pointer outside the panel's
// pixels paints nothing; one inside whose rounding passes the last column or row paints that
// column or row.
void PaintCell(TWorld& World, int32_t X, int32_t Y);

} // namespace ambrevil
