// SPDX-License-Identifier: MIT
// One square of the grid: the chemical on it, its origin and resource flags, its distances to the
// ten origins and its pixel geometry. It paints itself lazily: only when its chemical has moved by
// 5 or more since the last painting.
//
// The grid keeps each of these fields in an array of its own, laid out by how a step uses them
// (TGrid); a TCell is a view of one cell's fields there, so that the code outside the step's loops
// reads and writes a cell as the model has it. The rules of painting are written once, on values
// (cell_rules), for a cell's Draw and for the step's loop over the arrays alike.
#pragma once

#include "base/raster_layer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

namespace ambrevil {

inline constexpr int32_t kOriginCount = 10;
inline constexpr int32_t kChemicalMax = INT32_MAX;
// The largest drawing panel, in pixels either way: distances on its grid fit 16 bits.
inline constexpr int32_t kMaxPanelPixels = 32000;

namespace cell_rules {

// Chemical is never below 0 (marks and painting add, evaporation keeps a floor), which lets the
// rules below work in 32 bits. They choose between values by masks instead of branches, so that
// the step's loop over every cell runs without branches, for several cells at once.

// All ones where Condition holds, else zero.
constexpr int32_t MaskOf(bool Condition) {
    return -static_cast<int32_t>(Condition);
}

// IfSet where Mask is all ones, IfClear where it is zero.
constexpr int32_t Choose(int32_t Mask, int32_t IfSet, int32_t IfClear) {
    return (IfSet & Mask) | (IfClear & ~Mask);
}

// Whether a cell painted at Drawn chemical is repainted at Now: it moved by 5 or more.
constexpr bool MovedSincePainted(int32_t Drawn, int32_t Now) {
    // Both lie in 0 .. kChemicalMax, so the difference wraps to nothing nearer than 5.
    return static_cast<uint32_t>(Now) - static_cast<uint32_t>(Drawn) + 4u > 8u;
}

// The gray of a painting of Chemical: 255 less the chemical above Threshold, within 0 .. 255.
constexpr uint8_t GrayFor(int32_t Chemical, int32_t Threshold) {
    const int32_t shown = Chemical & MaskOf(Chemical > Threshold);
    const int32_t gray = 255 - shown;
    const int32_t atLeastBlack = gray & ~(gray >> 31);
    return static_cast<uint8_t>(Choose(MaskOf(atLeastBlack > 255), 255, atLeastBlack));
}

// The colour a cell is painted in: red for an origin, else green for a resource cell, else its
// gray.
constexpr TColor ColourOf(bool IsOrigin, bool IsResource, uint8_t GrayLevel) {
    return IsOrigin ? clRed : IsResource ? clGreen : GrayColor(GrayLevel);
}

} // namespace cell_rules

// A cell's fields in the grid's arrays; Const views only read them.
template <bool Const> class TCellRef {
    template <typename T> using TField = std::conditional_t<Const, const T&, T&>;

public:
    TField<int32_t> Chemical;      // 0 .. kChemicalMax: amount of chemical on the cell
    TField<int32_t> DrawnChemical; // Chemical as it was at the last painting
    TField<uint8_t> GrayLevel;     // 0 (black) .. 255 (white), set by the last painting Draw
    TField<bool> IsOrigin;         // one of the ten origins (agents' homes); painted red
    TField<bool> IsResource;       // part of the 5 x 5 resource block; painted green
    TField<int32_t> LastAgent;     // index of the last agent that moved onto the cell
    TField<int8_t> State;          // KnowsCenter (0 or 1) of the last agent that moved onto it
    // The pixel geometry, fixed by the grid: the centre, half the painted square's edge
    // (HalfCell), and the fill colour given at construction (0, unused).
    const int32_t PositionX;
    const int32_t PositionY;
    const int32_t Size;
    const int32_t FillColor;

    // Stores the low byte of Value (the values that arise are 0 and 1).
    void SetState(int32_t Value) requires(!Const) { State = static_cast<int8_t>(Value); }

    // Whether Draw would paint now.
    bool NeedsRedraw() const { return cell_rules::MovedSincePainted(DrawnChemical, Chemical); }

    // Paints the cell on Canvas if its chemical moved by 5 or more since the last painting: a
    // square of its colour, where a chemical at or below Threshold paints as none. A world that
    // keeps no pictures has no canvas to give: the cell then takes its new gray level and painted
    // chemical all the same.
    void Draw(TRasterLayer* Canvas, int32_t Threshold) requires(!Const) {
        if (!NeedsRedraw())
            return;
        GrayLevel = cell_rules::GrayFor(Chemical, Threshold);
        DrawnChemical = Chemical;
        if (Canvas != nullptr)
            PaintSquare(*Canvas);
    }

    // The square in the cell's colour, with the pen and brush left set to it.
    void PaintSquare(TRasterLayer& Canvas) const {
        Canvas.Square(PositionX, PositionY, Size,
                      cell_rules::ColourOf(IsOrigin, IsResource, GrayLevel));
    }
};

using TCell = TCellRef<false>;
using TConstCell = TCellRef<true>;

// What a move reads and writes of the cell it enters, with the cell's origin flag: side by side,
// so that on a grid too large for the caches an agent's move waits on one line, not three.
struct TCellVisit {
    int32_t LastAgent = 0;   // index of the last agent that moved onto the cell
    int8_t State = 0;        // KnowsCenter (0 or 1) of that agent
    bool IsResource = false; // part of the 5 x 5 resource block
    bool IsOrigin = false;   // one of the ten origins
    friend bool operator==(const TCellVisit&, const TCellVisit&) = default;
};

// A cell's distances to the ten origins, written by the setup in setup mode only. On a panel of
// at most kMaxPanelPixels every distance fits 16 bits.
struct TCellDistances {
    uint16_t MinDistance = 0;                       // smallest of Distances; 10000 until computed
    std::array<uint16_t, kOriginCount> Distances{}; // CellDistance to each origin
    uint8_t NearestOrigin = 0; // 0 .. 9: the lowest-numbered origin at MinDistance
};

} // namespace ambrevil
