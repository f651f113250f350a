// A canvas that records every call, for checking what the simulation draws.
#pragma once

#include "world/canvas.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ambrevil::test {

struct TCanvasCall {
    std::string Op; // "pen", "width", "brush", "rect", "ellipse"
    std::array<int64_t, 4> Args{};
    friend bool operator==(const TCanvasCall&, const TCanvasCall&) = default;
};

class TRecordingCanvas final : public TCanvas {
public:
    std::vector<TCanvasCall> Calls;
    void SetPenColor(TColor Color) override { Calls.push_back({"pen", {Color}}); }
    void SetPenWidth(int32_t Width) override { Calls.push_back({"width", {Width}}); }
    void SetBrushColor(TColor Color) override { Calls.push_back({"brush", {Color}}); }
    void Rectangle(int32_t L, int32_t T, int32_t R, int32_t B) override {
        Calls.push_back({"rect", {L, T, R, B}});
    }
    void Ellipse(int32_t L, int32_t T, int32_t R, int32_t B) override {
        Calls.push_back({"ellipse", {L, T, R, B}});
    }
};

} // namespace ambrevil::test
