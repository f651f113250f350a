#include "base/raster_layer.h"

#include <algorithm>

namespace ambrevil {

TRasterLayer::TRasterLayer(int32_t Width, int32_t Height, bool Transparent)
    : LayerWidth(std::max(Width, 0)), LayerHeight(std::max(Height, 0)), IsTransparent(Transparent),
      Buffer(static_cast<std::size_t>(LayerWidth) * LayerHeight, ToPixel(clWhite)),
      PenPixel(ToPixel(0)), BrushPixel(ToPixel(clWhite)) {}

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
