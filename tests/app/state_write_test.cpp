#include "app/run.h"
#include "app/state_write.h"
#include "first_world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>

namespace ambrevil::app {
namespace {

TEST(StateDump, HoldsTheFirstWorldAndReadsBack) {
    RunOptions options;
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
    std::vector<TAgentSensing> sensing;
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
    std::vector<TAgent> agents(sensing.size());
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

} // namespace
} // namespace ambrevil::app
