// One square of the grid: the chemical on it, its origin and resource flags, its distances to
// the ten origins and its pixel geometry. It paints itself lazily: only when its chemical has
// moved by 5 or more since the last painting.
#pragma once

#include "base/raster_layer.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ambrevil {

inline constexpr int32_t kOriginCount = 10;
inline constexpr int32_t kChemicalMax = INT32_MAX;
// The largest drawing panel, in pixels either way, whose cell geometry fits the cell's fields.
inline constexpr int32_t kMaxPanelPixels = 32000;

// Laid out in 24 bytes, because a step reads every cell once and the cells around every agent:
// the fields a step touches come first; the pixel geometry is 16-bit (panels are at most
// kMaxPanelPixels wide), and the gray level and the last agent's KnowsCenter fit in a byte. The
// distances to the origins live beside the grid in TCellDistances: the setup writes them once and
// no step reads them.
struct TCell {
    int32_t Chemical = 0;      // 0 .. kChemicalMax: amount of chemical on the cell
    int32_t DrawnChemical = 0; // Chemical as it was at the last painting
    int32_t LastAgent = 0;     // index of the last agent that moved onto the cell
    int16_t PositionX = 0;     // pixel x of the centre
    int16_t PositionY = 0;     // pixel y of the centre
    int16_t Size = 0;          // half the edge of the painted square (HalfCell)
    int16_t FillColor = 0;     // given as 0 at construction; unused
    uint8_t GrayLevel = 0;     // 0 (black) .. 255 (white), set by the last painting Draw
    int8_t State = 0;          // KnowsCenter (0 or 1) of the last agent that moved onto the cell
    bool IsOrigin = false;     // one of the ten origins (agents' homes); painted red
    bool IsResource = false;   // part of the 5 x 5 resource block; painted green

    TCell() = default;
    TCell(int32_t APositionX, int32_t APositionY, int32_t ASize, int32_t AFillColor)
        : PositionX(static_cast<int16_t>(APositionX)), PositionY(static_cast<int16_t>(APositionY)),
          Size(static_cast<int16_t>(ASize)), FillColor(static_cast<int16_t>(AFillColor)) {}

    // A cell with its geometry only; every other field zero or false.
    static TCell Create(int32_t APositionX, int32_t APositionY, int32_t ASize, int32_t AFillColor) {
        return TCell(APositionX, APositionY, ASize, AFillColor);
    }

    void SetState(int32_t Value) { State = static_cast<int8_t>(Value); }

    // Paints the cell on Canvas if its chemical moved by 5 or more since the last painting: a
    // square of its gray level (red for an origin, green for a resource cell), where a chemical at
    // or below Threshold paints as none. A world that keeps no pictures has no canvas to give:
    // the cell then takes its new gray level and painted chemical all the same.
    void Draw(TRasterLayer* Canvas, int32_t Threshold) {
        if (!NeedsRedraw())
            return;
        TakePaint(Threshold, Chemical);
        if (Canvas != nullptr)
            PaintSquare(*Canvas);
    }

    // The first part of a painting of the chemical Painted (the cell's own): its gray level, and
    // the chemical as painted.
    void TakePaint(int32_t Threshold, int32_t Painted) {
        GrayLevel = GrayFor(Painted, Threshold);
        DrawnChemical = Painted;
    }

    // The gray of a painting of Chemical: 255 less the chemical above Threshold, within 0 .. 255.
    // Written without branches: the step takes the paint of every cell of a busy grid.
    static uint8_t GrayFor(int32_t Chemical, int32_t Threshold) {
        const int64_t shown = Chemical & -static_cast<int64_t>(Chemical > Threshold);
        return static_cast<uint8_t>(std::clamp<int64_t>(255 - shown, 0, 255));
    }

    // The second part: the square in the cell's colour, with the pen and brush left set to it.
    void PaintSquare(TRasterLayer& Canvas) const {
        const TColor colour = IsOrigin ? clRed : IsResource ? clGreen : GrayColor(GrayLevel);
        Canvas.SetBrushColor(colour);
        Canvas.SetPenColor(colour);
        Canvas.Rectangle(PositionX - Size, PositionY - Size, PositionX + Size, PositionY + Size);
    }

    // Whether Draw would paint now: the chemical moved by 5 or more since it was painted.
    bool NeedsRedraw() const { return MovedSincePainted(Chemical); }
    bool MovedSincePainted(int32_t Now) const {
        const int64_t diff = static_cast<int64_t>(DrawnChemical) - Now;
        return diff >= 5 || diff <= -5;
    }
};
static_assert(sizeof(TCell) == 24);

// A cell's distances to the ten origins, written by the setup in setup mode only.
struct TCellDistances {
    int32_t MinDistance = 0;                       // smallest of Distances; 10000 until computed
    std::array<int32_t, kOriginCount> Distances{}; // CellDistance to each origin
    int32_t NearestOrigin = 0; // 0 .. 9: the lowest-numbered origin at MinDistance
};

} // namespace ambrevil
