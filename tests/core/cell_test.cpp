// SPDX-License-Identifier: MIT
#include "base/raster_layer.h"
#include "base/round.h"
#include "world/grid.h"

#include <gtest/gtest.h>

#include <ostream>

namespace ambrevil {
namespace {

// A small grid of the given cell size, every cell zero, for looking at single cells.
TGrid GridOf(int32_t CellSize) {
    return TGrid(TGridShape::For(CellSize, 4 * CellSize, 4 * CellSize)); // 4 x 4
}

struct DrawCase {
    const char* Name;
    int32_t Chemical;
    int32_t Drawn;
    int32_t Threshold;
    bool IsOrigin;
    bool IsResource;
    bool Paints;
    int32_t Gray;  // GrayLevel after the call
    TColor Colour; // colour painted, when it paints
};

// The case's name, for the test's description (the default prints the struct's bytes).
void PrintTo(const DrawCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class CellDraw : public testing::TestWithParam<DrawCase> {};

// The cell at (9, 15) with half size 3 covers pixels 6 .. 11 and 12 .. 17. Drawn on a layer of
// blue, it either paints its square in one colour, leaving the pen and brush set to it, or
// touches nothing; drawn with no layer it takes the same painting state.
TEST_P(CellDraw, PaintsByTheGrayRule) {
    const DrawCase c = GetParam();
    TGrid grid = GridOf(6);
    TGrid bare = GridOf(6);
    TCell cell = grid.Cell(1, 2); // centred on (9, 15)
    TCell unpainted = bare.Cell(1, 2);
    for (TCell* c2 : {&cell, &unpainted}) {
        c2->Chemical = c.Chemical;
        c2->DrawnChemical = c.Drawn;
        c2->GrayLevel = 77;
        c2->IsOrigin = c.IsOrigin;
        c2->IsResource = c.IsResource;
    }

    const TColor blue = 0xFF0000;
    TRasterLayer layer(24, 24, false);
    layer.SetBrushColor(blue);
    layer.SetPenColor(blue);
    layer.Rectangle(0, 0, 24, 24);
    cell.Draw(&layer, c.Threshold);
    unpainted.Draw(nullptr, c.Threshold);

    EXPECT_EQ(cell.GrayLevel, c.Gray);
    EXPECT_EQ(cell.DrawnChemical, c.Paints ? c.Chemical : c.Drawn);
    EXPECT_EQ(unpainted.GrayLevel, cell.GrayLevel);
    EXPECT_EQ(unpainted.DrawnChemical, cell.DrawnChemical);
    const uint32_t painted = layer.ToPixel(c.Paints ? c.Colour : blue);
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
            const bool inside = x >= 6 && x < 12 && y >= 12 && y < 18;
            ASSERT_EQ(layer.Pixel(x, y), inside ? painted : layer.ToPixel(blue)) << x << "," << y;
        }
    }
    EXPECT_EQ(layer.BrushValue(), painted);
    EXPECT_EQ(layer.PenValue(), painted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellDraw,
    testing::Values(
        DrawCase{"setup_mode_start", 10, 100, 0, false, false, true, 245, GrayColor(245)},
        DrawCase{"plain_start", 1, 100, 0, false, false, true, 254, GrayColor(254)},
        DrawCase{"at_threshold_white", 50, 0, 50, false, false, true, 255, clWhite},
        DrawCase{"above_threshold", 51, 0, 50, false, false, true, 204, GrayColor(204)},
        DrawCase{"heavy_clamps_black", 300, 0, 50, false, false, true, 0, GrayColor(0)},
        DrawCase{"saturated_clamps_black", kChemicalMax, 1, 50, false, false, true, 0, 0},
        DrawCase{"drift_4_skips", 14, 10, 50, false, false, false, 77, 0},
        DrawCase{"drift_5_paints", 15, 10, 0, false, false, true, 240, GrayColor(240)},
        DrawCase{"drift_down_5_paints", 5, 10, 0, false, false, true, 250, GrayColor(250)},
        DrawCase{"origin_unchanged_skips", 10, 10, 0, true, false, false, 77, 0},
        DrawCase{"origin_red", 200, 10, 50, true, false, true, 55, clRed},
        DrawCase{"origin_beats_resource", 200, 10, 50, true, true, true, 55, clRed},
        DrawCase{"resource_green", 60, 10, 50, false, true, true, 195, clGreen}),
    [](const testing::TestParamInfo<DrawCase>& p) { return std::string(p.param.Name); });

TEST(CellDraw, DrawnChemicalLagsUntilDriftReachesFive) {
    TGrid grid = GridOf(6);
    TCell cell = grid.Cell(0, 0); // centred on (3, 3)
    cell.Chemical = 10;
    cell.DrawnChemical = 10;
    TRasterLayer layer(8, 8, false);
    for (int32_t chemical = 11; chemical <= 14; ++chemical) {
        cell.Chemical = chemical;
        cell.Draw(&layer, 0);
    }
    EXPECT_EQ(layer.Pixel(3, 3), layer.ToPixel(clWhite));
    EXPECT_EQ(cell.DrawnChemical, 10);
    cell.Chemical = 15;
    cell.Draw(&layer, 0);
    EXPECT_EQ(layer.Pixel(3, 3), layer.ToPixel(GrayColor(240)));
    EXPECT_EQ(cell.DrawnChemical, 15);
}

// Which pixels of a row a painted cell covers, on a raster layer.
std::string RowCoverage(const TRasterLayer& layer, int32_t y, int32_t width) {
    std::string row;
    for (int32_t x = 0; x < width; ++x)
        row += layer.Pixel(x, y) == layer.ToPixel(clWhite) ? '.' : '#';
    return row;
}

TEST(CellRaster, SquareCoversTwiceItsSizeAndLaterCellsOverlap) {
    struct Case {
        int32_t CellSize, HalfCell;
        const char* Row; // first 16 pixels of row HalfCell after painting cells 0 and 1
    };
    for (const Case c : {Case{6, 3, "############...."}, Case{5, 2, "####.####......."},
                         Case{7, 4, "###############."}}) {
        TRasterLayer layer(16, 16, false);
        TGrid grid = GridOf(c.CellSize);
        ASSERT_EQ(grid.HalfCell(), c.HalfCell);
        for (int32_t i = 0; i < 2; ++i) {
            TCell cell = grid.Cell(i, 0);
            cell.Chemical = 255;
            cell.Draw(&layer, 0);
        }
        EXPECT_EQ(RowCoverage(layer, c.HalfCell, 16), c.Row) << "cell size " << c.CellSize;
        EXPECT_EQ(RowCoverage(layer, 2 * c.HalfCell, 16).substr(0, 1), ".")
            << "bottom row left out, cell size " << c.CellSize;
    }
}

TEST(CellRaster, LaterCellCoversTheSharedLine) {
    TRasterLayer layer(16, 16, false);
    TGrid grid = GridOf(7); // half size 4: the squares overlap by a pixel
    TCell left = grid.Cell(0, 0);
    left.Chemical = 255; // black
    left.Draw(&layer, 0);
    TCell right = grid.Cell(1, 0);
    right.Chemical = 55; // gray 200
    right.Draw(&layer, 0);
    EXPECT_EQ(layer.Pixel(6, 4), layer.ToPixel(GrayColor(0)));
    EXPECT_EQ(layer.Pixel(7, 4), layer.ToPixel(GrayColor(200)));
}

} // namespace
} // namespace ambrevil
