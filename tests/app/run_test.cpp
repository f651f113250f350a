// SPDX-License-Identifier: MIT
#include "app/memory_estimate.h"
#include "app/run.h"
#include "app/state/series_file.h"
#include "base/big_memory.h"
#include "temp_folder.h"

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator, which glibc's figures do not see (its header is not shipped by
// every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace ambrevil::app {
namespace {

namespace fs = std::filesystem;

class RunFiles : public TTempFolderTest {
protected:
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TRunControl Control;
};

// One agent next to the resource block, walking straight at it, with its home two cells behind
// it on the same row. Evaporation 0.5 takes every cell from 10 to 5 in the first step and keeps
// it there, so no cone of the narrow sniff (angle 0) sums above the scent threshold except over
// the marks, and method "none" keeps the step the straight walk chose: the agent shuttles
// home -> resource -> home in a cycle of four steps.
TEST_F(RunFiles, CsvCountsFollowAWorldWhoseOutcomeIsKnown) {
    TRunOptions options;
    options.Setup.NumberOfAgents = 1;
    options.Step.AngleThreshold = 0;
    options.Step.WiggleThreshold = 0;
    options.Step.MarkStrength = 100;
    options.Step.SniffMethod = 0;
    options.Steps = 6;
    options.CsvPath = Path("counts.csv");

    TWorld world;
    world.Rng.SeedSource = FixedSeed(3);
    options.Setup.DrawsLayers = false;
    SetupWorld(world, options.Setup);
    ASSERT_TRUE(world.Grid().Cell(32, 34).IsResource && !world.Grid().Cell(31, 34).IsResource);
    TAgent& agent = world.Agents()[0];
    agent.CellX = 31;
    agent.CellY = 34;
    agent.HomeX = 30;
    agent.HomeY = 34;
    agent.Heading = 0;
    agent.Searching = true;
    const int64_t cells = 67 * 67;

    const TRunResult result = RunSetUpWorld(world, options, 0, Control);
    ASSERT_EQ(result.Error, "");
    // Marks: the carrier leaves 100 on (32,34) in step 2 and on (31,34) in step 3; each mark
    // then loses 5 a step. The searcher marks nothing.
    const int64_t base = 5 * cells;
    EXPECT_EQ(Read(options.CsvPath),
              "step,searching,carrying,found_resource,returned_home,total_chemical,dark_cells\n"
              "1,0,1,1,0," +
                  std::to_string(base) + ",0\n" +                      // enters (32,34)
                  "2,0,1,0,0," + std::to_string(base + 100) + ",1\n" + // back to (31,34)
                  "3,0,1,0,0," + std::to_string(base + 195) + ",2\n" + // home (30,34)
                  "4,1,0,0,1," + std::to_string(base + 185) + ",2\n" + // turns, out to (31,34)
                  "5,0,1,1,0," + std::to_string(base + 175) + ",2\n" + // enters (32,34) again
                  "6,0,1,0,0," + std::to_string(base + 265) + ",2\n");
    EXPECT_EQ(result.Totals.FoundResource, 2);
    EXPECT_EQ(result.Totals.ReturnedHome, 1);
    EXPECT_EQ(result.Final.Step, 6);
    EXPECT_EQ(result.Final.Carrying, 1);
}

// The RGB of pixel X, Y in the PNG at Path, read back with libpng.
struct TPngPixels {
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<uint8_t> Rgb;
    std::array<int, 3> At(int32_t X, int32_t Y) const {
        const std::size_t i = (static_cast<std::size_t>(Y) * Width + X) * 3;
        return {Rgb[i], Rgb[i + 1], Rgb[i + 2]};
    }
};

TPngPixels ReadPng(const std::string& Path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    TPngPixels out;
    if (!png_image_begin_read_from_file(&image, Path.c_str())) {
        ADD_FAILURE() << Path << ": " << image.message;
        return out;
    }
    image.format = PNG_FORMAT_RGB;
    out.Rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.Rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << Path << ": " << image.message;
        out.Rgb.clear();
        return out;
    }
    out.Width = image.width;
    out.Height = image.height;
    return out;
}

using TRgb = std::array<int, 3>;
constexpr TRgb kGreen{0, 128, 0};
constexpr TRgb kRed{255, 0, 0};
constexpr TRgb kGray{128, 128, 128};
constexpr TRgb kWhite{255, 255, 255};

TEST_F(RunFiles, PictureShowsTheResourceAndTheAgentsAboveTheCells) {
    TRunOptions options;
    options.Steps = 1;
    options.PngPath = Path("world.png");
    TWorld world;
    world.Rng.SeedSource = FixedSeed(1);
    SetupWorld(world, options.Setup);
    ASSERT_EQ(RunSetUpWorld(world, options, 0, Control).Error, "");

    const TPngPixels png = ReadPng(options.PngPath);
    ASSERT_EQ(png.Width, 404u);
    ASSERT_EQ(png.Height, 404u);
    // The resource block's centre cell (34, 34) spans pixels 201 .. 206.
    EXPECT_EQ(png.At(201, 201), kGreen);
    EXPECT_EQ(png.At(206, 206), kGreen);
    EXPECT_EQ(png.At(192, 204), kGreen) << "the block's left edge, cell 32";
    EXPECT_EQ(png.At(191, 204), kWhite) << "cell 31, blank after evaporation";
    // The agent layer shows the agents where the step found them: on their homes, which are red
    // origin cells. A dot of radius 2 is red inside with a gray rim, which covers the origin's
    // red at the rim's pixels.
    const TAgent& agent = world.Agents()[0];
    const int32_t x = agent.HomeX * 6 + 3;
    const int32_t y = agent.HomeY * 6 + 3;
    EXPECT_EQ(png.At(x, y), kRed);
    EXPECT_EQ(png.At(x - 2, y), kGray);
    EXPECT_EQ(png.At(x - 3, y), kRed) << "the origin cell beside the dot";
}

TEST_F(RunFiles, FramesEveryKStepsArePaddedAndMatchTheFinalPicture) {
    TRunOptions options;
    options.Steps = 10;
    options.PngEvery = 4;
    options.PngPath = Path("f-{step}.png");
    ASSERT_TRUE(RunOne(options, 0, 9, Control).Completed);
    EXPECT_EQ(Names(), (std::vector<std::string>{"f-0000000000.png", "f-0000000004.png",
                                                 "f-0000000008.png"}));

    TRunOptions single;
    single.Steps = 8;
    single.PngPath = Path("last.png");
    ASSERT_TRUE(RunOne(single, 0, 9, Control).Completed);
    EXPECT_EQ(Read(Path("f-0000000008.png")), Read(single.PngPath));
}

// A run's frames and those of its continuation, which goes on from the step it stopped at with
// steps of its own, sort together in step order.
TEST_F(RunFiles, FramesOfARunAndItsContinuationSortInStepOrder) {
    TRunOptions options;
    options.PngEvery = 4;
    options.PngPath = Path("f-{step}.png");
    options.Setup.DrawsLayers = true;
    TWorld world;
    BuildSeededWorld(world, options.Setup, 0, 9, true);
    options.Steps = 8;
    ASSERT_TRUE(RunSetUpWorld(world, options, 0, Control).Completed);
    options.Steps = 100;
    ASSERT_TRUE(RunSetUpWorld(world, options, 0, Control).Completed);
    std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 3u + 25) << "frames 0 .. 8, then 12 .. 108 (8 written again)";
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(std::stoll(names[i - 1].substr(2)), std::stoll(names[i].substr(2))) << names[i];
}

// A run that throws (a value no world can hold, memory running out) fails as a run that could not
// write a file does: its reason given, its temporaries gone, the runs after it not started.
TEST_F(RunFiles, ARunThatThrowsFailsAndLeavesNothing) {
    TRunOptions options;
    options.Steps = 5;
    options.Runs = 3;
    options.CsvPath = Path("c-{run}.csv");
    options.Step.AngleThreshold = 500; // refused by the first step, after the series is opened
    const std::vector<TRunResult> results = RunBatch(options, 1, 1, Control);
    EXPECT_FALSE(results[0].Completed);
    EXPECT_EQ(results[0].Error,
              "run 0: the run failed: the angle threshold must be from 0 to 180 degrees, got 500");
    EXPECT_FALSE(results[1].Completed) << "the failure stops the runs not yet started";
    EXPECT_TRUE(Control.Failed);
    EXPECT_TRUE(Names().empty()) << "no series, no temporary";
}

// Steps N0 .. N1 of the default world with seed 5, each with its checkpoints, series and state.
class Series : public RunFiles {
protected:
    TRunOptions Options(int32_t Steps, const std::string& Csv) const {
        TRunOptions options;
        options.Steps = Steps;
        options.CheckpointEvery = 10;
        options.CsvPath = Path(Csv);
        options.DumpPath = Path("state.json");
        return options;
    }
};

// A stopped run keeps its series up to its last save; resumed with the same series it ends it
// byte for byte as the uninterrupted run does, the rows written after the save dropped.
TEST_F(Series, AResumedRunContinuesTheSeriesOfItsState) {
    TRunOptions whole = Options(40, "whole.csv");
    whole.CheckpointEvery = 0;
    whole.DumpPath.clear();
    ASSERT_TRUE(RunOne(whole, 0, 5, Control).Completed);

    TWorld first;
    BuildSeededWorld(first, whole.Setup, 0, 5, false);
    ASSERT_TRUE(RunSetUpWorld(first, Options(25, "part.csv"), 0, Control).Completed);
    // As a stop would leave it: the state of step 20 (the last checkpoint before 25 is the end's
    // own state, so write the one of step 20 again), the series beyond it.
    TWorld saved;
    BuildSeededWorld(saved, whole.Setup, 0, 5, false);
    TRunOptions twenty = Options(20, "unused.csv");
    twenty.CsvPath.clear();
    ASSERT_TRUE(RunSetUpWorld(saved, twenty, 0, Control).Completed);
    EXPECT_EQ(CheckSeriesToContinue(Path("part.csv"), saved), "");

    TRunOptions rest = Options(20, "part.csv");
    rest.ResumePath = Path("state.json");
    ASSERT_TRUE(RunSetUpWorld(saved, rest, 0, Control).Completed);
    EXPECT_EQ(Read(Path("part.csv")), Read(Path("whole.csv")));
}

TEST_F(Series, ASeriesThatIsNotTheStatesIsRefused) {
    TWorld world;
    TRunOptions options = Options(12, "c.csv");
    BuildSeededWorld(world, options.Setup, 0, 5, false);
    ASSERT_TRUE(RunSetUpWorld(world, options, 0, Control).Completed);
    const std::string series = Read(Path("c.csv"));
    const auto refusal = [&](const std::string& Text) {
        std::ofstream(Path("x.csv"), std::ios::binary) << Text;
        return CheckSeriesToContinue(Path("x.csv"), world);
    };
    const std::string ours = "'" + Path("x.csv") + "' is not the series of the state resumed: ";
    EXPECT_EQ(refusal(series), "");
    EXPECT_EQ(refusal(""), "") << "an empty file begins a new series";
    EXPECT_EQ(refusal("a,b\n"), ours + "its first line is not the header 'step,searching,"
                                       "carrying,found_resource,returned_home,total_chemical,"
                                       "dark_cells'");
    EXPECT_EQ(refusal(series.substr(0, series.rfind('\n', series.size() - 2) + 1)),
              ours + "it ends at step 11, before the state's step 12");
    std::string changed = series;
    changed.replace(changed.rfind(','), 1, "1,");
    EXPECT_EQ(refusal(changed), ours + "its counts at step 12 are not the state's");
    std::string skipped = series;
    skipped.erase(skipped.find("\n3,") + 1, skipped.find("\n4,") - skipped.find("\n3,"));
    EXPECT_EQ(refusal(skipped), ours + "row 3 is not step 3's");
    EXPECT_EQ(CheckSeriesToContinue(Path("none.csv"), world), "") << "a new series";
}

// Each world of a batch runs alone on its thread: its files are byte for byte those of the same
// run made by itself with randomize seed V + r.
TEST_F(RunFiles, BatchRunsMatchTheSameRunsMadeAlone) {
    TRunOptions batch;
    batch.Steps = 60;
    batch.Runs = 2;
    batch.PngPath = Path("b-{run}.png");
    batch.CsvPath = Path("b-{run}.csv");
    batch.DumpPath = Path("b-{run}.json");
    const std::vector<TRunResult> results = RunBatch(batch, 41, 2, Control);
    ASSERT_EQ(results.size(), 2u);
    for (int32_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        ASSERT_TRUE(results[r].Completed) << results[r].Error;
        EXPECT_EQ(results[r].RandomizeSeed, 41u + r);
        TRunOptions alone = batch;
        alone.Runs = 1;
        alone.RandomizeSeed = 41 + r;
        alone.PngPath = Path("a.png");
        alone.CsvPath = Path("a.csv");
        alone.DumpPath = Path("a.json");
        TRunControl control;
        const TRunResult single = RunOne(alone, 0, 41 + r, control);
        EXPECT_EQ(single.Summary, results[r].Summary);
        const std::string n = std::to_string(r);
        EXPECT_EQ(Read(Path("b-" + n + ".png")), Read(alone.PngPath));
        EXPECT_EQ(Read(Path("b-" + n + ".csv")), Read(alone.CsvPath));
        EXPECT_EQ(Read(Path("b-" + n + ".json")), Read(alone.DumpPath));

        TWorld world; // and the same as the plain run that draws nothing
        RunWorld(world, alone);
        EXPECT_EQ(Summary(world), single.Summary);
    }
    EXPECT_NE(results[0].Summary, results[1].Summary);
    EXPECT_EQ(Control.RunsDone.load(), 2);
    EXPECT_EQ(Control.StepsDone.load(), 120);
}

TEST_F(RunFiles, AStoppedRunLeavesItsCompletedFramesAndNoPartialFile) {
    std::atomic<int> interrupt{0};
    Control.Interrupt = &interrupt;
    TRunOptions options;
    options.Steps = 50;
    options.PngEvery = 10;
    options.PngPath = Path("f-{step}.png");
    options.CsvPath = Path("c.csv");
    options.DumpPath = Path("d.json");
    // The first 20 steps write frames 0, 10 and 20; the stop then arrives before the next step:
    // the series and the state are abandoned, the frames kept.
    TWorld world;
    world.Rng.SeedSource = FixedSeed(2);
    SetupWorld(world, options.Setup);
    TRunOptions first = options;
    first.Steps = 20;
    first.CsvPath.clear();
    first.DumpPath.clear();
    ASSERT_TRUE(RunSetUpWorld(world, first, 0, Control).Completed);
    interrupt = 2;
    const TRunResult stopped = RunSetUpWorld(world, options, 0, Control);
    EXPECT_FALSE(stopped.Completed);
    EXPECT_EQ(stopped.Error, "");
    EXPECT_EQ(Names(), (std::vector<std::string>{"f-0000000000.png", "f-0000000010.png",
                                                 "f-0000000020.png"}))
        << "no series, no state, no temporary";

    const std::vector<TRunResult> none = RunBatch(options, 1, 2, Control);
    EXPECT_FALSE(none[0].Completed);
    EXPECT_EQ(Names().size(), 3u);
}

TEST_F(RunFiles, AFileThatCannotBeWrittenStopsTheBatchWithTheOptionNamed) {
    TRunOptions options;
    options.Steps = 5;
    options.Runs = 3;
    options.CsvPath = Path("missing/c-{run}.csv");
    const std::vector<TRunResult> results = RunBatch(options, 1, 1, Control);
    EXPECT_EQ(results[0].Error, "--csv: cannot write '" + Path("missing/c-0.csv") +
                                    "': the folder '" + Path("missing/") + "' does not exist");
    EXPECT_FALSE(results[1].Completed) << "the failure stops the runs not yet started";
    EXPECT_TRUE(Names().empty());
}

// A device that takes no more (or a pipe whose reader left) ends the run at the first write that
// fails, not after the remaining steps.
TEST_F(RunFiles, AFullDeviceEndsTheRunAtTheFirstFailedWrite) {
    TRunOptions options;
    options.Steps = 20000;
    options.CsvPath = "/dev/full";
    const TRunResult result = RunOne(options, 0, 1, Control);
    EXPECT_FALSE(result.Completed);
    EXPECT_EQ(result.Error, "--csv: cannot write '/dev/full': No space left on device");
    EXPECT_LT(Control.StepsDone.load(), options.Steps / 2);

    options.Steps = 5;
    options.CsvPath.clear();
    options.DumpPath = "/dev/full";
    EXPECT_EQ(RunOne(options, 0, 1, Control).Error,
              "--dump: cannot write '/dev/full': No space left on device");
}

TEST(MemoryEstimate, RefusesWorldsThatDoNotFitAndNamesTheOptions) {
    TRunOptions large;
    large.Setup.PanelWidth = 4040;
    large.Setup.PanelHeight = 4040;
    large.Setup.CellSize = 2;
    large.Setup.NumberOfAgents = 1000000;
    const uint64_t world = WorldBytes(large);

    const uint64_t gib = 1ull << 30;
    EXPECT_EQ(CheckMemory(large, 1, 24 * gib), "");
    EXPECT_EQ(CheckMemory(large, 1, 0), "") << "an unknown limit refuses nothing";
    const std::string one = CheckMemory(large, 1, world / 2);
    EXPECT_EQ(one.rfind("--width, --height, --cell-size, --agents: the run needs about ", 0), 0u)
        << one;
    const std::string many = CheckMemory(large, 128, 24 * gib);
    EXPECT_NE(many.find("--jobs"), std::string::npos) << many;
    EXPECT_NE(many.find("128 worlds at once"), std::string::npos) << many;
    EXPECT_EQ(many.find('\n'), std::string::npos);
}

// Bytes the allocator has handed out and not taken back, with the large blocks mapped directly.
std::size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes() + big_memory::MappedBytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + big_memory::MappedBytes();
#endif
}

// The estimate counts what building a world allocates: a field added to the cells or the agents
// and left out of it would let a world too large for the machine start and fail half way.
TEST(MemoryEstimate, CountsWhatBuildingAWorldAllocates) {
    for (const bool pictures : {false, true}) {
        TRunOptions options;
        options.Setup.PanelWidth = 1200;
        options.Setup.PanelHeight = 800;
        options.Setup.CellSize = 2;
        options.Setup.NumberOfAgents = 60000;
        options.Setup.DrawsLayers = pictures;
        options.Threads = 1; // the bands of a step on several threads are made by the stepper
        if (pictures)
            options.PngPath = "w.png";
        const std::size_t before = AllocatedBytes();
        std::size_t built = 0;
        {
            TWorld world;
            SetupWorld(world, options.Setup);
            built = AllocatedBytes() - before;
        }
        // With pictures the estimate also counts the picture's buffers, made only when it is
        // written: one composite and its rows, at most 5 of the 8 bytes a pixel the layers take.
        const auto pixels = static_cast<std::size_t>(1200 * 800);
        const std::size_t writing = pictures ? 10 * pixels : 0;
        EXPECT_GE(WorldBytes(options) + built / 50, built) << "pictures " << pictures;
        EXPECT_LE(WorldBytes(options), built + writing + built / 10) << "pictures " << pictures;
    }
}

TEST(MemoryEstimate, TheLowestKnownLimitCounts) {
    EXPECT_EQ(LowestLimit({24, 0, 0, 0}), 24u) << "unknown limits count for nothing";
    EXPECT_EQ(LowestLimit({24, 8, 0, 16}), 8u);
    EXPECT_EQ(LowestLimit({0, 0, 0, 16}), 16u);
    EXPECT_EQ(LowestLimit({0, 0}), 0u);
    EXPECT_LE(MachineMemoryBytes(), static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                                        static_cast<uint64_t>(sysconf(_SC_PAGESIZE)));
}

} // namespace
} // namespace ambrevil::app
