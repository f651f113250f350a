/*
 * Repaints a cell as a one-colour square once its chemical has moved enough.
 */
#include "world/cell.h"

namespace ambrevil {

void TCell::Draw(TCanvas& Canvas, int32_t Threshold) {
    if (!NeedsRedraw())
        return;
    const TColor color = TakePaint(Threshold);
    Canvas.SetBrushColor(color);
    Canvas.SetPenColor(color);
    // Right and bottom bounds stay unpainted: centre 10 with Size 5 covers pixels 5 to 14.
    Canvas.Rectangle(PositionX - Size, PositionY - Size, PositionX + Size, PositionY + Size);
}

} // namespace ambrevil
