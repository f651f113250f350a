// SPDX-License-Identifier: MIT
// A drawing layer of 32-bit pixels (0xAARRGGBB, premultiplied alpha) with the canvas the
// simulation draws with: pen colour and width, brush colour, and the filled, outlined rectangle
// and ellipse (bounds are left, top, right, bottom; the right column and the bottom row are not
// painted). An opaque layer starts white; a transparent one stores white as fully transparent, so
// that it shows what lies beneath wherever it is white. The buffer can be shown or saved without
// copying.
#pragma once

#include "base/colour.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace ambrevil {

class TRasterLayer {
public:
    TRasterLayer(int32_t Width, int32_t Height, bool Transparent);

    // Most drawings set the colour they had already: it is converted only when it changes.
    void SetPenColor(TColor Color) {
        if (Color != PenColor) {
            PenColor = Color;
            PenPixel = ToPixel(Color);
        }
    }
    void SetPenWidth(int32_t Width) { PenWidth = Width < 1 ? 1 : Width; }
    void SetBrushColor(TColor Color) {
        if (Color != BrushColor) {
            BrushColor = Color;
            BrushPixel = ToPixel(Color);
        }
    }
    // Fills with the brush and outlines with the pen, PenWidth pixels wide inside the bounds.
    void Rectangle(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
        MayDrawAnywhere();
        // A pen of the brush's colour leaves one solid block: the cells' case, drawn most often.
        if (PenPixel == BrushPixel)
            FillBlock(Left, Top, Right, Bottom, BrushPixel);
        else
            OutlinedRectangle(Left, Top, Right, Bottom);
    }
    // The ellipse inscribed in the bounds, filled with the brush and outlined with the pen.
    void Ellipse(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
        EllipseWith(Left, Top, Right, Bottom, PenPixel, BrushPixel);
    }

    // Pen and brush in Colour, then the whole layer filled with it, as a Rectangle over the whole
    // layer would: the agent layer is cleared so in every step. Where only Ellipses has drawn on
    // the layer since it was last filled with the same colour, and its dots cover no more than
    // half of it, only their bounds are filled again: the rest still holds the colour.
    void Fill(TColor Colour);

    // Pen and brush in Colour, then the rectangle around (X, Y) reaching Half either way: one
    // solid square of 2 x Half pixels a side, as a cell is painted. The most frequent drawing of
    // all, so a square wholly on the layer skips the clipping.
    void Square(int32_t X, int32_t Y, int32_t Half, TColor Colour) {
        MayDrawAnywhere();
        SetBrushColor(Colour);
        SetPenColor(Colour);
        const int32_t left = X - Half;
        const int32_t top = Y - Half;
        const int32_t side = 2 * Half;
        if (left >= 0 && top >= 0 && left + side <= LayerWidth && top + side <= LayerHeight)
            FillInside(left, top, side, side, BrushPixel);
        else
            FillBlock(left, top, X + Half, Y + Half, BrushPixel);
    }

    // Square(X + Squares[k] x Pitch, Y, Half, Colours[k]) for each k below Painted, one after
    // another: the painted squares of a row of Count (at most 65536), Squares ascending. Where
    // most of the row is painted and its squares meet or overlap by at most a pixel (2 x Half
    // within one of Pitch), their pixels are laid out in a row once and painted over whole rows
    // of pixels, in place of square after square; squares of two pixels at a pitch of two, the
    // largest grids' cells, are two stores each however many there are.
    void SquareRow(int32_t X, int32_t Y, int32_t Pitch, int32_t Half, const uint16_t* Squares,
                   const TColor* Colours, int32_t Painted, int32_t Count);

    // Fills the bounds (right column and bottom row left out) with one pixel value.
    void FillBlock(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, uint32_t Value) {
        MayDrawAnywhere();
        FillClipped(Left, Top, Right, Bottom, Value);
    }
    // The bounds of a rectangle or an ellipse: left, top, right, bottom.
    struct TBounds {
        int32_t Left = 0;
        int32_t Top = 0;
        int32_t Right = 0;
        int32_t Bottom = 0;
    };
    // Ellipse(BoundsOf(i)) for each i below Count, one after another: every agent's dot. The dots
    // of one size wholly on the layer are stamped without a call each; dots at most four pixels
    // wide (an agent's is four) a row of four pixels at a time, several pixels at once.
    template <typename TBoundsOf> void Ellipses(int32_t Count, TBoundsOf&& BoundsOf) {
        if (Count <= 0)
            return;
        // The dots' bounds are kept for the next Fill, as many as it keeps.
        if (DotBounds.empty())
            DotBounds.resize(kFillDots);
        const bool keeps = DotsSinceFill != kAnywhere && Count <= kFillDots - DotsSinceFill;
        TBounds* const kept = DotBounds.data() + (keeps ? DotsSinceFill : 0);
        DotsSinceFill = keeps ? DotsSinceFill + Count : kAnywhere;
        // The stamp in locals, which the pixels written cannot change, for the compiler's sake:
        // its pixels' offsets and values, and per row of four pixels what to keep of the pixels
        // beneath and what to put.
        constexpr int32_t kLocalPixels = 32;
        constexpr int32_t kLocalRows = 8;
        std::array<int32_t, kLocalPixels> offsets{};
        std::array<uint32_t, kLocalPixels> values{};
        std::array<uint32_t, 4 * kLocalRows> keep{};
        std::array<uint32_t, 4 * kLocalRows> put{};
        int32_t pixels = -1; // none taken yet
        int32_t rows = 0;    // rows of four, or none
        int32_t w = 0;
        int32_t h = 0;
        const int32_t width = LayerWidth;
        const int32_t height = LayerHeight;
        uint32_t* const buffer = Buffer.data();
        for (int32_t i = 0; i < Count; ++i) {
            // Dots of four rows of four, as agents' are, in a loop of their own while they lie
            // wholly on the layer.
            if (rows == 4 && width >= 4 && height >= 4) {
                i = keeps ? StampRowsOfFour<true>(i, Count, BoundsOf, kept, w, keep, put)
                          : StampRowsOfFour<false>(i, Count, BoundsOf, kept, w, keep, put);
                if (i == Count)
                    break;
            }
            const TBounds b = BoundsOf(i);
            if (keeps)
                kept[i] = b;
            if (b.Right - b.Left == w && b.Bottom - b.Top == h && pixels >= 0 && b.Left >= 0 &&
                b.Top >= 0 && b.Right <= width && b.Bottom <= height) {
                uint32_t* const corner = buffer + static_cast<std::size_t>(b.Top) * width + b.Left;
                if (rows > 0 && b.Left + 4 <= width) {
                    uint32_t* row = corner;
                    for (int32_t y = 0; y < rows; ++y, row += width)
                        for (std::size_t x = 0; x < 4; ++x)
                            row[x] = (row[x] & keep[4 * static_cast<std::size_t>(y) + x]) |
                                     put[4 * static_cast<std::size_t>(y) + x];
                } else {
                    for (int32_t k = 0; k < pixels; ++k)
                        corner[offsets[static_cast<std::size_t>(k)]] =
                            values[static_cast<std::size_t>(k)];
                }
                continue;
            }
            DrawEllipse(b.Left, b.Top, b.Right, b.Bottom, PenPixel, BrushPixel);
            // A dot partly off the layer leaves the stamp as it was.
            if ((pixels < 0 || Stamp.W != w || Stamp.H != h) && Stamp.W == b.Right - b.Left &&
                Stamp.H == b.Bottom - b.Top && Stamp.Count <= kLocalPixels) {
                w = Stamp.W;
                h = Stamp.H;
                pixels = Stamp.Count;
                rows = w <= 4 && h <= kLocalRows ? h : 0;
                keep.fill(~0u);
                put.fill(0u);
                for (int32_t k = 0; k < pixels; ++k) {
                    const auto at = static_cast<std::size_t>(k);
                    offsets[at] = Stamp.Offsets[at];
                    values[at] = k < Stamp.OutlineCount ? PenPixel : BrushPixel;
                    if (rows > 0) {
                        const auto cell = static_cast<std::size_t>(4 * (offsets[at] / LayerWidth) +
                                                                   offsets[at] % LayerWidth);
                        keep[cell] = 0;
                        put[cell] = values[at];
                    }
                }
            }
        }
    }

    // Ellipse with the given outline and fill pixel values instead of the pen's and brush's.
    void EllipseWith(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, uint32_t Outline,
                     uint32_t Inside) {
        MayDrawAnywhere();
        DrawEllipse(Left, Top, Right, Bottom, Outline, Inside);
    }

    int32_t Width() const { return LayerWidth; }
    int32_t Height() const { return LayerHeight; }
    bool Transparent() const { return IsTransparent; }
    // Row-major pixels, Width() per row.
    const uint32_t* Pixels() const { return Buffer.data(); }
    // Written through, the pixels may change anywhere (Fill).
    uint32_t* Pixels() {
        MayDrawAnywhere();
        return Buffer.data();
    }
    uint32_t Pixel(int32_t X, int32_t Y) const {
        return Buffer[static_cast<std::size_t>(Y) * LayerWidth + X];
    }

    // The pixel value of a $00BBGGRR colour on this layer.
    uint32_t ToPixel(TColor Color) const {
        if (IsTransparent && (Color & 0xFFFFFFu) == clWhite)
            return 0;
        const uint32_t r = Color & 0xFFu;
        const uint32_t g = (Color >> 8) & 0xFFu;
        const uint32_t b = (Color >> 16) & 0xFFu;
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }

    // The pen's and the brush's pixel values, as the last drawing left them.
    uint32_t PenValue() const { return PenPixel; }
    uint32_t BrushValue() const { return BrushPixel; }
    int32_t PenWidthValue() const { return PenWidth; }

private:
    // Ellipses' stamp of four rows of four pixels (masks Keep, values Put) for dots From, From +
    // 1, ... of W x 4 pixels that lie wholly on the layer, which is four or more pixels each way;
    // returns the first dot of another size or off the layer, or Count.
    template <bool Keeps, typename TBoundsOf>
    int32_t StampRowsOfFour(int32_t From, int32_t Count, TBoundsOf& BoundsOf, TBounds* Kept,
                            int32_t W, const std::array<uint32_t, 32>& Keep,
                            const std::array<uint32_t, 32>& Put) {
        // In locals, for the compiler's sake: the pixels written could be anything else.
        std::array<uint32_t, 16> keep{};
        std::array<uint32_t, 16> put{};
        std::copy_n(Keep.begin(), 16, keep.begin());
        std::copy_n(Put.begin(), 16, put.begin());
        const auto left = static_cast<uint32_t>(LayerWidth - 4);
        const auto top = static_cast<uint32_t>(LayerHeight - 4);
        const std::size_t width = static_cast<std::size_t>(LayerWidth);
        uint32_t* const buffer = Buffer.data();
        int32_t i = From;
        for (; i < Count; ++i) {
            const TBounds b = BoundsOf(i);
            if (b.Right - b.Left != W || b.Bottom - b.Top != 4 ||
                static_cast<uint32_t>(b.Left) > left || static_cast<uint32_t>(b.Top) > top)
                break;
            if constexpr (Keeps)
                Kept[i] = b;
            uint32_t* row =
                buffer + static_cast<std::size_t>(b.Top) * width + static_cast<std::size_t>(b.Left);
            for (std::size_t y = 0; y < 4; ++y, row += width)
                for (std::size_t x = 0; x < 4; ++x)
                    row[x] = (row[x] & keep[4 * y + x]) | put[4 * y + x];
        }
        return i;
    }

    // FillBlock, unknown to Fill: the callers say what they drew.
    void FillClipped(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, uint32_t Value) {
        Left = Left < 0 ? 0 : Left;
        Top = Top < 0 ? 0 : Top;
        Right = Right > LayerWidth ? LayerWidth : Right;
        Bottom = Bottom > LayerHeight ? LayerHeight : Bottom;
        if (Left < Right && Top < Bottom)
            FillInside(Left, Top, Right - Left, Bottom - Top, Value);
    }
    // EllipseWith, unknown to Fill. Every agent's dot has the same size: a dot wholly on the
    // layer is stamped from the pixels of the last one of its size.
    void DrawEllipse(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, uint32_t Outline,
                     uint32_t Inside) {
        if (Right - Left == Stamp.W && Bottom - Top == Stamp.H && Left >= 0 && Top >= 0 &&
            Right <= LayerWidth && Bottom <= LayerHeight) {
            // In locals: the pixels written could, for all the compiler knows, be these fields.
            uint32_t* const corner =
                Buffer.data() + static_cast<std::size_t>(Top) * LayerWidth + Left;
            const int32_t* const offsets = Stamp.Offsets.data();
            const int32_t outline = Stamp.OutlineCount;
            const int32_t count = Stamp.Count;
            for (int32_t i = 0; i < outline; ++i)
                corner[offsets[i]] = Outline;
            for (int32_t i = outline; i < count; ++i)
                corner[offsets[i]] = Inside;
            return;
        }
        EllipseThroughMask(Left, Top, Right, Bottom, Outline, Inside);
    }
    // Whatever draws but Ellipses: Fill no longer knows which pixels hold its colour.
    void MayDrawAnywhere() { DotsSinceFill = kAnywhere; }
    // Fills Width x Height pixels from (Left, Top), all on the layer.
    void FillInside(int32_t Left, int32_t Top, int32_t Width, int32_t Height, uint32_t Value) {
        // In locals: the pixels written could, for all the compiler knows, be the layer's fields.
        const int32_t stride = LayerWidth;
        uint32_t* row = Buffer.data() + static_cast<std::size_t>(Top) * stride + Left;
        if (Width == stride) {
            // Whole rows, as the agent layer is cleared in every step: one run of pixels, of one
            // byte repeated where the value is white, black or see-through.
            const std::size_t pixels = static_cast<std::size_t>(Height) * stride;
            if (Value == (Value & 0xFFu) * 0x01010101u)
                std::memset(row, static_cast<int>(Value & 0xFFu), pixels * sizeof(uint32_t));
            else
                std::fill_n(row, pixels, Value);
            return;
        }
        for (int32_t y = 0; y < Height; ++y, row += stride)
            for (int32_t x = 0; x < Width; ++x)
                row[x] = Value;
    }
    void OutlinedRectangle(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
    // SquareRow's painted squares From .. To - 1 of those in First .. Beyond - 1, the squares
    // wholly within the layer's columns, over rows of pixels.
    void SquareRowByRows(int32_t X, int32_t Y, int32_t Pitch, int32_t Half, const uint16_t* Squares,
                         const TColor* Colours, int32_t From, int32_t To, int32_t First,
                         int32_t Beyond);
    // SquareRow's painted squares From .. To - 1, two pixels wide at a pitch of two, whose
    // columns lie wholly on the layer: none overlaps another, so each is painted on its own.
    void SquaresOfTwo(int32_t X, int32_t Y, const uint16_t* Squares, const TColor* Colours,
                      int32_t From, int32_t To);
    void EllipseThroughMask(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                            uint32_t Outline, uint32_t Fill);
    // Per pixel of an ellipse's bounds: 0 outside, 1 outline, 2 inside.
    const std::vector<uint8_t>& EllipseMask(int32_t W, int32_t H);
    void FillSpan(int32_t Y, int32_t X0, int32_t X1, uint32_t Value);

    int32_t LayerWidth;
    int32_t LayerHeight;
    bool IsTransparent;
    std::vector<uint32_t> Buffer;
    TColor PenColor = 0;
    TColor BrushColor = clWhite;
    uint32_t PenPixel;
    uint32_t BrushPixel;
    int32_t PenWidth = 1;
    // A row of squares as SquareRow lays it out: each square's pixel value and whether it is
    // painted (all ones or zero), then each pixel's. Width() long (a row has no more squares
    // wholly on the layer than pixels), made with the layer: painting never allocates.
    std::vector<uint32_t> SquareValues;
    std::vector<uint32_t> SquareMasks;
    std::vector<uint32_t> RowValues;
    std::vector<uint32_t> RowMasks;
    // Every agent has the same size, so the last mask is kept at hand.
    std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> EllipseMasks;
    const std::vector<uint8_t>* LastMask = nullptr;
    std::pair<int32_t, int32_t> LastMaskSize{0, 0};
    // The ellipse drawn last, if small, as buffer offsets of its painted pixels from its top left
    // corner, the outline's first: an agent's dot whole on the layer is stamped from it. Fixed
    // storage: drawing never allocates for it.
    struct TStamp {
        static constexpr int32_t kMaxPixels = 256;
        int32_t W = 0;
        int32_t H = 0;
        int32_t Count = 0;
        int32_t OutlineCount = 0;
        std::array<int32_t, kMaxPixels> Offsets{};
    };
    TStamp Stamp;
    // What Fill knows of the layer since the last Fill, whose pixel value is FillValue: that
    // only the dots of Ellipses were drawn, DotsSinceFill of them with their bounds in
    // DotBounds, or nothing (kAnywhere), as after anything else drawn or more dots than
    // kFillDots. DotBounds is made by the first Ellipses: a cell layer never needs it.
    static constexpr int32_t kAnywhere = -1;
    static constexpr int32_t kFillDots = 4096;
    int32_t DotsSinceFill = kAnywhere;
    uint32_t FillValue = 0;
    std::vector<TBounds> DotBounds;
};

// Composites a transparent layer over an opaque one into Out (opaque, same size).
void CompositeLayers(const TRasterLayer& Below, const TRasterLayer& Above,
                     std::vector<uint32_t>& Out);

} // namespace ambrevil
