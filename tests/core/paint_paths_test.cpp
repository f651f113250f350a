// The step paints raster layers directly and skips discarding layers; both must leave the same
// pixels and the same cell state as the plain canvas calls do.
#include "recording_canvas.h"
#include "simulation/null_canvas.h"
#include "simulation/raster_layer.h"
#include "simulation/step.h"
#include "simulation/world_hash.h"
#include "world/setup.h"

#include <gtest/gtest.h>

#include <memory>

namespace ambrevil {
namespace {

// A raster layer behind the canvas interface only, so the step takes its general path.
class TForwardingCanvas final : public TCanvas {
public:
    TForwardingCanvas(int32_t Width, int32_t Height, bool Transparent)
        : Layer(Width, Height, Transparent) {}
    void SetPenColor(TColor Color) override { Layer.SetPenColor(Color); }
    void SetPenWidth(int32_t Width) override { Layer.SetPenWidth(Width); }
    void SetBrushColor(TColor Color) override { Layer.SetBrushColor(Color); }
    void Rectangle(int32_t L, int32_t T, int32_t R, int32_t B) override {
        Layer.Rectangle(L, T, R, B);
    }
    void Ellipse(int32_t L, int32_t T, int32_t R, int32_t B) override { Layer.Ellipse(L, T, R, B); }
    TRasterLayer Layer;
};

void Build(TWorld& World, TLayerFactory Factory, int32_t CellSize, bool SetupMode) {
    World.Rng.SeedSource = FixedSeed(5);
    World.LayerFactory = std::move(Factory);
    SetupValues values;
    values.CellSize = CellSize;
    values.NumberOfAgents = 300;
    values.SetupMode = SetupMode;
    SetupWorld(World, values);
}

std::vector<uint32_t> PixelsOf(const TRasterLayer& Layer) {
    return {Layer.Pixels(),
            Layer.Pixels() + static_cast<std::size_t>(Layer.Width()) * Layer.Height()};
}

TEST(PaintPaths, DirectRasterPaintingMatchesTheCanvasCalls) {
    // Cell size 7 makes neighbouring squares overlap by a pixel (the later one wins), 2 gives the
    // smallest squares, 5 leaves gaps; agents near the edges clip their dots.
    for (const int32_t cellSize : {2, 5, 7}) {
        for (const bool setupMode : {true, false}) {
            TWorld direct;
            TWorld general;
            Build(direct, MakeRasterLayer, cellSize, setupMode);
            Build(
                general,
                [](int32_t W, int32_t H, bool T) -> std::unique_ptr<TCanvas> {
                    return std::make_unique<TForwardingCanvas>(W, H, T);
                },
                cellSize, setupMode);
            StepParameters parameters;
            parameters.EvaporationRate = 0.2L;
            parameters.SniffMethod = SniffMethodAfterSetup(setupMode);
            for (int step = 0; step < 40; ++step) {
                DoStep(direct, parameters);
                DoStep(general, parameters);
            }
            const auto& directCells = dynamic_cast<const TRasterLayer&>(*direct.CellLayer);
            const auto& directAgents = dynamic_cast<const TRasterLayer&>(*direct.AgentLayer);
            const auto& generalCells = dynamic_cast<const TForwardingCanvas&>(*general.CellLayer);
            const auto& generalAgents = dynamic_cast<const TForwardingCanvas&>(*general.AgentLayer);
            EXPECT_EQ(WorldHash(direct), WorldHash(general));
            EXPECT_TRUE(PixelsOf(directCells) == PixelsOf(generalCells.Layer))
                << "cell size " << cellSize << " setup " << setupMode;
            EXPECT_TRUE(PixelsOf(directAgents) == PixelsOf(generalAgents.Layer))
                << "cell size " << cellSize << " setup " << setupMode;
            // The layers are left with the pen and brush of the last drawing, as the calls leave
            // them: a rectangle drawn next shows them.
            auto& a = const_cast<TRasterLayer&>(directAgents);
            auto& b = const_cast<TForwardingCanvas&>(generalAgents).Layer;
            a.Rectangle(0, 0, 9, 9);
            b.Rectangle(0, 0, 9, 9);
            EXPECT_EQ(a.Pixel(4, 4), b.Pixel(4, 4));
            EXPECT_EQ(a.Pixel(0, 0), b.Pixel(0, 0));
        }
    }
}

TEST(PaintPaths, DiscardingLayersKeepTheCellsPaintingState) {
    // The null layer skips every call but must still take each repainted cell's gray level and
    // painted chemical, exactly as a canvas that records the calls sees them.
    TWorld skipped;
    TWorld recorded;
    Build(skipped, MakeNullLayer, 6, false);
    Build(
        recorded,
        [](int32_t, int32_t, bool) -> std::unique_ptr<TCanvas> {
            return std::make_unique<test::TRecordingCanvas>();
        },
        6, false);
    StepParameters parameters;
    parameters.SniffMethod = kRouletteWheel;
    for (int step = 0; step < 60; ++step) {
        DoStep(skipped, parameters);
        DoStep(recorded, parameters);
        dynamic_cast<test::TRecordingCanvas&>(*recorded.CellLayer).Calls.clear();
        dynamic_cast<test::TRecordingCanvas&>(*recorded.AgentLayer).Calls.clear();
    }
    EXPECT_EQ(WorldHash(skipped), WorldHash(recorded));
    int32_t darkCells = 0;
    for (const TCell& cell : skipped.Cells())
        darkCells += cell.GrayLevel < 255 ? 1 : 0;
    EXPECT_GT(darkCells, 0); // trails were painted, so the comparison covers repaints
}

} // namespace
} // namespace ambrevil
