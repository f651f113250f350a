#include "base/raster_layer.h"

#include <gtest/gtest.h>

namespace ambrevil {
namespace {

std::vector<std::string> Picture(const TRasterLayer& layer, int32_t x0, int32_t y0, int32_t w,
                                 int32_t h) {
    std::vector<std::string> rows;
    for (int32_t y = y0; y < y0 + h; ++y) {
        std::string row;
        for (int32_t x = x0; x < x0 + w; ++x) {
            const uint32_t p = layer.Pixel(x, y);
            row += p == 0                       ? '.'
                   : p == layer.ToPixel(clRed)  ? 'R'
                   : p == layer.ToPixel(clGray) ? 'G'
                                                : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(RasterLayer, AgentDotIsARedDiscWithAGrayRimInsideItsBounds) {
    TRasterLayer layer(20, 20, true);
    layer.SetPenWidth(1);
    layer.SetPenColor(clGray);
    layer.SetBrushColor(clRed);
    layer.Ellipse(7, 13, 11, 17);
    EXPECT_EQ(
        Picture(layer, 6, 12, 6, 6),
        std::vector<std::string>({"......", "..GG..", ".GRRG.", ".GRRG.", "..GG..", "......"}));
}

// Repeated dots of one size are stamped from a list of pixels built with the first; a dot that
// is only partly on the layer, or of another size, goes through the mask. All must agree.
TEST(RasterLayer, StampedDotsMatchTheFirstAndClippedOnes) {
    const std::vector<std::string> dot{"......", "..GG..", ".GRRG.", ".GRRG.", "..GG..", "......"};
    TRasterLayer layer(40, 40, true);
    layer.SetPenWidth(1);
    layer.SetPenColor(clGray);
    layer.SetBrushColor(clRed);
    layer.Ellipse(7, 13, 11, 17);  // first of its size: through the mask
    layer.Ellipse(25, 3, 29, 7);   // stamped
    layer.Ellipse(30, 30, 36, 34); // another size: through the mask
    layer.Ellipse(14, 22, 18, 26); // the first size again: stamped, with the outline it is given
    layer.Ellipse(37, 20, 41, 24); // clipped at the right edge: through the mask
    EXPECT_EQ(Picture(layer, 6, 12, 6, 6), dot);
    EXPECT_EQ(Picture(layer, 24, 2, 6, 6), dot);
    EXPECT_EQ(Picture(layer, 13, 21, 6, 6), dot);
    EXPECT_EQ(Picture(layer, 36, 19, 4, 6),
              std::vector<std::string>({"....", "..GG", ".GRR", ".GRR", "..GG", "...."}));
    EXPECT_EQ(Picture(layer, 30, 30, 6, 4),
              std::vector<std::string>({".GGGG.", "GRRRRG", "GRRRRG", ".GGGG."}));
}

TEST(RasterLayer, TransparentWhiteAndClipping) {
    TRasterLayer layer(8, 8, true);
    EXPECT_EQ(layer.Pixel(0, 0), 0u) << "starts see-through";
    layer.SetBrushColor(clRed);
    layer.SetPenColor(clRed);
    layer.Ellipse(-2, -2, 2, 2); // clipped at the top left
    layer.Ellipse(6, 6, 10, 10); // clipped at the bottom right
    layer.Rectangle(-5, 3, 100, 4);
    EXPECT_EQ(layer.Pixel(0, 0), layer.ToPixel(clRed));
    EXPECT_EQ(layer.Pixel(7, 7), layer.ToPixel(clRed));
    EXPECT_EQ(layer.Pixel(7, 3), layer.ToPixel(clRed));
    layer.SetBrushColor(clWhite);
    layer.SetPenColor(clWhite);
    layer.Rectangle(0, 0, 8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(layer.Pixel(x, y), 0u);

    TRasterLayer opaque(2, 2, false);
    EXPECT_EQ(opaque.Pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(opaque.ToPixel(clGreen), 0xFF008000u);
    EXPECT_EQ(opaque.ToPixel(0x00332211), 0xFF112233u) << "$00BBGGRR to 0xAARRGGBB";
}

TEST(RasterLayer, CompositeShowsTheAgentLayerOnlyWhereItIsNotWhite) {
    TRasterLayer cells(4, 1, false);
    TRasterLayer agents(4, 1, true);
    cells.SetBrushColor(clGreen);
    cells.SetPenColor(clGreen);
    cells.Rectangle(0, 0, 4, 1);
    agents.SetBrushColor(clRed);
    agents.SetPenColor(clRed);
    agents.Rectangle(1, 0, 2, 1);
    std::vector<uint32_t> out;
    CompositeLayers(cells, agents, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{0xFF008000u, 0xFFFF0000u, 0xFF008000u, 0xFF008000u}));
}

} // namespace
} // namespace ambrevil
