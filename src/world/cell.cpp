#include "world/cell.h"

#include <algorithm>

namespace ambrevil {

void TCell::Draw(TCanvas& Canvas, int32_t Threshold) {
    if (!NeedsRedraw())
        return;
    const int64_t v = Chemical > Threshold ? Chemical : 0;
    GrayLevel = static_cast<int32_t>(std::clamp<int64_t>(255 - v, 0, 255));
    const TColor color = IsOrigin ? clRed : IsResource ? clGreen : GrayColor(GrayLevel);
    Canvas.SetBrushColor(color);
    Canvas.SetPenColor(color);
    Canvas.Rectangle(PositionX - Size, PositionY - Size, PositionX + Size, PositionY + Size);
    DrawnChemical = Chemical;
}

} // namespace ambrevil
