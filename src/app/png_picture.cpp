// SPDX-License-Identifier: MIT
#include "app/png_picture.h"

#include "app/output_file.h"

#include <png.h>

#include <cstdlib>

namespace ambrevil::app {

std::vector<uint32_t> WorldPixels(const TWorld& World) {
    std::vector<uint32_t> out;
    if (!World.CellLayer() || !World.AgentLayer())
        return out;
    CompositeLayers(*World.CellLayer(), *World.AgentLayer(), out);
    return out;
}

std::string EncodePng(int32_t Width, int32_t Height, const uint32_t* Pixels, std::string& Out) {
    Out.clear();
    if (Width <= 0 || Height <= 0)
        return "no picture: the world has no pixels";
    std::vector<uint8_t> rgb(static_cast<std::size_t>(Width) * Height * 3);
    for (std::size_t i = 0, n = static_cast<std::size_t>(Width) * Height; i < n; ++i) {
        rgb[3 * i] = static_cast<uint8_t>(Pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(Pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(Pixels[i]);
    }
    // The simplified interface: no setjmp across C++ frames. A first call with no buffer sizes
    // the output, the second writes it.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(Width);
    image.height = static_cast<png_uint_32>(Height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        return "cannot encode the picture: " + why;
    }
    Out.resize(size);
    if (!png_image_write_to_memory(&image, Out.data(), &size, 0, rgb.data(), 0, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        Out.clear();
        return "cannot encode the picture: " + why;
    }
    Out.resize(size);
    return {};
}

std::string DecodePng(const std::string& Data, int32_t Width, int32_t Height,
                      std::vector<uint32_t>& Out) {
    Out.clear();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, Data.data(), Data.size())) {
        const std::string why = image.message;
        png_image_free(&image);
        return "not a PNG picture: " + why;
    }
    if (image.width != static_cast<png_uint_32>(Width) ||
        image.height != static_cast<png_uint_32>(Height)) {
        const std::string why = std::to_string(image.width) + " x " + std::to_string(image.height) +
                                " pixels, not " + std::to_string(Width) + " x " +
                                std::to_string(Height);
        png_image_free(&image);
        return "a picture of " + why;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(static_cast<std::size_t>(Width) * Height * 3);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        return "a damaged PNG picture: " + why;
    }
    Out.resize(static_cast<std::size_t>(Width) * Height);
    for (std::size_t i = 0; i < Out.size(); ++i)
        Out[i] = 0xFF000000u | (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) |
                 rgb[3 * i + 2];
    return {};
}

std::string WriteWorldPng(const TWorld& World, const std::string& Path,
                          const TStopCheck& ShouldStop) {
    const std::vector<uint32_t> pixels = WorldPixels(World);
    if (pixels.empty())
        return "no picture: the world has no raster layers";
    std::string png;
    if (std::string why =
            EncodePng(World.Grid().PanelWidth(), World.Grid().PanelHeight(), pixels.data(), png);
        !why.empty())
        return why;
    return WriteOutputFile(Path, png, ShouldStop);
}

} // namespace ambrevil::app
