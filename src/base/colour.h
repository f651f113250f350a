// SPDX-License-Identifier: MIT
// Colours as $00BBGGRR values (red in the low byte), the layout the drawing code works in.
#pragma once

#include <cstdint>

namespace ambrevil {

using TColor = uint32_t;

inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;

// The gray whose red, green and blue are all `Level` (0 .. 255).
constexpr TColor GrayColor(int32_t Level) {
    const auto g = static_cast<TColor>(Level) & 0xFFu;
    return g | (g << 8) | (g << 16);
}

} // namespace ambrevil
