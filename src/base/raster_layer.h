// A drawing layer of 32-bit pixels (0xAARRGGBB, premultiplied alpha) with the canvas the
// simulation draws with: pen colour and width, brush colour, and the filled, outlined rectangle
// and ellipse (bounds are left, top, right, bottom; the right column and the bottom row are not
// painted). An opaque layer starts white; a transparent one stores white as fully transparent, so
// that it shows what lies beneath wherever it is white. The buffer can be shown or saved without
// copying.
#pragma once

#include "base/colour.h"

#include <array>
#include <cstdint>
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

    // Pen and brush in Colour, then the rectangle around (X, Y) reaching Half either way: one
    // solid square of 2 x Half pixels a side, as a cell is painted. The most frequent drawing of
    // all, so a square wholly on the layer skips the clipping.
    void Square(int32_t X, int32_t Y, int32_t Half, TColor Colour) {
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

    // Fills the bounds (right column and bottom row left out) with one pixel value.
    void FillBlock(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, uint32_t Value) {
        Left = Left < 0 ? 0 : Left;
        Top = Top < 0 ? 0 : Top;
        Right = Right > LayerWidth ? LayerWidth : Right;
        Bottom = Bottom > LayerHeight ? LayerHeight : Bottom;
        if (Left < Right && Top < Bottom)
            FillInside(Left, Top, Right - Left, Bottom - Top, Value);
    }
    // Ellipse with the given outline and fill pixel values instead of the pen's and brush's.
    // Every agent's dot has the same size: a dot wholly on the layer is stamped from the pixels of
    // the last one of its size.
    void EllipseWith(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, uint32_t Outline,
                     uint32_t Fill) {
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
                corner[offsets[i]] = Fill;
            return;
        }
        EllipseThroughMask(Left, Top, Right, Bottom, Outline, Fill);
    }

    int32_t Width() const { return LayerWidth; }
    int32_t Height() const { return LayerHeight; }
    bool Transparent() const { return IsTransparent; }
    // Row-major pixels, Width() per row.
    const uint32_t* Pixels() const { return Buffer.data(); }
    uint32_t* Pixels() { return Buffer.data(); }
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
    // Fills Width x Height pixels from (Left, Top), all on the layer.
    void FillInside(int32_t Left, int32_t Top, int32_t Width, int32_t Height, uint32_t Value) {
        // In locals: the pixels written could, for all the compiler knows, be the layer's fields.
        const int32_t stride = LayerWidth;
        uint32_t* row = Buffer.data() + static_cast<std::size_t>(Top) * stride + Left;
        for (int32_t y = 0; y < Height; ++y, row += stride)
            for (int32_t x = 0; x < Width; ++x)
                row[x] = Value;
    }
    void OutlinedRectangle(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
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
};

// Composites a transparent layer over an opaque one into Out (opaque, same size).
void CompositeLayers(const TRasterLayer& Below, const TRasterLayer& Above,
                     std::vector<uint32_t>& Out);

} // namespace ambrevil
