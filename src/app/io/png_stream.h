// SPDX-License-Identifier: MIT
// PNG pictures encoded and decoded a row at a time, so that a picture inside a state file is
// neither built nor read as a whole: the encoder asks for each row and hands the bytes on as
// they come; the decoder takes the bytes as they come and writes each row into the pixels.
//
// Two builds implement this: natively libpng (png_stream.cpp); in the web page the browser's own
// codec (src/web/browser_png.cpp), which works asynchronously and so has coded each picture
// before the state's writer or reader asks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ambrevil::app {

// Fills the Width x 3 bytes (red, green, blue) of row Row.
using TPngRowFill = std::function<void(int32_t Row, uint8_t* Rgb)>;
// Takes the next Size bytes of the encoded picture; may throw to end the encoding.
using TPngOut = std::function<void(const char* Data, std::size_t Size)>;

// Encodes a Width x Height 8-bit RGB picture, with the settings of libpng's simplified writer.
// On failure returns why, else ""; an exception thrown by Out is thrown on once the encoder is
// left.
std::string StreamPng(int32_t Width, int32_t Height, const TPngRowFill& Fill, const TPngOut& Out);

// Whether StreamPng can encode the picture Fill gives: always with libpng; in the page, only a
// picture the browser has coded. Asked first by a writer that would rather leave a picture out
// than fail half way through it.
bool CanStreamPng(int32_t Width, int32_t Height, const TPngRowFill& Fill);

// The red, green and blue bytes of Count pixels (0xAARRGGBB; alpha dropped), into Rgb.
void PixelsToRgb(const uint32_t* Pixels, int32_t Count, uint8_t* Rgb);

// The width and height that the header of the PNG picture in Png gives, read before anything
// of it is decoded; false when Png begins with no PNG header.
bool PngSize(std::string_view Png, uint32_t& Width, uint32_t& Height);

// Why a picture of Width x Height pixels will not do where one of Expected pixels is needed.
std::string OtherPictureSize(uint32_t Width, uint32_t Height, int32_t ExpectedWidth,
                             int32_t ExpectedHeight);

// Decodes a PNG of exactly Width x Height pixels given piece by piece, into Pixels
// (0xFFRRGGBB, row-major, which must hold Width x Height values): palettes, gray and 16-bit
// samples become 8-bit RGB, an alpha channel is dropped.
class TPngDecoder {
public:
    TPngDecoder(int32_t Width, int32_t Height, uint32_t* Pixels);
    ~TPngDecoder();
    TPngDecoder(const TPngDecoder&) = delete;
    TPngDecoder& operator=(const TPngDecoder&) = delete;

    // Takes the next piece; on failure returns why (and takes no more), else "".
    std::string Push(const char* Data, std::size_t Size);
    // After the last piece: why the picture is not complete, else "".
    std::string Finish();

    struct TState;

private:
    std::unique_ptr<TState> State;
};

} // namespace ambrevil::app
