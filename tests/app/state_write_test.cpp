// SPDX-License-Identifier: MIT
#include "app/io/png_stream.h"
#include "app/memory_estimate.h"
#include "app/png_picture.h"
#include "app/run.h"
#include "app/state/state_file.h"
#include "app/state/state_read.h"
#include "app/state/state_write.h"
#include "first_world.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <charconv>
#include <filesystem>
#include <random>

namespace ambrevil::app {
namespace {

TEST(StateDump, HoldsTheFirstWorldAndReadsBack) {
    TRunOptions options;
    options.Steps = 40;
    options.RandomizeSeed = 1;
    options.Step.SniffMethod = kHillClimbing;
    TWorld world;
    RunWorld(world, options);
    const auto doc = nlohmann::json::parse(StateJson(world));
    EXPECT_EQ(doc["format"], "ambrevil-state/1");
    EXPECT_EQ(doc["col_count"], 67);
    EXPECT_EQ(doc["half_cell"], 3);
    EXPECT_EQ(doc["step_count"], 40);
    EXPECT_EQ(doc["rng_state"], world.Rng.State);
    ASSERT_EQ(doc["origins"].size(), 10u);
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_EQ(doc["origins"][k], nlohmann::json({test::kFirstWorldOrigins[k].Column,
                                                     test::kFirstWorldOrigins[k].Row}))
            << k;
    const auto& cells = doc["cells"];
    const std::size_t index = 13 * 67 + 57; // row-major
    EXPECT_EQ(cells["is_origin"][index], 1);
    EXPECT_EQ(cells["chemical"][index], world.Grid().Cell(57, 13).Chemical);
    EXPECT_EQ(cells["distances"][index][1], 0);
    EXPECT_EQ(cells["chemical"].size(), 67u * 67u);
    ASSERT_EQ(doc["agents"].size(), 200u);
    const auto& a = doc["agents"][7];
    const TAgent& agent = world.Agents()[7];
    EXPECT_EQ(a["heading"], agent.Heading);
    EXPECT_EQ(a["searching"], agent.Searching);
    const TAgentSensing& sensed = world.Sensing()[7];
    ASSERT_EQ(a["candidates"].size(), sensed.Candidates.size());
    EXPECT_EQ(a["scent_sum"], sensed.ScentSum);
    for (std::size_t k = 0; k < sensed.Candidates.size(); ++k)
        EXPECT_EQ(a["shares"][k].get<double>(), sensed.Share(k));
}

TEST(StateDump, SharesAreWrittenInTheirShortestRoundTripForm) {
    // Every share c / total x 100 of totals up to 400, an agent with two candidates holding c
    // and the rest. A general-purpose JSON writer prints some of them longer than needed
    // (20.359281437125748 for 20.35928143712575).
    TSensingList sensing;
    std::vector<std::string> want;
    const auto shortest = [](double Share) {
        char text[64];
        std::string digits(text, std::to_chars(text, text + sizeof text, Share).ptr);
        return digits.find('.') == std::string::npos ? digits + ".0" : digits;
    };
    for (int32_t total = 1; total <= 400; ++total) {
        for (int32_t c = 0; c <= total; ++c) {
            TAgentSensing& sensed = sensing.emplace_back();
            sensed.Candidates.push_back({1, 0});
            sensed.Candidates.push_back({0, 1});
            sensed.Chemical = {c, total - c};
            want.push_back(shortest(PortableShare(c, total)));
            want.push_back(shortest(PortableShare(total - c, total)));
        }
    }
    TWorld world;
    TAgentList agents(sensing.size());
    world.Adopt(TGrid(), std::move(agents), std::move(sensing), nullptr, nullptr);
    const std::string json = StateJson(world);
    std::vector<std::string> written;
    const std::string key = "\"shares\":[";
    for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
        const std::size_t end = json.find(']', at);
        std::string list = json.substr(at + key.size(), end - at - key.size()) + ",";
        for (std::size_t from = 0, comma; (comma = list.find(',', from)) != std::string::npos;
             from = comma + 1)
            written.push_back(list.substr(from, comma - from));
    }
    ASSERT_EQ(written.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(written[i], want[i]) << i;
    EXPECT_NE(json.find("[100.0,0.0"), std::string::npos);
    const auto doc = nlohmann::json::parse(json);
    EXPECT_EQ(doc["agents"][0]["shares"][1].get<double>(), 100.0);
}

class StateFileWrite : public TTempFolderTest {
protected:
    // The folder's names, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A name ending in .gz is written gzip-compressed, others as text; both load back to the world.
TEST_F(StateFileWrite, ANameEndingInGzIsCompressed) {
    TRunOptions options;
    options.Steps = 30;
    options.RandomizeSeed = 2;
    TWorld world;
    RunWorld(world, options);
    const std::string text = StateJson(world);
    ASSERT_EQ(WriteStateFile(world, Path("s.json")), "");
    ASSERT_EQ(WriteStateFile(world, Path("s.json.gz")), "");
    EXPECT_EQ(Read(Path("s.json")), text);
    const std::string packed = Read(Path("s.json.gz"));
    EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
    EXPECT_LT(packed.size(), text.size() / 3);
    for (const char* name : {"s.json", "s.json.gz"}) {
        TWorld loaded;
        ASSERT_EQ(LoadStateFile(Path(name), loaded, StateLimitsOfThisMachine()), "") << name;
        EXPECT_EQ(StateJson(loaded), text) << name;
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"s.json", "s.json.gz"}));
}

// A stop asked for while the state is written, or a device that takes nothing, ends the write:
// the file is left as it was and no temporary stays.
TEST_F(StateFileWrite, AStopOrAFailedWriteLeavesTheOldFile) {
    TRunOptions options;
    options.Setup.CellSize = 2;
    options.Setup.NumberOfAgents = 5000;
    options.Steps = 1;
    options.RandomizeSeed = 3;
    TWorld world;
    RunWorld(world, options);
    std::ofstream(Path("s.json")) << "old";
    for (const char* name : {"s.json", "s.json.gz"}) {
        int asked = 0;
        const std::string why = WriteStateFile(world, Path(name), [&asked] { return ++asked > 1; });
        EXPECT_EQ(why, "cannot write '" + Path(name) + "': stopped") << name;
        EXPECT_GT(asked, 1) << name << ": the stop was asked for while writing";
    }
    EXPECT_EQ(Read(Path("s.json")), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"s.json"});
    EXPECT_EQ(WriteStateFile(world, "/dev/full"),
              "cannot write '/dev/full': " + std::string(std::strerror(ENOSPC)));
}

// libpng's simplified writer, which coded the pictures whole before they were streamed: the rows
// must give its bytes, so that pictures and states stay as they were.
std::string WholePng(int32_t Width, int32_t Height, const std::vector<uint32_t>& Pixels) {
    std::vector<uint8_t> rgb(Pixels.size() * 3);
    PixelsToRgb(Pixels.data(), static_cast<int32_t>(Pixels.size()), rgb.data());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(Width);
    image.height = static_cast<png_uint_32>(Height);
    image.format = PNG_FORMAT_RGB;
    // A first call sizes the output, the second writes it; empty on failure.
    png_alloc_size_t size = 0;
    std::string out;
    const bool sized = png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    out.resize(sized ? size : 0);
    if (!sized || !png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr))
        out.clear();
    else
        out.resize(size);
    png_image_free(&image);
    return out;
}

// The pictures in a state are the PNG that the simplified writer makes of the same pixels,
// encoded a row at a time; the decoder reads them back, and other kinds of PNG too.
TEST(PngStream, RowsEncodeAndDecodeAsTheWholePictureDoes) {
    std::mt19937 random(5);
    for (const auto& size : {std::pair{1, 1}, std::pair{37, 3}, std::pair{404, 404}}) {
        const int32_t width = size.first;
        const int32_t height = size.second;
        std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
        for (uint32_t& pixel : pixels) // runs of a few colours, as a world's layers hold
            pixel = 0xFF000000u | (random() % 4 == 0 ? random() & 0xFFFFFFu : 0x808080u);
        const std::string whole = WholePng(width, height, pixels);
        ASSERT_FALSE(whole.empty());
        std::string streamed;
        ASSERT_EQ(StreamPng(
                      width, height,
                      [&](int32_t Row, uint8_t* Rgb) {
                          for (int32_t x = 0; x < width; ++x) {
                              const uint32_t p = pixels[std::size_t(Row) * width + x];
                              Rgb[3 * x] = uint8_t(p >> 16);
                              Rgb[3 * x + 1] = uint8_t(p >> 8);
                              Rgb[3 * x + 2] = uint8_t(p);
                          }
                      },
                      [&](const char* Data, std::size_t Size) { streamed.append(Data, Size); }),
                  "");
        EXPECT_TRUE(streamed == whole) << width << " x " << height;
        std::vector<uint32_t> decoded(pixels.size());
        TPngDecoder decoder(width, height, decoded.data());
        for (std::size_t at = 0; at < streamed.size(); at += 5)
            ASSERT_EQ(
                decoder.Push(streamed.data() + at, std::min<std::size_t>(5, streamed.size() - at)),
                "");
        EXPECT_EQ(decoder.Finish(), "");
        EXPECT_TRUE(decoded == pixels) << width << " x " << height;
    }
}

} // namespace
} // namespace ambrevil::app
