// A canvas that discards everything drawn on it: for runs that never look at the pictures.
#pragma once

#include "world/canvas.h"

#include <memory>

namespace ambrevil {

class TNullCanvas final : public TCanvas {
public:
    void SetPenColor(TColor) override {}
    void SetPenWidth(int32_t) override {}
    void SetBrushColor(TColor) override {}
    void Rectangle(int32_t, int32_t, int32_t, int32_t) override {}
    void Ellipse(int32_t, int32_t, int32_t, int32_t) override {}
    bool DiscardsDrawing() const override { return true; }
};

// A layer factory for TWorld that makes discarding canvases.
inline std::unique_ptr<TCanvas> MakeNullLayer(int32_t, int32_t, bool) {
    return std::make_unique<TNullCanvas>();
}

} // namespace ambrevil
