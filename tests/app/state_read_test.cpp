#include "app/run.h"
#include "app/state_read.h"
#include "app/state_write.h"
#include "simulation/setup.h"
#include "simulation/world_hash.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace ambrevil::app {
namespace {

// A world from fixed seeds, with or without pictures, stepped Steps times.
void Build(TWorld& World, bool Pictures, bool SetupMode, int32_t CellSize, int32_t Steps,
           const StepParameters& Parameters) {
    World.Rng.SeedSource = FixedSeed(4);
    SetupValues values;
    values.DrawsLayers = Pictures;
    values.SetupMode = SetupMode;
    values.CellSize = CellSize;
    values.NumberOfAgents = 300;
    SetupWorld(World, values);
    for (int32_t i = 0; i < Steps; ++i)
        DoStep(World, Parameters, i + 1 == Steps ? ESensing::Keep : ESensing::Discard);
}

std::vector<uint32_t> PixelsOf(const TRasterLayer& Layer) {
    return {Layer.Pixels(),
            Layer.Pixels() + static_cast<std::size_t>(Layer.Width()) * Layer.Height()};
}

// Stepping on from a saved state is stepping on from the world itself: the same state, the same
// pictures. Cell size 7 makes squares overlap, so the pictures hold history the cells do not.
TEST(StateLoad, ResumingEqualsRunningOn) {
    for (const bool setupMode : {true, false}) {
        for (const bool pictures : {true, false}) {
            StepParameters parameters;
            parameters.SniffMethod = SniffMethodAfterSetup(setupMode);
            parameters.EvaporationRate = *TExtended::FromDecimal("0.3");
            TWorld whole;
            Build(whole, pictures, setupMode, 7, 200, parameters);
            TWorld half;
            Build(half, pictures, setupMode, 7, 100, parameters);
            const std::string saved = StateJson(half);
            TWorld resumed;
            ASSERT_EQ(LoadStateJson(saved, resumed), "");
            EXPECT_EQ(StateJson(resumed), saved) << "a state loads back to itself";
            for (int32_t i = 0; i < 100; ++i)
                DoStep(resumed, parameters, i == 99 ? ESensing::Keep : ESensing::Discard);
            EXPECT_EQ(WorldHash(resumed), WorldHash(whole));
            EXPECT_EQ(StateJson(resumed), StateJson(whole));
            ASSERT_EQ(resumed.CellLayer() != nullptr, pictures);
            if (pictures) {
                EXPECT_TRUE(PixelsOf(*resumed.CellLayer()) == PixelsOf(*whole.CellLayer()));
                EXPECT_TRUE(PixelsOf(*resumed.AgentLayer()) == PixelsOf(*whole.AgentLayer()));
            }
        }
    }
}

// Each row changes a good state in one way; the loader must name what is wrong and leave the
// world it was given alone.
TEST(StateLoad, RefusesDamagedAndImpossibleStates) {
    TWorld source;
    StepParameters parameters;
    Build(source, true, true, 6, 30, parameters);
    const std::string good = StateJson(source);
    using nlohmann::json;
    const auto edited = [&good](const std::function<void(json&)>& Change) {
        json doc = json::parse(good);
        Change(doc);
        return doc.dump();
    };
    const struct {
        const char* Name;
        std::string Text;
        const char* Want; // a part of the message
    } cases[] = {
        {"empty", "", "not a state file"},
        {"truncated", good.substr(0, good.size() / 2), "not a state file: parse error"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "not a state file"},
        {"a list", "[1, 2, 3]", "expected a JSON object"},
        {"foreign", R"({"format": "something-else/2"})", "\"format\" is not"},
        {"missing cells", edited([](json& d) { d.erase("cells"); }), "cells: missing"},
        {"older, without the panel", edited([](json& d) { d.erase("panel_width"); }),
         "panel_width: missing"},
        {"negative chemical", edited([](json& d) { d["cells"]["chemical"][5] = -1; }),
         "cells.chemical[5]: expected a whole number from 0 to 2147483647, got -1"},
        {"real chemical", edited([](json& d) { d["cells"]["chemical"][5] = 2.5; }),
         "cells.chemical[5]"},
        {"short column", edited([](json& d) { d["cells"]["gray_level"].erase(0); }),
         "cells.gray_level: expected 4489 entries"},
        {"heading out of range", edited([](json& d) { d["agents"][3]["heading"] = 1000000000; }),
         "agents[3].heading"},
        {"agent off the grid", edited([](json& d) { d["agents"][0]["cell_x"] = 67; }),
         "agents[0].cell_x"},
        {"no neighbour", edited([](json& d) {
             d["agents"][1]["candidates"][0] = {0, 0};
         }),
         "agents[1].candidates[0]: an offset of [0, 0]"},
        {"share edited", edited([](json& d) { d["agents"][2]["shares"][0] = 12.5; }),
         "agents[2].shares[0]: does not follow"},
        {"scent sum edited", edited([](json& d) { d["agents"][2]["scent_sum"] = 3; }),
         "agents[2].scent_sum"},
        {"chemical list short",
         edited([](json& d) { d["agents"][2]["candidate_chemical"].erase(0); }),
         "agents[2].candidate_chemical"},
        {"sizes that do not fit", edited([](json& d) { d["col_count"] = 66; }),
         "do not fit together"},
        {"huge cell size", edited([](json& d) { d["cell_size"] = 1e30; }), "cell_size"},
        {"picture not base64", edited([](json& d) { d["pictures"]["cell_layer"] = "@@@@"; }),
         "pictures.cell_layer: not base64"},
        {"picture not a PNG", edited([](json& d) { d["pictures"]["agent_layer"] = "AAAA"; }),
         "pictures.agent_layer: not a PNG"},
        {"origin off the grid", edited([](json& d) {
             d["origins"][9] = {0, 99};
         }),
         "origins[9]"},
    };
    for (const auto& c : cases) {
        TWorld world;
        world.Rng.State = 77;
        const std::string why = LoadStateJson(c.Text, world);
        EXPECT_NE(why.find(c.Want), std::string::npos) << c.Name << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.Name;
        EXPECT_FALSE(world.HasWorld()) << c.Name;
        EXPECT_EQ(world.Rng.State, 77u) << c.Name;
    }
}

} // namespace
} // namespace ambrevil::app
