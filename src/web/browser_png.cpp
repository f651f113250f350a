// SPDX-License-Identifier: MIT
// PNG pictures in the page, for the state's two layers. The WebAssembly build has no PNG library,
// and the browser's own codec (its canvas) works asynchronously, so the page does the coding
// before it calls the state writer or reader: it offers each picture here as pixels with their
// PNG, and the app layer's EncodePng and DecodePng find that work done. A picture that was not
// offered cannot be coded here; the writer then leaves the pictures out, and the reader refuses
// the state, naming the picture.
#include "app/png_picture.h"

#include <emscripten/emscripten.h>

#include <cstring>

namespace ambrevil::app {
namespace {

struct TCoded {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels; // 0xFFRRGGBB
    std::string Png;
};

std::vector<TCoded> gCoded;

} // namespace

std::string EncodePng(int32_t Width, int32_t Height, const uint32_t* Pixels, std::string& Out) {
    Out.clear();
    const std::size_t n = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    for (const TCoded& coded : gCoded) {
        if (coded.Width != Width || coded.Height != Height)
            continue;
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i) // alpha is not written
            same = (coded.Pixels[i] & 0xFFFFFFu) == (Pixels[i] & 0xFFFFFFu);
        if (same) {
            Out = coded.Png;
            return "";
        }
    }
    return "no PNG encoding of this picture was prepared";
}

std::string DecodePng(const std::string& Data, int32_t Width, int32_t Height,
                      std::vector<uint32_t>& Out) {
    for (const TCoded& coded : gCoded) {
        if (coded.Png != Data)
            continue;
        if (coded.Width != Width || coded.Height != Height)
            return "a picture of " + std::to_string(coded.Width) + " x " +
                   std::to_string(coded.Height) + " pixels, expected " + std::to_string(Width) +
                   " x " + std::to_string(Height);
        Out = coded.Pixels;
        return "";
    }
    return "not a PNG picture that the browser could read";
}

} // namespace ambrevil::app

extern "C" {

// A picture the browser has coded: Width x Height pixels as RGBA bytes (alpha ignored) and the
// PNG of Bytes bytes that holds them.
EMSCRIPTEN_KEEPALIVE void OfferPng(int Width, int Height, const uint8_t* Rgba, const char* Png,
                                   int Bytes) {
    ambrevil::app::TCoded coded;
    coded.Width = Width;
    coded.Height = Height;
    const std::size_t n = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    coded.Pixels.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        coded.Pixels[i] = 0xFF000000u | (uint32_t{Rgba[4 * i]} << 16) |
                          (uint32_t{Rgba[4 * i + 1]} << 8) | Rgba[4 * i + 2];
    coded.Png.assign(Png, static_cast<std::size_t>(Bytes));
    ambrevil::app::gCoded.push_back(std::move(coded));
}

// Forgets every picture offered.
EMSCRIPTEN_KEEPALIVE void ForgetPngs() {
    ambrevil::app::gCoded.clear();
    ambrevil::app::gCoded.shrink_to_fit();
}

} // extern "C"
