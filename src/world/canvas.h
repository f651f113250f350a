// What the simulation needs of a drawing surface: pen colour and width, brush colour, and the
// filled, outlined rectangle and ellipse. Bounds are left, top, right, bottom; the right column
// and the bottom row of the bounds are not painted.
#pragma once

#include "world/colour.h"

#include <cstdint>

namespace ambrevil {

class TCanvas {
public:
    virtual ~TCanvas() = default;
    virtual void SetPenColor(TColor Color) = 0;
    virtual void SetPenWidth(int32_t Width) = 0;
    virtual void SetBrushColor(TColor Color) = 0;
    // Fills with the brush and outlines with the pen.
    virtual void Rectangle(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) = 0;
    // The ellipse inscribed in the bounds, filled with the brush and outlined with the pen.
    virtual void Ellipse(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) = 0;
    // True for a canvas that throws everything away: the step then updates the cells' painting
    // state without a call per cell and draws no agents.
    virtual bool DiscardsDrawing() const { return false; }
};

} // namespace ambrevil
