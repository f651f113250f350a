// SPDX-License-Identifier: MIT
#include "base/raster_layer.h"

#include "base/wide_vectors.h"

#include <algorithm>
#include <cstring>

namespace ambrevil {

TRasterLayer::TRasterLayer(int32_t Width, int32_t Height, bool Transparent)
    : LayerWidth(std::max(Width, 0)), LayerHeight(std::max(Height, 0)), IsTransparent(Transparent),
      Buffer(static_cast<std::size_t>(LayerWidth) * LayerHeight, ToPixel(clWhite)),
      PenPixel(ToPixel(0)), BrushPixel(ToPixel(clWhite)),
      SquareValues(static_cast<std::size_t>(LayerWidth)),
      SquareMasks(static_cast<std::size_t>(LayerWidth)),
      RowValues(static_cast<std::size_t>(LayerWidth)),
      RowMasks(static_cast<std::size_t>(LayerWidth)) {}

void TRasterLayer::Fill(TColor Colour) {
    SetBrushColor(Colour);
    SetPenColor(Colour);
    const uint32_t value = BrushPixel;
    bool dotsOnly = DotsSinceFill != kAnywhere && value == FillValue;
    if (dotsOnly) {
        // Past half of the layer, filling it whole in one run is as quick.
        int64_t area = 0;
        for (int32_t k = 0; k < DotsSinceFill; ++k) {
            const TBounds& b = DotBounds[static_cast<std::size_t>(k)];
            area += int64_t{std::max(b.Right - b.Left, 0)} * std::max(b.Bottom - b.Top, 0);
        }
        dotsOnly = 2 * area <= int64_t{LayerWidth} * LayerHeight;
    }
    if (dotsOnly) {
        for (int32_t k = 0; k < DotsSinceFill; ++k) {
            const TBounds& b = DotBounds[static_cast<std::size_t>(k)];
            FillClipped(b.Left, b.Top, b.Right, b.Bottom, value);
        }
    } else {
        FillInside(0, 0, LayerWidth, LayerHeight, value);
    }
    DotsSinceFill = 0;
    FillValue = value;
}

void TRasterLayer::SquareRow(int32_t X, int32_t Y, int32_t Pitch, int32_t Half,
                             const uint16_t* Squares, const TColor* Colours, int32_t Painted,
                             int32_t Count) {
    if (Painted <= 0)
        return;
    MayDrawAnywhere();
    const int32_t side = 2 * Half;
    // The squares whose columns lie wholly on the layer: a square's own pitch, and one more
    // pixel where it overlaps the next.
    int32_t first = 0;
    int32_t beyond = Count;
    if (Pitch > 0) {
        const int64_t left = int64_t{X} - Half;
        first = static_cast<int32_t>(std::clamp<int64_t>((-left + Pitch - 1) / Pitch, 0, Count));
        const int64_t room = int64_t{LayerWidth} - left - Pitch;
        beyond = room < 0
                     ? first
                     : static_cast<int32_t>(std::clamp<int64_t>(room / Pitch + 1, first, Count));
    }
    // Whole rows pay for themselves from half the squares painted, or a quarter of the smallest,
    // whose squares one at a time cost more each than their few pixels.
    const int32_t share = Pitch <= 2 ? 4 : 2;
    const bool byRows = Half > 0 && Pitch > 0 && side >= Pitch - 1 && side <= Pitch + 1 &&
                        share * Painted >= Count && beyond > first;
    // Squares of two pixels at a pitch of two neither overlap nor leave gaps, and one is two
    // stores: each is painted on its own, however many there are.
    const bool pairs = Half == 1 && Pitch == 2 && beyond > first;
    if (!byRows && !pairs) {
        for (int32_t k = 0; k < Painted; ++k)
            Square(X + Squares[k] * Pitch, Y, Half, Colours[k]);
        return;
    }
    // The squares off the layer's columns keep their places in the order of painting. Squares
    // ascend: most rows lie wholly on the layer, which the first and the last show.
    int32_t from = 0;
    while (from < Painted && Squares[from] < first)
        ++from;
    int32_t to = Squares[Painted - 1] < beyond ? Painted : from;
    while (to < Painted && Squares[to] < beyond)
        ++to;
    for (int32_t k = 0; k < from; ++k)
        Square(X + Squares[k] * Pitch, Y, Half, Colours[k]);
    if (to > from && pairs)
        SquaresOfTwo(X, Y, Squares, Colours, from, to);
    else if (to > from)
        SquareRowByRows(X, Y, Pitch, Half, Squares, Colours, from, to, first, beyond);
    for (int32_t k = to; k < Painted; ++k)
        Square(X + Squares[k] * Pitch, Y, Half, Colours[k]);
    SetBrushColor(Colours[Painted - 1]);
    SetPenColor(Colours[Painted - 1]);
}

namespace {

// Count pixels of Row where Masks is all ones take Values'.
AMBREVIL_WIDEST_VECTORS
void MergeRow(uint32_t* AMBREVIL_RESTRICT Row, const uint32_t* AMBREVIL_RESTRICT Values,
              const uint32_t* AMBREVIL_RESTRICT Masks, int32_t Count) {
    for (int32_t x = 0; x < Count; ++x)
        Row[x] = (Row[x] & ~Masks[x]) | (Values[x] & Masks[x]);
}

} // namespace

void TRasterLayer::SquaresOfTwo(int32_t X, int32_t Y, const uint16_t* Squares,
                                const TColor* Colours, int32_t From, int32_t To) {
    const int32_t top = std::max(Y - 1, 0);
    const int32_t bottom = std::min(Y + 1, LayerHeight);
    if (top >= bottom)
        return;
    const auto stride = static_cast<std::size_t>(LayerWidth);
    const bool both = bottom - top == 2;
    // In locals: the pixels written could, for all the compiler knows, be the layer's fields.
    uint32_t* const corner = Buffer.data() + static_cast<std::size_t>(top) * stride + (X - 1);
    for (int32_t k = From; k < To; ++k) {
        const uint64_t pixel = ToPixel(Colours[k]);
        const uint64_t pair = pixel | pixel << 32;
        uint32_t* const at = corner + 2 * static_cast<std::size_t>(Squares[k]);
        std::memcpy(at, &pair, sizeof pair);
        if (both)
            std::memcpy(at + stride, &pair, sizeof pair);
    }
}

void TRasterLayer::SquareRowByRows(int32_t X, int32_t Y, int32_t Pitch, int32_t Half,
                                   const uint16_t* Squares, const TColor* Colours, int32_t From,
                                   int32_t To, int32_t First, int32_t Beyond) {
    const int32_t side = 2 * Half;
    const int32_t count = Beyond - First;
    // In locals: the pixels written could, for all the compiler knows, be the layer's fields.
    uint32_t* const squareValues = SquareValues.data();
    uint32_t* const squareMasks = SquareMasks.data();
    uint32_t* const values = RowValues.data();
    uint32_t* const masks = RowMasks.data();
    // Each square's pixel, if it is painted.
    std::fill_n(squareMasks, count, 0u);
    for (int32_t k = From; k < To; ++k) {
        squareValues[Squares[k] - First] = ToPixel(Colours[k]);
        squareMasks[Squares[k] - First] = ~0u;
    }
    // Each square's pitch of columns: its pixel where it covers the column, none in the gap a
    // square narrower than its pitch leaves. Where a square is wider, its last column is the
    // next one's first: the next square's pixel if that is painted, else its own if it is.
    const int32_t start = X + First * Pitch - Half;
    uint32_t* const rowValues = values + start;
    uint32_t* const rowMasks = masks + start;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t k = 0; k < Pitch; ++k) {
            rowValues[i * Pitch + k] = squareValues[i];
            rowMasks[i * Pitch + k] = k < side ? squareMasks[i] : 0u;
        }
    }
    if (side > Pitch)
        for (int32_t i = 1; i < count; ++i) {
            rowValues[i * Pitch] = squareMasks[i] != 0 ? squareValues[i] : squareValues[i - 1];
            rowMasks[i * Pitch] = squareMasks[i] | squareMasks[i - 1];
        }
    int32_t end = start + count * Pitch;
    if (side > Pitch && end < LayerWidth) {
        values[end] = squareValues[count - 1];
        masks[end] = squareMasks[count - 1];
        ++end;
    }
    const int32_t top = std::max(Y - Half, 0);
    const int32_t bottom = std::min(Y + Half, LayerHeight);
    for (int32_t y = top; y < bottom; ++y)
        MergeRow(Buffer.data() + static_cast<std::size_t>(y) * LayerWidth + start, values + start,
                 masks + start, end - start);
}

void TRasterLayer::FillSpan(int32_t Y, int32_t X0, int32_t X1, uint32_t Value) {
    if (Y < 0 || Y >= LayerHeight)
        return;
    X0 = std::max(X0, 0);
    X1 = std::min(X1, LayerWidth);
    if (X0 >= X1)
        return;
    uint32_t* row = Buffer.data() + static_cast<std::size_t>(Y) * LayerWidth;
    std::fill(row + X0, row + X1, Value);
}

void TRasterLayer::OutlinedRectangle(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    if (Right <= Left || Bottom <= Top)
        return;
    // The outline is PenWidth pixels wide, inside the bounds; the rest is the brush.
    const int32_t pen = std::min({PenWidth, (Right - Left + 1) / 2, (Bottom - Top + 1) / 2});
    for (int32_t y = Top; y < Bottom; ++y) {
        if (y < Top + pen || y >= Bottom - pen) {
            FillSpan(y, Left, Right, PenPixel);
        } else {
            FillSpan(y, Left, Left + pen, PenPixel);
            FillSpan(y, Left + pen, Right - pen, BrushPixel);
            FillSpan(y, Right - pen, Right, PenPixel);
        }
    }
}

const std::vector<uint8_t>& TRasterLayer::EllipseMask(int32_t W, int32_t H) {
    if (LastMask != nullptr && LastMaskSize == std::make_pair(W, H))
        return *LastMask;
    LastMaskSize = {W, H};
    auto found = EllipseMasks.find({W, H});
    if (found != EllipseMasks.end())
        return *(LastMask = &found->second);
    // A pixel is inside when its centre lies inside the inscribed ellipse; an inside pixel with a
    // 4-neighbour outside belongs to the outline.
    const double rx = W / 2.0;
    const double ry = H / 2.0;
    auto inside = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= W || y >= H)
            return false;
        const double u = (x + 0.5 - rx) / rx;
        const double v = (y + 0.5 - ry) / ry;
        return u * u + v * v <= 1.0;
    };
    std::vector<uint8_t> mask(static_cast<std::size_t>(W) * H, 0);
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            if (!inside(x, y))
                continue;
            const bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            mask[static_cast<std::size_t>(y) * W + x] = edge ? 1 : 2;
        }
    }
    LastMask = &EllipseMasks.emplace(std::make_pair(W, H), std::move(mask)).first->second;
    return *LastMask;
}

void TRasterLayer::EllipseThroughMask(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                      uint32_t Outline, uint32_t Fill) {
    const int32_t w = Right - Left;
    const int32_t h = Bottom - Top;
    if (w <= 0 || h <= 0)
        return;
    const uint32_t values[3] = {0, Outline, Fill};
    const std::vector<uint8_t>& mask = EllipseMask(w, h);
    if (static_cast<int64_t>(w) * h <= TStamp::kMaxPixels && (w != Stamp.W || h != Stamp.H)) {
        // The stamp of this size: the outline's pixels, then the inside's.
        Stamp.W = w;
        Stamp.H = h;
        Stamp.Count = 0;
        for (const uint8_t wanted : {uint8_t{1}, uint8_t{2}}) {
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    if (mask[static_cast<std::size_t>(y) * w + x] == wanted)
                        Stamp.Offsets[static_cast<std::size_t>(Stamp.Count++)] = y * LayerWidth + x;
            if (wanted == 1)
                Stamp.OutlineCount = Stamp.Count;
        }
    }
    const int32_t y0 = std::max(Top, 0);
    const int32_t y1 = std::min(Bottom, LayerHeight);
    const int32_t x0 = std::max(Left, 0);
    const int32_t x1 = std::min(Right, LayerWidth);
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* m = mask.data() + static_cast<std::size_t>(y - Top) * w;
        uint32_t* row = Buffer.data() + static_cast<std::size_t>(y) * LayerWidth;
        // Without branches per pixel: a pixel outside the ellipse is written back unchanged.
        for (int32_t x = x0; x < x1; ++x) {
            const uint8_t kind = m[x - Left];
            row[x] = kind == 0 ? row[x] : values[kind];
        }
    }
}

void CompositeLayers(const TRasterLayer& Below, const TRasterLayer& Above,
                     std::vector<uint32_t>& Out) {
    const std::size_t n = static_cast<std::size_t>(Below.Width()) * Below.Height();
    Out.resize(n);
    const uint32_t* below = Below.Pixels();
    const uint32_t* above = Above.Pixels();
    const bool sameSize = Above.Width() == Below.Width() && Above.Height() == Below.Height();
    for (std::size_t i = 0; i < n; ++i)
        Out[i] = sameSize && (above[i] >> 24) != 0 ? above[i] : below[i];
}

} // namespace ambrevil
