// SPDX-License-Identifier: MIT
#include "agents/agent.h"
#include "base/raster_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <span>
#include <string>
#include <vector>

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

// A row of squares is painted at once, over whole rows of pixels where most of it is painted;
// square after square must give the same pixels, pen and brush: for every pitch whose squares
// meet, overlap or leave gaps, rows clipped at every edge, sparse rows and dense ones, on opaque
// and see-through layers.
TEST(RasterLayer, ARowOfSquaresIsSquareAfterSquare) {
    std::mt19937 engine(9);
    for (int32_t pitch = 1; pitch <= 21; ++pitch) {
        for (const int32_t half : {pitch / 2, (pitch + 1) / 2, pitch / 2 + 1, 0}) {
            for (int32_t trial = 0; trial < 12; ++trial) {
                const int32_t width = 20 + static_cast<int32_t>(engine() % 60);
                const int32_t height = 10 + static_cast<int32_t>(engine() % 30);
                const int32_t count = 1 + static_cast<int32_t>(engine() % (width / pitch + 4));
                const int32_t x = half - 2 * pitch + static_cast<int32_t>(engine() % (3 * pitch));
                const int32_t y = -half + static_cast<int32_t>(engine() % (height + 2 * half));
                const uint32_t density = engine() % 4; // 0: none painted ... 3: all
                std::vector<TColor> colours;
                std::vector<uint8_t> paint;
                for (int32_t i = 0; i < count; ++i) {
                    const uint32_t pick = engine() % 5;
                    colours.push_back(pick == 0 ? clRed
                                      : pick == 1
                                          ? clGreen
                                          : GrayColor(static_cast<int32_t>(engine() % 256)));
                    paint.push_back(engine() % 3 < density ? 1 : 0);
                }
                const bool transparent = trial % 2 == 1;
                if (transparent)
                    colours.front() = clWhite; // see-through there
                TRasterLayer row(width, height, transparent);
                TRasterLayer squares(width, height, transparent);
                for (TRasterLayer* layer : {&row, &squares}) {
                    layer->SetBrushColor(clGray);
                    layer->SetPenColor(clGray);
                    layer->Rectangle(0, 0, width, height); // so that no pixel starts as a colour
                }
                std::vector<uint16_t> painted;
                std::vector<TColor> paintedColours;
                for (int32_t i = 0; i < count; ++i) {
                    const auto at = static_cast<std::size_t>(i);
                    if (paint[at] != 0) {
                        squares.Square(x + i * pitch, y, half, colours[at]);
                        painted.push_back(static_cast<uint16_t>(i));
                        paintedColours.push_back(colours[at]);
                    }
                }
                row.SquareRow(x, y, pitch, half, painted.data(), paintedColours.data(),
                              static_cast<int32_t>(painted.size()), count);
                const std::vector<uint32_t> a(row.Pixels(), row.Pixels() + width * height);
                const std::vector<uint32_t> b(squares.Pixels(), squares.Pixels() + width * height);
                ASSERT_TRUE(a == b) << "pitch " << pitch << ", half " << half << ", at " << x
                                    << ", " << y << ", " << count << " squares on " << width
                                    << " x " << height << ", density " << density;
                ASSERT_EQ(row.BrushValue(), squares.BrushValue());
                ASSERT_EQ(row.PenValue(), squares.PenValue());
            }
        }
    }
}

// Every agent's dot is drawn in one pass, stamped where it lies wholly on the layer; agent after
// agent must give the same pixels, pen and brush: dots of one size and of others, at the edges
// and off them, on a layer drawn on before, and more dots than a fill keeps the bounds of.
TEST(RasterLayer, AllAgentsAreDrawnAsOneAfterAnother) {
    std::mt19937 engine(4);
    for (int32_t trial = 0; trial < 200; ++trial) {
        const int32_t width = 10 + static_cast<int32_t>(engine() % 50);
        const int32_t height = 10 + static_cast<int32_t>(engine() % 50);
        std::vector<TAgent> agents(trial % 20 == 0 ? 4097 + engine() % 900 : engine() % 40);
        for (TAgent& a : agents) {
            a.PosX = static_cast<int32_t>(engine() % (width + 8)) - 4;
            a.PosY = static_cast<int32_t>(engine() % (height + 8)) - 4;
            a.Radius = engine() % 6 == 0 ? static_cast<int32_t>(engine() % 6) : 2;
        }
        TRasterLayer all(width, height, true);
        TRasterLayer each(width, height, true);
        for (TRasterLayer* layer : {&all, &each}) {
            layer->SetBrushColor(clGreen);
            layer->SetPenColor(clGreen);
            layer->Rectangle(0, 0, width, height);
            layer->SetPenColor(clWhite);
        }
        DrawAgents(agents, all);
        for (const TAgent& a : agents)
            a.Draw(each);
        const std::vector<uint32_t> a(all.Pixels(), all.Pixels() + width * height);
        const std::vector<uint32_t> b(each.Pixels(), each.Pixels() + width * height);
        ASSERT_TRUE(a == b) << "trial " << trial;
        ASSERT_EQ(all.PenValue(), each.PenValue()) << "trial " << trial;
        ASSERT_EQ(all.BrushValue(), each.BrushValue()) << "trial " << trial;
        ASSERT_EQ(all.PenWidthValue(), each.PenWidthValue()) << "trial " << trial;
    }
}

// Filling a layer after dots refills only their bounds, when nothing else drew on it since the
// last fill of the same colour. Each round fills a layer and a new one of the same size (which
// is filled whole, since nothing is known of it), draws the same things on both and requires
// the same pixels: dots at the edges, overlapping, of other sizes and in numbers about and past
// what Fill keeps, every other drawing in between, and fills of other colours.
TEST(RasterLayer, FillAfterDotsIsTheWholeLayerFilled) {
    std::mt19937 engine(7);
    const auto below = [&engine](int32_t n) { return static_cast<int32_t>(engine() % n); };
    for (int32_t trial = 0; trial < 300; ++trial) {
        const int32_t width = 1 + below(60);
        const int32_t height = 1 + below(60);
        const bool transparent = trial % 2 == 0;
        TRasterLayer tracked(width, height, transparent);
        for (int32_t round = 0; round < 6; ++round) {
            const TColor fill = below(4) == 0 ? clGreen : clWhite;
            tracked.Fill(fill);
            TRasterLayer whole(width, height, transparent);
            whole.Fill(fill);
            std::vector<TAgent> agents(below(8) == 0 ? 4090 + below(12) : below(40));
            for (TAgent& a : agents) {
                a.PosX = below(width + 8) - 4;
                a.PosY = below(height + 8) - 4;
                a.Radius = below(8) == 0 ? below(20) : 2;
            }
            const int32_t other = below(9);
            const int32_t x = below(width);
            const int32_t y = below(height);
            const std::array<uint16_t, 3> squares{0, 2, 3};
            const std::array<TColor, 3> colours{clRed, clGray, TColor{0x400000}};
            for (TRasterLayer* layer : {&tracked, &whole}) {
                DrawAgents(std::span(agents).first(agents.size() / 2), *layer);
                switch (other) { // something else drawn among the dots, or nothing
                case 0:
                    layer->Rectangle(x, y, x + 3, y + 2);
                    break;
                case 1:
                    layer->Square(x, y, 1, TColor{0x400000});
                    break;
                case 2:
                    layer->SquareRow(x, y, 2, 1, squares.data(), colours.data(), 3, 4);
                    break;
                case 3:
                    layer->FillBlock(x, y, x + 2, y + 5, layer->ToPixel(TColor{0x400000}));
                    break;
                case 4:
                    layer->Ellipse(x - 3, y - 3, x + 3, y + 3);
                    break;
                case 5:
                    layer->EllipseWith(x - 2, y - 2, x + 2, y + 2, 1u, 2u);
                    break;
                case 6:
                    layer->Pixels()[static_cast<std::size_t>(y) * width + x] = 5u;
                    break;
                default:
                    break;
                }
                DrawAgents(std::span(agents).subspan(agents.size() / 2), *layer);
            }
            // Read through const: pixels taken for writing would leave Fill nothing to keep.
            const TRasterLayer& a = tracked;
            const TRasterLayer& b = whole;
            ASSERT_TRUE(std::equal(a.Pixels(), a.Pixels() + width * height, b.Pixels()))
                << "trial " << trial << ", round " << round;
        }
        tracked.Fill(clWhite);
        const TRasterLayer& a = tracked;
        const TRasterLayer whole(width, height, transparent); // white
        ASSERT_TRUE(std::equal(a.Pixels(), a.Pixels() + width * height, whole.Pixels()))
            << "trial " << trial;
    }
}

} // namespace
} // namespace ambrevil
