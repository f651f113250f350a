// SPDX-License-Identifier: MIT
// PNG pictures in the page, for the state's two layers: the PNG row coder (app/io/png_stream.h)
// over the browser's codec. The WebAssembly build has no PNG library, and the browser's own codec
// (its canvas) works asynchronously, so the page does the coding before it calls the state writer
// or reader: it offers each picture here as pixels with their PNG, and the coder finds that work
// done. A picture that was not offered cannot be coded here; the writer then leaves the pictures
// out, and the reader refuses the state, naming the picture.
#include "app/io/png_stream.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace ambrevil::app {
namespace {

struct TCoded {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels; // 0xFFRRGGBB
    std::string Png;
};

std::vector<TCoded> gCoded;

// The offered picture whose pixels are the rows Fill gives (alpha is not written), or nullptr.
const TCoded* Prepared(int32_t Width, int32_t Height, const TPngRowFill& Fill) {
    if (Width <= 0 || Height <= 0)
        return nullptr;
    std::vector<uint8_t> row(3 * static_cast<std::size_t>(Width));
    std::vector<uint8_t> coded(row.size());
    for (const TCoded& candidate : gCoded) {
        if (candidate.Width != Width || candidate.Height != Height)
            continue;
        bool same = true;
        for (int32_t y = 0; y < Height && same; ++y) {
            Fill(y, row.data());
            PixelsToRgb(candidate.Pixels.data() + static_cast<std::size_t>(y) * Width, Width,
                        coded.data());
            same = row == coded;
        }
        if (same)
            return &candidate;
    }
    return nullptr;
}

} // namespace

bool CanStreamPng(int32_t Width, int32_t Height, const TPngRowFill& Fill) {
    return Prepared(Width, Height, Fill) != nullptr;
}

std::string StreamPng(int32_t Width, int32_t Height, const TPngRowFill& Fill, const TPngOut& Out) {
    const TCoded* coded = Prepared(Width, Height, Fill);
    if (coded == nullptr)
        return "no PNG encoding of this picture was prepared";
    Out(coded->Png.data(), coded->Png.size());
    return "";
}

// The browser decodes a picture whole: its PNG is gathered as it comes and found among those
// offered once it is complete.
struct TPngDecoder::TState {
    int32_t Width;
    int32_t Height;
    uint32_t* Pixels;
    std::string Png;
};

TPngDecoder::TPngDecoder(int32_t Width, int32_t Height, uint32_t* Pixels)
    : State(std::make_unique<TState>(TState{Width, Height, Pixels, {}})) {}

TPngDecoder::~TPngDecoder() = default;

std::string TPngDecoder::Push(const char* Data, std::size_t Size) {
    State->Png.append(Data, Size);
    return "";
}

std::string TPngDecoder::Finish() {
    for (const TCoded& coded : gCoded) {
        if (coded.Png != State->Png)
            continue;
        if (coded.Width != State->Width || coded.Height != State->Height)
            return OtherPictureSize(static_cast<uint32_t>(coded.Width),
                                    static_cast<uint32_t>(coded.Height), State->Width,
                                    State->Height);
        std::copy(coded.Pixels.begin(), coded.Pixels.end(), State->Pixels);
        return "";
    }
    return "not a PNG picture that the browser could read";
}

} // namespace ambrevil::app

extern "C" {

// A picture the browser has coded: Width x Height pixels as RGBA bytes (alpha ignored) and the
// PNG of Bytes bytes that holds them. Returns 0 where the module's memory has no room for it
// (no exception leaves the module), else 1.
EMSCRIPTEN_KEEPALIVE int OfferPng(int Width, int Height, const uint8_t* Rgba, const char* Png,
                                  int Bytes) {
    try {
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
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Forgets every picture offered.
EMSCRIPTEN_KEEPALIVE void ForgetPngs() {
    ambrevil::app::gCoded.clear();
    ambrevil::app::gCoded.shrink_to_fit();
}

} // extern "C"
