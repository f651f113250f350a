// SPDX-License-Identifier: MIT
#include "app/io/png_stream.h"

namespace ambrevil::app {

bool PngSize(std::string_view Png, uint32_t& Width, uint32_t& Height) {
    // The signature, then the first chunk: IHDR, 13 bytes long, beginning with the width and
    // the height, each four bytes, high byte first.
    static constexpr std::string_view kStart{"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16};
    if (Png.size() < kStart.size() + 8 || Png.substr(0, kStart.size()) != kStart)
        return false;
    const auto word = [&Png](std::size_t At) {
        uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<uint8_t>(Png[At + i]);
        return value;
    };
    Width = word(kStart.size());
    Height = word(kStart.size() + 4);
    return true;
}

std::string OtherPictureSize(uint32_t Width, uint32_t Height, int32_t ExpectedWidth,
                             int32_t ExpectedHeight) {
    return "a picture of " + std::to_string(Width) + " x " + std::to_string(Height) +
           " pixels, not " + std::to_string(ExpectedWidth) + " x " + std::to_string(ExpectedHeight);
}

} // namespace ambrevil::app
