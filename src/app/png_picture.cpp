// SPDX-License-Identifier: MIT
#include "app/png_picture.h"

#include "app/io/output_file.h"
#include "app/io/png_stream.h"

namespace ambrevil::app {

// Composites the world's two layers into one pixel buffer, which the PNG encoder then pulls row by
// row while pushing its bytes into the output file.
std::vector<uint32_t> WorldPixels(const TWorld& World) {
    std::vector<uint32_t> out;
    if (!World.CellLayer() || !World.AgentLayer())
        return out;
    CompositeLayers(*World.CellLayer(), *World.AgentLayer(), out);
    return out;
}

std::string WriteWorldPng(const TWorld& World, const std::string& Path,
                          const TStopCheck& ShouldStop) {
    const std::vector<uint32_t> pixels = WorldPixels(World);
    if (pixels.empty())
        return "no picture: the world has no raster layers";
    const int32_t width = World.Grid().PanelWidth();
    const int32_t height = World.Grid().PanelHeight();
    if (width <= 0 || height <= 0)
        return "no picture: the world has no pixels";
    TOutputFile file;
    if (std::string why = file.Open(Path, ShouldStop); !why.empty())
        return why;
    const std::string why = StreamPng(
        width, height,
        [&](int32_t Row, uint8_t* Rgb) {
            // The cast comes before the product, so the offset is computed in size_t, not int32_t;
            // row 2 at width 100 starts at 200.
            PixelsToRgb(pixels.data() + static_cast<std::size_t>(Row) * width, width, Rgb);
        },
        [&](const char* Data, std::size_t Size) { file.Write(Data, Size); });
    // A failed write does not stop the encoder: Commit reports it afterwards, while Fail drops the
    // temporary after an encoding error.
    return why.empty() ? file.Commit() : file.Fail(why);
}

} // namespace ambrevil::app
