// SPDX-License-Identifier: MIT
#include "app/io/png_stream.h"

namespace ambrevil::app {

// Shifts each pixel's channel into the low byte and lets the cast drop the rest: 0xFF102030 gives
// 0x10, 0x20, 0x30.
void PixelsToRgb(const uint32_t* Pixels, int32_t Count, uint8_t* Rgb) {
    for (int32_t i = 0; i < Count; ++i, Rgb += 3) {
        Rgb[0] = static_cast<uint8_t>(Pixels[i] >> 16);
        Rgb[1] = static_cast<uint8_t>(Pixels[i] >> 8);
        Rgb[2] = static_cast<uint8_t>(Pixels[i]);
    }
}

} // namespace ambrevil::app
