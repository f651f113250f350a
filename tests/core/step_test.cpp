// SPDX-License-Identifier: MIT
#include "simulation/setup.h"
#include "simulation/step.h"
#include "simulation/world_hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace ambrevil {
namespace {

// The evaporation rate as the window's label writes it for a scroll-bar position: position / 100
// with at most 15 significant digits, read back as a real.
TExtended RateFromLabel(int32_t Position) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", Position / 100.0);
    return *TExtended::FromDecimal(text);
}

TExtended Rate(const char* Text) {
    return *TExtended::FromDecimal(Text);
}

TEST(EvaporationAmount, FollowsTheScrollBarTable) {
    const struct {
        int32_t From, To, Amount;
    } table[] = {{0, 5, 0},   {6, 14, 1},  {15, 25, 2}, {26, 34, 3}, {35, 45, 4},  {46, 54, 5},
                 {55, 65, 6}, {66, 74, 7}, {75, 85, 8}, {86, 94, 9}, {95, 100, 10}};
    for (const auto& row : table)
        for (int32_t p = row.From; p <= row.To; ++p)
            EXPECT_EQ(EvaporationAmount(RateFromLabel(p)), row.Amount) << "position " << p;
}

// A small plain world of empty cells and agents placed by hand.
class Step : public testing::Test {
protected:
    // With Layers, both as if new: the cells' layer white, the agents' see-through.
    void Build(bool SetupMode, int32_t Agents, bool Layers = false) {
        World.Rng.SeedSource = FixedSeed(11);
        TSetupValues values;
        values.SetupMode = SetupMode;
        values.NumberOfAgents = Agents;
        values.DrawsLayers = Layers;
        SetupWorld(World, values);
        for (TCell cell : World.Grid().AllCells()) {
            cell.Chemical = 0;
            cell.IsOrigin = cell.IsResource = false;
        }
        if (Layers) {
            TRasterLayer& cells = *World.CellLayer();
            cells.SetBrushColor(clWhite);
            cells.SetPenColor(clWhite);
            cells.Rectangle(0, 0, cells.Width(), cells.Height());
            ClearAgentLayer(World);
        }
    }

    // Puts agent i on (x, y) facing `Heading`, with a cone of one candidate (threshold 0 in the
    // parameters) and no wiggle, so its move is known.
    void Place(std::size_t i, int32_t x, int32_t y, int32_t Heading, bool Searching = true) {
        TAgent& a = World.Agents()[i];
        a.CellX = x;
        a.CellY = y;
        a.Heading = Heading;
        a.Searching = Searching;
        a.KnowsCenter = 0;
    }

    StepParameters Straight(int32_t Mark = 50) const {
        StepParameters p;
        p.AngleThreshold = 0;
        p.WiggleThreshold = 0;
        p.MarkStrength = Mark;
        p.EvaporationRate = TExtended();
        return p;
    }

    TWorld World;
};

// A window left running for weeks passes the largest 32-bit count; the count wraps round to the
// smallest, as such a counter does, instead of overflowing.
TEST_F(Step, TheCountWrapsRoundPastItsLargest) {
    Build(false, 1);
    World.StepCount = INT32_MAX;
    DoStep(World, Straight());
    EXPECT_EQ(World.StepCount, INT32_MIN);
    DoStep(World, Straight());
    EXPECT_EQ(World.StepCount, INT32_MIN + 1);
}

TEST_F(Step, EvaporationKeepsAFloorAboveTheAmountPlusTwo) {
    Build(false, 1);
    World.Grid().Cell(1, 1).Chemical = 8;
    World.Grid().Cell(2, 1).Chemical = 7;
    World.Grid().Cell(3, 1).Chemical = 10;
    EvaporateAndDraw(World, Rate("0.5"));
    EXPECT_EQ(World.Grid().Cell(1, 1).Chemical, 3);
    EXPECT_EQ(World.Grid().Cell(2, 1).Chemical, 7);
    EXPECT_EQ(World.Grid().Cell(3, 1).Chemical, 5);
    EvaporateAndDraw(World, Rate("0.5"));
    EXPECT_EQ(World.Grid().Cell(3, 1).Chemical, 5);
    World.Grid().Cell(1, 1).Chemical = 400;
    EvaporateAndDraw(World, Rate("0.05"));
    EXPECT_EQ(World.Grid().Cell(1, 1).Chemical, 400);
}

TEST_F(Step, FirstHalfClearsAgentLayerRepaintsMovedCellsAndDrawsAgentsWhereTheyStand) {
    Build(false, 2, true);
    TRasterLayer& cells = *World.CellLayer();
    TRasterLayer& agents = *World.AgentLayer();
    agents.SetBrushColor(clRed);
    agents.SetPenColor(clRed);
    agents.Rectangle(100, 100, 110, 110); // left over from an earlier step
    for (TCell cell : World.Grid().AllCells())
        cell.DrawnChemical = 0;
    World.Grid().Cell(5, 0).Chemical = 60;
    World.Grid().Cell(4, 1).Chemical = 200;
    World.Grid().Cell(6, 2).Chemical = 4; // moved by less than 5: not repainted
    Place(0, 20, 20, 0);
    Place(1, 40, 30, 0);
    World.Agents()[0].PosX = 123; // drawn where it stands, as its fields say
    World.Agents()[1].PosX = 243;
    EvaporateAndDraw(World, Rate("0.5"));
    EXPECT_EQ(World.Grid().Cell(5, 0).Chemical, 55);
    EXPECT_EQ(cells.Pixel(33, 3), cells.ToPixel(GrayColor(200))) << "55 is above 50";
    EXPECT_EQ(cells.Pixel(27, 9), cells.ToPixel(GrayColor(60)));
    EXPECT_EQ(cells.Pixel(39, 15), cells.ToPixel(clWhite)) << "not repainted";
    EXPECT_EQ(World.Grid().Cell(6, 2).DrawnChemical, 0);
    EXPECT_EQ(cells.BrushValue(), cells.ToPixel(GrayColor(60))) << "the last cell painted";
    EXPECT_EQ(agents.Pixel(105, 105), 0u) << "cleared";
    EXPECT_EQ(agents.Pixel(123, World.Agents()[0].PosY), agents.ToPixel(clRed));
    EXPECT_EQ(agents.Pixel(243, World.Agents()[1].PosY), agents.ToPixel(clRed));
    EXPECT_EQ(agents.Pixel(124, World.Agents()[0].PosY), agents.ToPixel(clGray)) << "rim";
}

// The window reads two values from label texts as the step goes; a text that does not parse
// ends the step where it is read, keeping what was done.
TEST_F(Step, AFailedReadEndsTheStepWhereItIsRead) {
    Build(false, 1, true);
    Place(0, 20, 20, 0);
    World.Grid().Cell(3, 3).Chemical = 100;
    World.AgentLayer()->SetBrushColor(clRed);
    World.AgentLayer()->SetPenColor(clRed);
    World.AgentLayer()->Rectangle(0, 0, 10, 10);
    int32_t moveReads = 0;
    const auto failed = DoStep(
        World, [] { return std::optional<TExtended>(); },
        [&] {
            ++moveReads;
            return std::optional<StepParameters>(Straight());
        });
    EXPECT_FALSE(failed.has_value());
    EXPECT_EQ(World.AgentLayer()->Pixel(5, 5), 0u) << "the agent layer was cleared first";
    EXPECT_EQ(World.Grid().Cell(3, 3).Chemical, 100) << "no evaporation";
    EXPECT_EQ(moveReads, 0);

    const auto secondFailed = DoStep(
        World, [] { return std::optional<TExtended>(Rate("0.5")); },
        [] { return std::optional<StepParameters>(); });
    EXPECT_FALSE(secondFailed.has_value());
    EXPECT_EQ(World.Grid().Cell(3, 3).Chemical, 95) << "evaporated";
    EXPECT_EQ(World.AgentLayer()->Pixel(World.Agents()[0].PosX, World.Agents()[0].PosY),
              World.AgentLayer()->ToPixel(clRed))
        << "agents drawn";
    EXPECT_EQ(World.Agents()[0].CellX, 20) << "no agent moved";
    EXPECT_EQ(World.StepCount, 0);

    const auto done = DoStep(
        World, [] { return std::optional<TExtended>(Rate("0.5")); },
        [&] { return std::optional<StepParameters>(Straight()); });
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(World.Agents()[0].CellX, 21);
    EXPECT_EQ(World.StepCount, 1);
}

TEST_F(Step, ValuesAStepCannotRunWithAreRefusedBeforeAnythingChanges) {
    Build(false, 1);
    Place(0, 20, 20, 0);
    World.Grid().Cell(3, 3).Chemical = 100;
    const uint64_t before = WorldHash(World);
    const auto refuses = [&](auto Change) {
        StepParameters p = Straight();
        Change(p);
        EXPECT_THROW(DoStep(World, p), std::invalid_argument);
        EXPECT_EQ(WorldHash(World), before);
    };
    refuses([](StepParameters& p) { p.AngleThreshold = -1; });
    refuses([](StepParameters& p) { p.AngleThreshold = 181; });
    refuses([](StepParameters& p) { p.WiggleThreshold = 181; });
    refuses([](StepParameters& p) { p.WiggleThreshold = INT32_MAX; });
    refuses([](StepParameters& p) { p.MarkStrength = -1; });
    refuses([](StepParameters& p) { p.EvaporationRate = Rate("1.01"); });
    refuses([](StepParameters& p) { p.EvaporationRate = Rate("-0.1"); });
    StepParameters edge = Straight();
    edge.AngleThreshold = 180;
    edge.WiggleThreshold = 180;
    edge.EvaporationRate = Rate("1");
    edge.SniffMethod = 7; // neither method: allowed
    EXPECT_NO_THROW(DoStep(World, edge));
}

TEST_F(Step, PlainModeMarksTheCellLeftAndWrapsAtTheEdge) {
    Build(false, 1);
    Place(0, 66, 0, 0); // east, off the right edge
    const TStepEvents events = DoStep(World, Straight());
    const TAgent& a = World.Agents()[0];
    EXPECT_EQ(a.CellX, 0);
    EXPECT_EQ(a.CellY, 0);
    EXPECT_EQ(a.PosX, 3);
    EXPECT_EQ(World.Grid().Cell(66, 0).Chemical, 50);
    EXPECT_EQ(World.Grid().Cell(0, 0).Chemical, 0);
    EXPECT_EQ(World.Grid().Cell(0, 0).LastAgent, 0);
    EXPECT_EQ(World.StepCount, 1);
    EXPECT_EQ(events.FoundResource, 0);

    Place(0, 0, 0, 270); // north, off the top edge
    DoStep(World, Straight());
    EXPECT_EQ(World.Agents()[0].CellY, 66);
    EXPECT_EQ(World.Agents()[0].PosY, 399);
}

TEST_F(Step, MarkStrengthZeroLeavesNothing) {
    Build(false, 1);
    Place(0, 10, 10, 90);
    DoStep(World, Straight(0));
    EXPECT_EQ(World.Agents()[0].CellY, 11);
    for (const auto cell : World.Grid().AllCells())
        EXPECT_EQ(cell.Chemical, 0);
}

TEST_F(Step, SetupModeMarksOnlyWhileCarryingFromTheResourceOn) {
    Build(true, 1);
    TAgent& a = World.Agents()[0];
    a.HomeX = 0;
    a.HomeY = 10;
    World.Grid().Cell(12, 10).IsResource = true;
    Place(0, 11, 10, 0);
    TStepEvents events = DoStep(World, Straight());
    EXPECT_EQ(a.CellX, 12);
    EXPECT_FALSE(a.Searching);
    EXPECT_EQ(events.FoundResource, 1);
    EXPECT_EQ(World.Grid().Cell(11, 10).Chemical, 0) << "a searching agent leaves no mark";
    // Carrying: aims home (180) and, with no scent, walks along the aim; the first mark goes on
    // the resource cell it leaves.
    events = DoStep(World, Straight());
    EXPECT_EQ(a.CellX, 11);
    EXPECT_EQ(World.Grid().Cell(12, 10).Chemical, 50);
    EXPECT_EQ(events.FoundResource, 0);
}

TEST_F(Step, ArrivingHomeSearchesAgainBeforeTheMark) {
    Build(true, 1);
    TAgent& a = World.Agents()[0];
    a.HomeX = 20;
    a.HomeY = 20;
    Place(0, 20, 20, 0, false);
    const TStepEvents events = DoStep(World, Straight());
    EXPECT_TRUE(a.Searching);
    EXPECT_EQ(events.ReturnedHome, 1);
    EXPECT_EQ(a.CellX, 19) << "turned about: 180";
    EXPECT_EQ(World.Grid().Cell(20, 20).Chemical, 0);
}

TEST_F(Step, LaterAgentsOverwriteTheEnteredCellAndBothMarkTheLeftOne) {
    Build(false, 2);
    Place(0, 5, 5, 0);
    Place(1, 5, 5, 0);
    World.Agents()[1].KnowsCenter = 1; // plain data: State records it whatever the mode
    World.Agents()[1].CenterX = 5;
    World.Agents()[1].CenterY = 5; // on the centre: aims 0, walks east like agent 0
    DoStep(World, Straight());
    EXPECT_EQ(World.Grid().Cell(5, 5).Chemical, 100);
    EXPECT_EQ(World.Grid().Cell(6, 5).LastAgent, 1);
    EXPECT_EQ(World.Grid().Cell(6, 5).State, 1);
}

TEST_F(Step, AgentsSenseMarksOfEarlierAgentsInTheSameStep) {
    Build(false, 2);
    Place(0, 10, 10, 0);   // leaves (10, 10), marking it with 20
    Place(1, 10, 11, 270); // its one-candidate cone is (10, 10)
    DoStep(World, Straight(20), ESensing::Keep);
    EXPECT_EQ(World.Sensing()[1].ScentSum, 20);
    EXPECT_EQ(World.Agents()[1].CellY, 10) << "20 is above the scent threshold: it follows";
}

TEST_F(Step, SaturatesInsteadOfOverflowing) {
    Build(false, 1);
    Place(0, 3, 3, 0);
    World.Grid().Cell(3, 3).Chemical = kChemicalMax - 10;
    DoStep(World, Straight(100));
    EXPECT_EQ(World.Grid().Cell(3, 3).Chemical, kChemicalMax);
}

// The hash mixes a small value's zero bytes at once; it must be the hash of all eight bytes, at
// every width's edge and for negative values.
TEST(WorldHash, SmallValuesMixAsTheirEightBytes) {
    uint64_t fast = 0xCBF29CE484222325ull;
    uint64_t bytewise = fast;
    for (const int64_t v :
         {int64_t{0}, int64_t{1}, int64_t{255}, int64_t{256}, int64_t{65535}, int64_t{65536},
          int64_t{kChemicalMax}, int64_t{4294967295}, int64_t{4294967296}, int64_t{-1},
          int64_t{-256}, INT64_MIN, INT64_MAX}) {
        fast = hash_detail::Mix(fast, v);
        bytewise = hash_detail::MixBytewise(bytewise, v);
        EXPECT_EQ(fast, bytewise) << v;
    }
}

// The whole state after many steps, pinned by the seeds: any change to a rule, to the order of
// the generator's draws or to the arithmetic shows here, in every build and on every platform.
TEST(Determinism, PinnedWorldsAfterManySteps) {
    const struct {
        const char* Name;
        TSetupValues Values;
        const char* Method; // as the setup leaves it, or "roulette"
        int32_t Steps;
        uint64_t Hash;
    } cases[] = {
        {"default world", TSetupValues{}, "", 1000, 0x84f15aed57d69b20},
        {"plain world", TSetupValues{6, 200, false, false, 404, 404}, "", 1000, 0x721b79a64975a76f},
        {"many agents, centre known", TSetupValues{2, 10000, true, true, 404, 404}, "roulette", 200,
         0xc1536eab5a1aef7a},
    };
    for (const auto& c : cases) {
        TWorld world;
        world.Rng.SeedSource = FixedSeed(1);
        TSetupValues values = c.Values;
        values.DrawsLayers = false;
        SetupWorld(world, values);
        StepParameters p;
        p.SniffMethod = std::string(c.Method) == "roulette"
                            ? kRouletteWheel
                            : SniffMethodAfterSetup(c.Values.SetupMode);
        for (int32_t i = 0; i < c.Steps; ++i)
            DoStep(world, p, i + 1 == c.Steps ? ESensing::Keep : ESensing::Discard);
        EXPECT_EQ(WorldHash(world), c.Hash) << c.Name;
    }
}

// What the agents sensed is written only by a step asked to keep it; stepping without keeping
// it changes nothing else, and until a step keeps it again nothing can read the stale records.
TEST(SensingRecords, KeptOnlyWhenAskedAndRefusedWhenStale) {
    for (const bool setupMode : {true, false}) {
        TWorld kept;
        TWorld discarded;
        for (TWorld* w : {&kept, &discarded}) {
            w->Rng.SeedSource = FixedSeed(8);
            TSetupValues values;
            values.NumberOfAgents = 400;
            values.SetupMode = setupMode;
            values.DrawsLayers = false;
            SetupWorld(*w, values);
        }
        StepParameters p;
        p.SniffMethod = SniffMethodAfterSetup(setupMode);
        for (int32_t i = 0; i < 150; ++i) {
            DoStep(kept, p, ESensing::Keep);
            DoStep(discarded, p, i == 149 ? ESensing::Keep : ESensing::Discard);
            if (i == 0) {
                EXPECT_FALSE(discarded.SensingCurrent());
                EXPECT_THROW(discarded.Sensing(), std::logic_error);
                EXPECT_THROW(WorldHash(discarded), std::logic_error);
            }
        }
        ASSERT_TRUE(discarded.SensingCurrent());
        EXPECT_EQ(WorldHash(discarded), WorldHash(kept)) << "setup mode " << setupMode;
        int32_t following = 0;
        for (std::size_t i = 0; i < kept.Agents().size(); ++i) {
            const TAgentSensing& a = kept.Sensing()[i];
            const TAgentSensing& b = discarded.Sensing()[i];
            EXPECT_EQ(a.Chemical, b.Chemical) << i;
            EXPECT_EQ(a.ScentSum, b.ScentSum) << i;
            following += a.ScentSum > kScentThreshold ? 1 : 0;
        }
        EXPECT_GT(following, 0) << "the records compared hold scent";
    }
}

// Whether a world keeps pictures changes nothing of its state: the cells take the same gray
// levels and painted chemical with layers as without.
TEST(Determinism, AWorldWithLayersEvolvesAsOneWithout) {
    for (const bool setupMode : {true, false}) {
        TWorld drawn;
        TWorld bare;
        for (TWorld* w : {&drawn, &bare}) {
            w->Rng.SeedSource = FixedSeed(5);
            TSetupValues values;
            values.CellSize = 5;
            values.NumberOfAgents = 300;
            values.SetupMode = setupMode;
            values.DrawsLayers = w == &drawn;
            SetupWorld(*w, values);
        }
        StepParameters p;
        p.EvaporationRate = Rate("0.2");
        p.SniffMethod = SniffMethodAfterSetup(setupMode);
        for (int32_t i = 0; i < 60; ++i) {
            const ESensing sensing = i == 59 ? ESensing::Keep : ESensing::Discard;
            DoStep(drawn, p, sensing);
            DoStep(bare, p, sensing);
        }
        EXPECT_EQ(WorldHash(drawn), WorldHash(bare)) << "setup mode " << setupMode;
        int32_t darkCells = 0;
        for (const auto cell : bare.Grid().AllCells())
            darkCells += cell.GrayLevel < 255 ? 1 : 0;
        EXPECT_GT(darkCells, 0) << "trails were painted, so the comparison covers repaints";
    }
}

// Two worlds set up alike from Values, the randomize seed Seed.
void SetUpAlike(TWorld& A, TWorld& B, uint32_t Seed, const TSetupValues& Values) {
    for (TWorld* w : {&A, &B}) {
        w->Rng.SeedSource = FixedSeed(Seed);
        SetupWorld(*w, Values);
    }
}

// Differing pixels of the two worlds' layers, both layers counted.
int64_t PixelsApart(const TWorld& A, const TWorld& B) {
    int64_t apart = 0;
    const std::pair<const TRasterLayer*, const TRasterLayer*> layers[] = {
        {A.CellLayer(), B.CellLayer()}, {A.AgentLayer(), B.AgentLayer()}};
    for (const auto& [layerA, layerB] : layers) {
        const TRasterLayer& a = *layerA;
        const TRasterLayer& b = *layerB;
        const auto pixels =
            static_cast<std::size_t>(a.Width()) * static_cast<std::size_t>(a.Height());
        for (std::size_t i = 0; i < pixels; ++i)
            apart += a.Pixels()[i] != b.Pixels()[i] ? 1 : 0;
    }
    return apart;
}

// A world stepped with its painting put off, painting every K-th step and the last, has the
// pictures, pixel for pixel, and the state of one painted every step, after each step that
// paints: for squares that meet (even cells) and that overlap by a pixel (odd cells, where the
// order of painting shows), in both modes.
TEST(Stepper, PaintingPutOffLeavesThePicturesOfEveryStepPainted) {
    const struct {
        int32_t CellSize;
        bool SetupMode;
        int32_t PaintEvery;
    } cases[] = {{2, false, 7},   {3, false, 1000}, {3, true, 5},
                 {5, true, 1000}, {5, false, 2},    {7, true, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell size " << c.CellSize << ", setup mode "
                                        << c.SetupMode << ", painting every " << c.PaintEvery);
        TWorld every;
        TWorld later;
        TSetupValues values;
        values.CellSize = c.CellSize;
        values.NumberOfAgents = 400;
        values.SetupMode = c.SetupMode;
        SetUpAlike(every, later, 3, values);
        const TWorld start = every.Clone();
        StepParameters p;
        p.EvaporationRate = Rate("0.3");
        p.SniffMethod = SniffMethodAfterSetup(c.SetupMode);
        TStepper stepper(later);
        constexpr int32_t kSteps = 120;
        int32_t paintings = 0;
        for (int32_t i = 1; i <= kSteps; ++i) {
            const ESensing sensing = i == kSteps ? ESensing::Keep : ESensing::Discard;
            const bool paints = i % c.PaintEvery == 0 || i == kSteps;
            const TStepEvents a = DoStep(every, p, sensing);
            const TStepEvents b =
                stepper.Step(p, sensing, paints ? EPictures::Paint : EPictures::Later);
            ASSERT_EQ(a.FoundResource, b.FoundResource) << "step " << i;
            ASSERT_EQ(a.ReturnedHome, b.ReturnedHome) << "step " << i;
            ASSERT_EQ(stepper.PicturesBehind(), !paints) << "step " << i;
            if (paints) {
                ASSERT_EQ(PixelsApart(every, later), 0) << "step " << i;
                ++paintings;
            }
        }
        EXPECT_EQ(WorldHash(later), WorldHash(every));
        EXPECT_GT(paintings, 0);
        EXPECT_GT(PixelsApart(every, start), 0)
            << "cells were repainted, so the comparison covers them";
    }
}

// More steps put off than the notes count: the cells noted so far are painted on the way, and the
// pictures still come out as those of every step painted.
TEST(Stepper, PutsOffMoreStepsThanItsNotesCount) {
    TWorld every;
    TWorld later;
    TSetupValues values;
    values.CellSize = 3;
    values.NumberOfAgents = 30;
    values.SetupMode = false;
    values.PanelWidth = values.PanelHeight = 60;
    SetUpAlike(every, later, 9, values);
    StepParameters p;
    p.EvaporationRate = Rate("0.1");
    p.SniffMethod = kRouletteWheel;
    TStepper stepper(later);
    constexpr int32_t kSteps = UINT16_MAX + 100;
    for (int32_t i = 1; i <= kSteps; ++i) {
        DoStep(every, p, ESensing::Discard);
        stepper.Step(p, ESensing::Discard, i == kSteps ? EPictures::Paint : EPictures::Later);
    }
    EXPECT_EQ(PixelsApart(every, later), 0);
}

} // namespace
} // namespace ambrevil
