// SPDX-License-Identifier: MIT
#include "app/io/png_stream.h"

#include <png.h>

#include <bit>
#include <cstring>
#include <vector>

namespace ambrevil::app {
namespace {

// libpng reports errors by a long jump back to where it was called from. Every call into it is
// made through Guarded, whose frame holds nothing that needs destroying, and the callbacks it
// calls back never throw through it.
struct TPngError {
    char Message[200] = "";
};

void OnError(png_structp Png, png_const_charp Message) {
    auto* error = static_cast<TPngError*>(png_get_error_ptr(Png));
    std::strncpy(error->Message, Message, sizeof error->Message - 1);
    png_longjmp(Png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

using TStep = void (*)(png_structp Png, png_infop Info, void* Context);

// Runs Step with libpng's errors caught: false when libpng stopped on one.
bool Guarded(png_structp Png, png_infop Info, TStep Step, void* Context) {
    if (setjmp(png_jmpbuf(Png)) != 0)
        return false;
    Step(Png, Info, Context);
    return true;
}

struct TEncoding {
    int32_t Width;
    int32_t Height;
    const TPngRowFill* Fill;
    const TPngOut* Out;
    std::vector<uint8_t> Row;
    std::exception_ptr Thrown;
};

void WriteBytes(png_structp Png, png_bytep Data, std::size_t Size) {
    auto* encoding = static_cast<TEncoding*>(png_get_io_ptr(Png));
    try {
        (*encoding->Out)(reinterpret_cast<const char*>(Data), Size);
        return;
    } catch (...) {
        encoding->Thrown = std::current_exception();
    }
    png_error(Png, "the output stopped");
}

void FlushBytes(png_structp) {}

} // namespace

bool CanStreamPng(int32_t, int32_t, const TPngRowFill&) {
    return true;
}

std::string StreamPng(int32_t Width, int32_t Height, const TPngRowFill& Fill, const TPngOut& Out) {
    if (Width <= 0 || Height <= 0)
        return "no picture: the world has no pixels";
    TPngError error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return "cannot encode the picture: out of memory";
    }
    TEncoding encoding{Width,  Height, &Fill, &Out, std::vector<uint8_t>(3 * std::size_t(Width)),
                       nullptr};
    // The settings of libpng's simplified writer for 8-bit RGB, so that the bytes are those
    // of the pictures written before the rows were streamed.
    const bool done = Guarded(
        png, info,
        [](png_structp Png, png_infop Info, void* Context) {
            auto* e = static_cast<TEncoding*>(Context);
            png_set_write_fn(Png, e, WriteBytes, FlushBytes);
            png_set_benign_errors(Png, 0);
            png_set_IHDR(Png, Info, static_cast<png_uint_32>(e->Width),
                         static_cast<png_uint_32>(e->Height), 8, PNG_COLOR_TYPE_RGB,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
            png_set_sRGB(Png, Info, PNG_sRGB_INTENT_PERCEPTUAL);
            png_write_info(Png, Info);
            for (int32_t y = 0; y < e->Height; ++y) {
                (*e->Fill)(y, e->Row.data());
                png_write_row(Png, e->Row.data());
            }
            png_write_end(Png, Info);
        },
        &encoding);
    png_destroy_write_struct(&png, &info);
    if (encoding.Thrown)
        std::rethrow_exception(encoding.Thrown);
    return done ? std::string() : std::string("cannot encode the picture: ") + error.Message;
}

struct TPngDecoder::TState {
    TPngError Error;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    int32_t Width;
    int32_t Height;
    uint32_t* Pixels;
    std::string Problem;  // why not, once known: a picture of another size, damaged data
    bool Started = false; // its header was read: it is a PNG
    bool Ended = false;
    const char* Data = nullptr;
    std::size_t Size = 0;
};

namespace {

void OnInfo(png_structp Png, png_infop Info) {
    auto* s = static_cast<TPngDecoder::TState*>(png_get_progressive_ptr(Png));
    s->Started = true;
    const png_uint_32 width = png_get_image_width(Png, Info);
    const png_uint_32 height = png_get_image_height(Png, Info);
    if (width != static_cast<png_uint_32>(s->Width) ||
        height != static_cast<png_uint_32>(s->Height)) {
        s->Problem = OtherPictureSize(width, height, s->Width, s->Height);
        png_error(Png, "wrong size");
    }
    // Whatever the file holds, rows arrive as 8-bit blue, green, red and a filler of 255 in
    // memory order, which is a 0xFFRRGGBB pixel where the machine stores the lowest byte
    // first; elsewhere the order is turned round.
    png_set_expand(Png);
    png_set_strip_16(Png);
    png_set_strip_alpha(Png);
    png_set_gray_to_rgb(Png);
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(Png);
        png_set_filler(Png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_filler(Png, 0xFF, PNG_FILLER_BEFORE);
    }
    png_set_interlace_handling(Png);
    png_read_update_info(Png, Info);
}

void OnRow(png_structp Png, png_bytep Row, png_uint_32 Number, int) {
    auto* s = static_cast<TPngDecoder::TState*>(png_get_progressive_ptr(Png));
    if (Row == nullptr || Number >= static_cast<png_uint_32>(s->Height))
        return;
    // Interlaced pictures come in passes; the pass's pixels are combined into the row.
    png_progressive_combine_row(
        Png, reinterpret_cast<png_bytep>(s->Pixels + std::size_t(Number) * std::size_t(s->Width)),
        Row);
}

void OnEnd(png_structp Png, png_infop) {
    static_cast<TPngDecoder::TState*>(png_get_progressive_ptr(Png))->Ended = true;
}

} // namespace

TPngDecoder::TPngDecoder(int32_t Width, int32_t Height, uint32_t* Pixels)
    : State(std::make_unique<TState>()) {
    State->Width = Width;
    State->Height = Height;
    State->Pixels = Pixels;
    State->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &State->Error, OnError, OnWarning);
    State->Info = State->Png != nullptr ? png_create_info_struct(State->Png) : nullptr;
    if (State->Info == nullptr) {
        State->Problem = "out of memory";
        return;
    }
    Guarded(
        State->Png, State->Info,
        [](png_structp Png, png_infop, void* Context) {
            png_set_progressive_read_fn(Png, Context, OnInfo, OnRow, OnEnd);
        },
        State.get());
}

TPngDecoder::~TPngDecoder() {
    png_destroy_read_struct(&State->Png, &State->Info, nullptr);
}

std::string TPngDecoder::Push(const char* Data, std::size_t Size) {
    TState& s = *State;
    if (!s.Problem.empty())
        return s.Problem;
    if (s.Ended) {
        if (Size > 0)
            s.Problem = "a damaged PNG picture: data after its end";
        return s.Problem;
    }
    s.Data = Data;
    s.Size = Size;
    const bool done = Guarded(
        s.Png, s.Info,
        [](png_structp Png, png_infop Info, void* Context) {
            auto* state = static_cast<TState*>(Context);
            png_process_data(Png, Info, reinterpret_cast<png_bytep>(const_cast<char*>(state->Data)),
                             state->Size);
        },
        &s);
    if (!done && s.Problem.empty())
        s.Problem = std::string(s.Started ? "a damaged PNG picture: " : "not a PNG picture: ") +
                    s.Error.Message;
    return s.Problem;
}

std::string TPngDecoder::Finish() {
    if (!State->Problem.empty())
        return State->Problem;
    if (!State->Ended)
        return State->Started ? "a damaged PNG picture: it ends early"
                              : "not a PNG picture: too short";
    return {};
}

} // namespace ambrevil::app
