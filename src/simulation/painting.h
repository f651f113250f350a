// SPDX-License-Identifier: MIT
// Mouse painting on the drawing panel: the cell under the pointer, at panel pixel (X, Y), is
// flooded with chemical while the left button is held (shown at the next step's redraw) or
// cleared while the right one is (repainted at once). Which buttons are held is the window's
// state; it passes them in.
#pragma once

#include "simulation/world.h"

#include <cstdint>

namespace ambrevil {

inline constexpr int32_t kPaintedChemical = 255;
inline constexpr int32_t kErasedChemical = 1;

// Paints the cell at Round(X / CellSize), Round(Y / CellSize); with both buttons held the left
// one wins, with neither nothing happens. A pointer outside the panel's pixels paints nothing;
// one inside whose rounding passes the last column or row paints that column or row.
void PaintCell(TWorld& World, int32_t X, int32_t Y, bool LeftButtonDown, bool RightButtonDown);

} // namespace ambrevil
