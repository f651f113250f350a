// SPDX-License-Identifier: MIT
#include "app/io/base64.h"
#include "app/io/byte_sink.h"
#include "app/io/gzip_stream.h"
#include "app/io/png_stream.h"
#include "app/memory_estimate.h"
#include "app/png_picture.h"
#include "app/run.h"
#include "app/state/state_file.h"
#include "app/state/state_read.h"
#include "app/state/state_write.h"
#include "simulation/setup.h"
#include "simulation/world_hash.h"
#include "temp_folder.h"
#include "trickle_source.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace ambrevil::app {
namespace {

// The settings table's limits with Memory bytes of memory (0: not checked).
TStateLimits Limits(uint64_t Memory) {
    // Start from the machine's own limits so that only the memory check changes; a test that
    // passes 0 still has the remaining limits applied.
    TStateLimits limits = StateLimitsOfThisMachine();
    limits.MemoryBytes = Memory;
    return limits;
}

// A world from fixed seeds, with or without pictures, stepped Steps times.
void Build(TWorld& World, bool Pictures, bool SetupMode, int32_t CellSize, int32_t Steps,
           const StepParameters& Parameters) {
    // The fixed seed has to be in place before SetupWorld runs. Two worlds built with the same
    // arguments are then equal, which lets a test build one world to 200 steps and another to 100
    // and compare them.
    World.Rng.SeedSource = FixedSeed(4);
    TSetupValues values;
    values.DrawsLayers = Pictures;
    values.SetupMode = SetupMode;
    values.CellSize = CellSize;
    values.NumberOfAgents = 300;
    SetupWorld(World, values);
    // Only the last step keeps its sensing, so the candidates and shares that a saved state lists
    // are those of the step it was saved after. With Steps at 0 the world stays as the setup left
    // it.
    for (int32_t i = 0; i < Steps; ++i)
        DoStep(World, Parameters, i + 1 == Steps ? ESensing::Keep : ESensing::Discard);
}

std::vector<uint32_t> PixelsOf(const TRasterLayer& Layer) {
    // The product is taken in size_t, and the pixels are copied out so that two pictures can be
    // compared with one ==.
    return {Layer.Pixels(),
            Layer.Pixels() + static_cast<std::size_t>(Layer.Width()) * Layer.Height()};
}

// Stepping on from a saved state is stepping on from the world itself: the same state, the same
// pictures. Cell size 7 makes squares overlap, so the pictures hold history the cells do not.
TEST(StateLoad, ResumingEqualsRunningOn) {
    // All four pairings are run, because the setup mode chooses the sniffing method and the
    // pictures are a part of the state that may be absent.
    for (const bool setupMode : {true, false}) {
        for (const bool pictures : {true, false}) {
            StepParameters parameters;
            parameters.SniffMethod = SniffMethodAfterSetup(setupMode);
            parameters.EvaporationRate = *TExtended::FromDecimal("0.3");
            // Whole runs 200 steps without a break, while half runs 100, is saved, and the world
            // loaded from it runs the other 100. Half keeps its sensing at step 100 and whole
            // discards it there, so the comparison also shows that keeping it does not change the
            // run.
            TWorld whole;
            Build(whole, pictures, setupMode, 7, 200, parameters);
            TWorld half;
            Build(half, pictures, setupMode, 7, 100, parameters);
            const std::string saved = StateJson(half);
            TWorld resumed;
            ASSERT_EQ(LoadStateJson(saved, resumed, StateLimitsOfThisMachine()), "");
            EXPECT_EQ(StateJson(resumed), saved) << "a state loads back to itself";
            // The sensing is kept at i == 99, the 200th step overall, just as Build kept it for
            // whole. Otherwise the two state texts below could differ in their agents' sensing
            // alone.
            for (int32_t i = 0; i < 100; ++i)
                DoStep(resumed, parameters, i == 99 ? ESensing::Keep : ESensing::Discard);
            EXPECT_EQ(WorldHash(resumed), WorldHash(whole));
            EXPECT_EQ(StateJson(resumed), StateJson(whole));
            // This has to be an ASSERT: the lines below dereference the layers, and a null one
            // would crash the test instead of failing it.
            ASSERT_EQ(resumed.CellLayer() != nullptr, pictures);
            if (pictures) {
                // Comparing inside EXPECT_TRUE keeps a failure from printing lists of pixels.
                EXPECT_TRUE(PixelsOf(*resumed.CellLayer()) == PixelsOf(*whole.CellLayer()));
                EXPECT_TRUE(PixelsOf(*resumed.AgentLayer()) == PixelsOf(*whole.AgentLayer()));
            }
        }
    }
}

// Each row changes a good state in one way; the loader must name what is wrong and leave the
// world it was given alone.
using json = nlohmann::ordered_json;

// The state Text with Change made to it, edited in place: the fields keep the order the reader
// needs (sizes before lists).
std::string Edited(const std::string& Text, const std::function<void(json&)>& Change) {
    // The ordered json type keeps the fields in the order of the text, where the plain one would
    // sort them by name and put the lists before the sizes. dump() writes no spaces, so the result
    // stays as compact as the text that other tests search by fragments.
    json doc = json::parse(Text);
    Change(doc);
    return doc.dump();
}

TEST(StateLoad, RefusesDamagedAndImpossibleStates) {
    TWorld source;
    StepParameters parameters;
    // Cell size 6 and Build's 300 agents fix the numbers in the messages below: a grid of 67 x 67
    // = 4489 cells with coordinates up to 66, agents numbered 0 to 299, and pictures of 404 x 404
    // pixels. Changing either argument means changing those rows.
    Build(source, true, true, 6, 30, parameters);
    const std::string good = StateJson(source);
    // Each call parses the good text afresh, so no row sees the change of another.
    const auto edited = [&good](const std::function<void(json&)>& Change) {
        return Edited(good, Change);
    };
    // The text with one field moved to the end.
    const auto movedLast = [&edited](const char* Field) {
        return edited([Field](json& d) {
            // The value is copied out before the erase, which would leave a reference to it
            // dangling. Assigning to a name that an ordered object no longer holds appends it, and
            // that is what puts the field last.
            json value = d[Field];
            d.erase(Field);
            d[Field] = value;
        });
    };
    // The text with the value at Place written as Text, which may be any JSON number.
    const auto raw = [&edited](const std::function<json&(json&)>& Place, const std::string& Text) {
        std::string text = edited([&Place](json& d) { Place(d) = "\x02"; });
        const std::string mark = "\"\\u0002\"";
        return text.replace(text.find(mark), mark.size(), Text);
    };
    std::string smallPicture;
    // A sound PNG of the wrong size, so that the row using it can only be refused for its 3 x 3
    // pixels and not for damage.
    ASSERT_EQ(StreamPng(
                  3, 3,
                  [](int32_t, uint8_t* Rgb) {
                      // Rgb walks on three bytes a pixel, filling one row of three pixels for each
                      // call.
                      for (int32_t x = 0; x < 3; ++x, Rgb += 3)
                          Rgb[0] = 0x10, Rgb[1] = 0x20, Rgb[2] = 0x30;
                  },
                  [&](const char* Data, std::size_t Size) { smallPicture.append(Data, Size); }),
              "");
    // Want is looked for anywhere in the message, so some rows give the whole refusal and others
    // only the field that must be named.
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
         "pictures: no panel_width before it"},
        {"without the panel or pictures", edited([](json& d) {
             // The pictures have to go as well. They need the panel's size before them, so with
             // them present the refusal would come from the pictures, as in the row above; without
             // them the missing field is noticed only once the whole state has been read.
             d.erase("panel_height");
             d.erase("pictures");
         }),
         "panel_height: missing"},
        {"sizes after the lists", movedLast("col_count"), "origins: no col_count before it"},
        {"format after the lists", movedLast("format"), "comes before \"format\""},
        {"no format", edited([](json& d) { d.erase("format"); }), "comes before \"format\""},
        {"format not a string", edited([](json& d) { d["format"] = 2; }), "\"format\" is not"},
        {"a field twice", good.substr(0, good.size() - 2) + ",\"agents\":[]}",
         "agents: given twice"},
        {"cell size below the runner's", edited([](json& d) { d["cell_size"] = 1; }),
         "cell_size: expected a whole number from 2 to 20, got 1"},
        {"panel above the runner's", edited([](json& d) { d["panel_width"] = 32000; }),
         "panel_width: expected a whole number from 1 to 4040, got 32000"},
        {"step count of 30 digits",
         raw([](json& d) -> json& { return d["step_count"]; }, "123456789012345678901234567890"),
         "step_count: expected a whole number from 0 to 2147483646, got "
         "123456789012345678901234567890"},
        {"generator state past 64 bits, which must not wrap",
         raw([](json& d) -> json& { return d["rng_state"]; }, "18446744073709551617"),
         "rng_state: expected a whole number from 0 to 4294967295, got 18446744073709551617"},
        {"a heading given as a real",
         raw([](json& d) -> json& { return d["agents"][3]["heading"]; }, "90.0"),
         "agents[3].heading: expected a whole number from 0 to 360, got 90.0"},
        {"a column longer than the grid", edited([](json& d) { d["cells"]["state"].push_back(0); }),
         "cells.state: expected 4489 entries, got more"},
        {"a cell's last agent past the agents",
         edited([](json& d) { d["cells"]["last_agent"][7] = 300; }),
         "cells.last_agent[7]: expected a whole number from 0 to 299, got 300"},
        {"no agents", edited([](json& d) { d["agents"] = json::array(); }),
         "agents: expected from 1 to 1000000 agents, got 0"},
        {"nine candidates", edited([](json& d) {
             // Agent 4 may already have candidates, so pushing nine more takes it past the limit
             // of 8 whatever it held. A brace pair of numbers becomes the array [1,1].
             for (int k = 0; k < 9; ++k)
                 d["agents"][4]["candidates"].push_back({1, 1});
         }),
         "agents[4].candidates: expected at most 8 entries, got more"},
        {"share out of a double's range",
         raw([](json& d) -> json& { return d["agents"][2]["shares"][0]; }, "1e400"),
         "agents[2].shares[0]: a number out of range, got 1e400"},
        {"share not a number", edited([](json& d) { d["agents"][2]["shares"][0] = "12"; }),
         "agents[2].shares[0]: expected a number, got \"12\""},
        {"an agent without its heading", edited([](json& d) { d["agents"][5].erase("heading"); }),
         "agents[5].heading: missing"},
        {"trailing text", good + "{}", "not a state file: parse error"},
        {"a control character in a string",
         R"({"format": "ambrevil-)"
         "\x01"
         R"(state/1"})",
         "not a state file: parse error"},
        {"picture of another size",
         edited([&](json& d) { d["pictures"]["cell_layer"] = EncodeBase64(smallPicture); }),
         "pictures.cell_layer: a picture of 3 x 3 pixels, not 404 x 404"},
        {"picture cut short", edited([](json& d) {
             // Half the text, rounded down to a multiple of 4, is still valid base64: 1004
             // characters give 502, then 125 groups, then 500. The cut therefore reaches the PNG
             // decoder and is not refused as bad base64.
             std::string cut = d["pictures"]["cell_layer"];
             d["pictures"]["cell_layer"] = cut.substr(0, cut.size() / 2 / 4 * 4);
         }),
         "pictures.cell_layer: a damaged PNG picture"},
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
             // An offset of [0, 0] is the agent's own cell, which is not a neighbour it could move
             // to.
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
             // The grid has 67 cells a side, so 99 lies outside it.
             d["origins"][9] = {0, 99};
         }),
         "origins[9]"},
        {"angle past 180", edited([](json& d) { d["step_values"]["angle"] = 181; }),
         "step_values.angle: expected a whole number from 0 to 180, got 181"},
        {"wiggle as a real",
         raw([](json& d) -> json& { return d["step_values"]["wiggle"]; }, "2.5"),
         "step_values.wiggle: expected a whole number from 0 to 180, got 2.5"},
        {"mark past the table's", edited([](json& d) { d["step_values"]["mark"] = 101; }),
         "step_values.mark: expected a whole number from 0 to 100, got 101"},
        {"evaporation past 1",
         raw([](json& d) -> json& { return d["step_values"]["evaporation"]; }, "1.0000000001"),
         "step_values.evaporation: expected a decimal from 0 to 1, got 1.0000000001"},
        {"evaporation below 0", edited([](json& d) { d["step_values"]["evaporation"] = -0.5; }),
         "step_values.evaporation: expected a decimal from 0 to 1, got -0.5"},
        {"evaporation as text", edited([](json& d) { d["step_values"]["evaporation"] = "0.5"; }),
         "step_values.evaporation: expected a decimal from 0 to 1, got \"0.5\""},
        {"evaporation of more digits than a rate is read with",
         raw([](json& d) -> json& { return d["step_values"]["evaporation"]; },
             "0." + std::string(2000, '1')),
         "step_values.evaporation: expected a decimal from 0 to 1, got 0.111"},
        {"an unknown method", edited([](json& d) { d["step_values"]["method"] = "best\n"; }),
         "step_values.method: expected \"hill\", \"roulette\" or \"none\", got \"best?\""},
        {"a method by its number", edited([](json& d) { d["step_values"]["method"] = 2; }),
         "step_values.method: expected \"hill\", \"roulette\" or \"none\", got 2"},
        {"step values not an object", edited([](json& d) {
             // A brace list of two numbers makes an array, here in place of the object. The good
             // state was written without step values, so the rows that set a single one create the
             // object on the way, as the last field and with nothing else in it.
             d["step_values"] = {45, 25};
         }),
         "step_values: expected an object, got [45,25]"},
        {"a step value twice",
         raw([](json& d) -> json& { return d["step_values"]["angle"]; }, "40,\"angle\":41"),
         "step_values.angle: given twice"},
        {"step values twice",
         good.substr(0, good.size() - 2) + ",\"step_values\":{},\"step_values\":{}}",
         "step_values: given twice"},
    };
    for (const auto& c : cases) {
        TWorld world;
        // 77 here and 7 below are marks that the loader must leave standing: a refused load may
        // change neither the world nor the step values, even when the fault is found after most of
        // the state has been read.
        world.Rng.State = 77;
        TStepValues values;
        values.MarkStrength = 7;
        const std::string why = LoadStateJson(c.Text, world, StateLimitsOfThisMachine(), &values);
        EXPECT_NE(why.find(c.Want), std::string::npos) << c.Name << ": " << why;
        // The refusal must stay on one line even when it quotes the input, which is why the row
        // with the method "best\n" expects "best?".
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.Name;
        EXPECT_FALSE(world.HasWorld()) << c.Name;
        EXPECT_EQ(world.Rng.State, 77u) << c.Name;
        EXPECT_EQ(values.MarkStrength, 7) << c.Name;
    }
}

// The step values a state carries come back as written, the rate digit for digit; a state
// without them, or without some, gives the defaults in their place (the method the setup mode
// leaves chosen), and one written without them holds none.
TEST(StateLoad, StepValuesComeBackAsWritten) {
    TWorld world;
    Build(world, false, false, 6, 5, StepParameters());
    // The rate is handed over as text, not as a double, so that its digits can be compared
    // exactly.
    const auto values = [](int32_t Angle, int32_t Wiggle, int32_t Mark, const char* Rate,
                           int32_t Method) {
        TStepValues v;
        v.AngleThreshold = Angle;
        v.WiggleThreshold = Wiggle;
        v.MarkStrength = Mark;
        v.EvaporationRate = Rate;
        v.SniffMethod = Method;
        return v;
    };
    // The first three rows take in both ends of the ranges: 0 and 180 for the two angles, 0 and
    // 100 for the mark, 0 and 1 for the rate. The last rate has more digits than a double can
    // hold, so it comes back whole only if it is kept as a decimal.
    for (const TStepValues& written :
         {values(45, 25, 50, "0.5", kHillClimbing), values(0, 180, 100, "1", 0),
          values(180, 0, 0, "0", kRouletteWheel),
          values(30, 60, 7, "0.05000000000000000000000001", kHillClimbing)}) {
        const std::string text = StateJson(world, &written);
        TWorld loaded;
        TStepValues read;
        ASSERT_EQ(LoadStateJson(text, loaded, StateLimitsOfThisMachine(), &read), "");
        EXPECT_EQ(read, written) << written.EvaporationRate;
        // Writing what was read must give the same text again, so nothing is lost or rounded in
        // either direction.
        EXPECT_EQ(StateJson(loaded, &read), text) << written.EvaporationRate;
        // The step values travel beside the world and are not part of it, so the hash is the same
        // whichever of them the state carries.
        EXPECT_EQ(WorldHash(loaded), WorldHash(world));
    }
    // Without a pointer to step values the writer leaves the field out altogether, instead of
    // writing an empty object or the defaults.
    EXPECT_EQ(nlohmann::json::parse(StateJson(world)).count("step_values"), 0u);

    // The world was built with setup mode off, so a missing method reads as roulette. A name the
    // reader does not know, such as "later", is skipped with its value. 5.00E-2 comes back as
    // "0.05", and the method "none" as 0.
    const struct {
        const char* Name;
        const char* StepValues; // as a state's text holds them; "": none
        TStepValues Read;
    } cases[] = {
        {"none: the defaults, roulette in a plain world", "",
         values(45, 25, 50, "0.5", kRouletteWheel)},
        {"some, and one of a later writer", R"({"mark":20,"later":[1]})",
         values(45, 25, 20, "0.5", kRouletteWheel)},
        {"a rate with an exponent and trailing zeros", R"({"evaporation":5.00E-2,"method":"none"})",
         values(45, 25, 50, "0.05", 0)},
    };
    for (const auto& c : cases) {
        std::string text = StateJson(world);
        // The last closing brace is the state's own, so the fields go in as its final member; an
        // empty text adds nothing.
        if (*c.StepValues != '\0')
            text.insert(text.rfind('}'), std::string(",\"step_values\":") + c.StepValues);
        TWorld loaded;
        TStepValues read;
        // A value other than the default of 45 shows that a load which succeeds also resets the
        // fields the state does not give, instead of leaving what the caller had there.
        read.AngleThreshold = 1;
        ASSERT_EQ(LoadStateJson(text, loaded, StateLimitsOfThisMachine(), &read), "") << c.Name;
        EXPECT_EQ(read, c.Read) << c.Name;
    }
}

// Every field of the header, left out, moved first, moved last, and given a value of another type
// or out of range, and the lists before the sizes they need: each loads the same world or is
// refused naming the field, in whatever order the fields come.
TEST(StateLoad, HeaderFieldsAreCheckedInAnyOrder) {
    TWorld source;
    Build(source, false, true, 6, 30, StepParameters());
    const std::string good = StateJson(source);
    const json doc = json::parse(good);
    // Builds the object anew with Field ahead of or behind the others, which keep their order. The
    // loop passes over Field so that it appears once; a second one would be refused as given twice
    // and hide what the row tests.
    const auto moved = [&doc](const std::string& Field, bool First) {
        json out = json::object();
        if (First)
            out[Field] = doc[Field];
        for (const auto& [key, value] : doc.items())
            if (key != Field)
                out[key] = value;
        if (!First)
            out[Field] = doc[Field];
        return out.dump();
    };
    const auto with = [&doc](const std::string& Field, const json& Value) {
        // Assigning to a name the ordered object already has keeps its place, so only the value
        // differs from the good state.
        json out = doc;
        out[Field] = Value;
        return out.dump();
    };
    const auto without = [&doc](const std::string& Field) {
        json out = doc;
        out.erase(Field);
        return out.dump();
    };
    struct TCase {
        std::string Name;
        std::string Text;
        std::string Field; // named in the refusal; empty: the state loads
    };
    std::vector<TCase> cases;
    // Most of the values in Outside lie just past a limit: 21 for a cell size of at most 20, 4041
    // for a panel of at most 4040, 4294967296 for a generator state that ends at 4294967295. Null
    // for the setup mode is a value of another type. The panel's fields are not marked Sized
    // because this state has no pictures, which are what needs them early.
    const struct {
        const char* Field;
        bool Sized; // needed before the lists
        json Outside;
    } fields[] = {
        {"format", true, "ambrevil-state/2"},
        {"cell_size", true, 21},
        {"half_cell", true, -1},
        {"col_count", true, 0},
        {"row_count", true, 4041},
        {"panel_width", false, 4041},
        {"panel_height", false, 0},
        {"setup_mode", false, nullptr},
        {"step_count", false, -1},
        {"rng_state", false, 4294967296},
    };
    for (const auto& f : fields) {
        const std::string field = f.Field;
        cases.push_back({field + " left out", without(field), field});
        cases.push_back({field + " first", moved(field, true), ""});
        // Moved last, a size comes after the lists that depend on it and is refused by name; a
        // field the lists do not need may come at the end and the state still loads.
        cases.push_back({field + " last", moved(field, false), f.Sized ? field : ""});
        cases.push_back(
            {field + " a string", with(field, field == "format" ? json(1) : json("5")), field});
        cases.push_back({field + " out of range", with(field, f.Outside), field});
    }
    // The agents can be read before the cells as long as the sizes have come, so this order loads
    // the same world.
    cases.push_back({"agents before the cells", moved("cells", false), ""});
    // The agents first of the lists and a size after them: the agents need every size.
    for (const char* size : {"cell_size", "half_cell", "col_count", "row_count"}) {
        // Copies the single values except one size, then adds the agents, the cells, the origins
        // and last that size. The agents are the first list the reader meets, so the refusal has
        // to come from them.
        json out = json::object();
        for (const auto& [key, value] : doc.items())
            if (!value.is_structured() && key != size)
                out[key] = value;
        for (const char* list : {"agents", "cells", "origins", size})
            out[list] = doc[list];
        cases.push_back({std::string("agents before the cells and ") + size, out.dump(), size});
    }
    // The grid's two sizes are there but the cell size is not, and the lone agent is empty. The
    // refusal must name the missing size, not a field the agent lacks.
    cases.push_back({"one agent and no cell size",
                     R"({"format":"ambrevil-state/1","col_count":5,"row_count":5,"agents":[{}]})",
                     "cell_size"});
    for (const TCase& c : cases) {
        TWorld world;
        world.Rng.State = 77;
        const std::string why = LoadStateJson(c.Text, world, StateLimitsOfThisMachine());
        if (c.Field.empty()) {
            EXPECT_EQ(why, "") << c.Name;
            // Where no world was loaded, 0 takes the place of its hash, so the row fails with a
            // mismatch and WorldHash is not called on a world that is not there.
            EXPECT_EQ(world.HasWorld() ? WorldHash(world) : 0, WorldHash(source)) << c.Name;
            continue;
        }
        // Only the field's name is looked for, since the wording differs between a missing, a
        // misplaced and a wrong value.
        EXPECT_NE(why.find(c.Field), std::string::npos) << c.Name << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.Name;
        EXPECT_FALSE(world.HasWorld()) << c.Name;
        EXPECT_EQ(world.Rng.State, 77u) << c.Name;
    }
}

std::string FileText(const std::string& Path) {
    // Opened as binary so that the bytes arrive unchanged. A file that cannot be opened gives an
    // empty text, which the caller has to check for.
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A state written before the panel's size moved to the header: the same text as one written now
// once the two fields are moved after the other sizes.
std::string WithPanelAmongTheSizes(std::string Text) {
    // The slice begins at the comma before panel_width and ends before the comma or brace after
    // panel_height's value; the + 1 steps over panel_height's own leading comma, where the search
    // would otherwise stop. From ],"panel_width":404,"panel_height":404} it takes
    // ,"panel_width":404,"panel_height":404 and, since the comma goes along, the text stays valid
    // JSON at both places. The two fields must stand side by side, width first.
    const std::size_t at = Text.find(",\"panel_width\":");
    const std::size_t end = Text.find_first_of(",}", Text.find(",\"panel_height\":") + 1);
    const std::string panel = Text.substr(at, end - at);
    Text.erase(at, end - at);
    // The new place is looked up after the erase, so the position is right for the shortened text.
    return Text.insert(Text.find(",\"setup_mode\""), panel);
}

// States written by the writer before it streamed (the files in states/, with the panel after
// the agents) load, write back with the same values, and step on to where that writer's own run
// ended: its summary's hash after 40 and 30 steps.
TEST(StateLoad, StatesOfTheEarlierWriterLoad) {
    // The second file's run used roulette and a rate of 0.3, the first one's the default
    // parameters. Stepping on with other values would end in another hash.
    StepParameters plain;
    plain.SniffMethod = kRouletteWheel;
    plain.EvaporationRate = *TExtended::FromDecimal("0.3");
    // Steps is what remained of the earlier run: 20 of 40 steps for the first file, 15 of 30 for
    // the second.
    const struct {
        const char* File;
        StepParameters Parameters;
        int32_t Steps;
        const char* Hash;
        bool Pictures;
    } cases[] = {
        {"v1-setup-pictures.json", StepParameters(), 20, "69142cb4d992214a", true},
        {"v1-plain.json", plain, 15, "13e638b3bde3f873", false},
    };
    for (const auto& c : cases) {
        const std::string text = FileText(std::string(AMBREVIL_STATE_FIXTURES) + "/" + c.File);
        // A wrong folder or a missing file stops here, where it is plain, and not later as a parse
        // error from an empty text.
        ASSERT_FALSE(text.empty()) << c.File;
        TWorld world;
        TStepValues values;
        ASSERT_EQ(LoadStateJson(text, world, StateLimitsOfThisMachine(), &values), "") << c.File;
        EXPECT_EQ(world.DrawsLayers(), c.Pictures) << c.File;
        // They hold no step values: the defaults, the method the setup leaves chosen.
        TStepValues defaults;
        defaults.SniffMethod = SniffMethodAfterSetup(world.SetupMode);
        EXPECT_EQ(values, defaults) << c.File;
        // The state is written without step values because the files hold none, and with the panel
        // moved, which is the one difference allowed between the two texts.
        EXPECT_EQ(StateJson(world), WithPanelAmongTheSizes(text)) << c.File;
        for (int32_t i = 0; i < c.Steps; ++i)
            DoStep(world, c.Parameters, i + 1 == c.Steps ? ESensing::Keep : ESensing::Discard);
        EXPECT_EQ(HashText(WorldHash(world)), c.Hash) << c.File;
    }
}

// The survey, which the page takes before it has the browser decode a state's pictures: the
// pictures' PNG bytes of a state the load takes, and the load's own refusal of a state whose
// header or pictures' sizes are wrong, found before any picture is decoded.
TEST(StateSurvey, GivesThePicturesOrTheLoadsRefusal) {
    TWorld source;
    StepParameters parameters;
    Build(source, true, true, 6, 10, parameters);
    const std::string good = StateJson(source);
    const auto edited = [&good](const std::function<void(json&)>& Change) {
        return Edited(good, Change);
    };
    // Decodes a picture's text in one piece. Finish is needed besides Push, as only the end of the
    // input tells whether the last group is complete. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    const auto pngOf = [](const std::string& Base64) {
        TBase64Decoder decoder;
        std::string bytes;
        EXPECT_TRUE(decoder.Push(Base64, bytes) && decoder.Finish());
        return bytes;
    };
    const json doc = json::parse(good);
    const TStateSurvey survey = SurveyStateJson(good, StateLimitsOfThisMachine());
    EXPECT_EQ(survey.Why, "");
    // The survey hands back the PNG bytes themselves, freed of base64 but not decoded into pixels.
    EXPECT_EQ(survey.CellLayer, pngOf(doc["pictures"]["cell_layer"]));
    EXPECT_EQ(survey.AgentLayer, pngOf(doc["pictures"]["agent_layer"]));
    for (const char* file : {"v1-setup-pictures.json", "v1-plain.json"}) {
        const std::string text = FileText(std::string(AMBREVIL_STATE_FIXTURES) + "/" + file);
        const TStateSurvey older = SurveyStateJson(text, StateLimitsOfThisMachine());
        EXPECT_EQ(older.Why, "") << file;
        // Both older files must pass, and the one saved without pictures must give an empty layer,
        // not a refusal.
        EXPECT_EQ(older.CellLayer.empty(), std::string(file) == "v1-plain.json") << file;
    }

    // The beginning of a PNG (its signature, a whole IHDR chunk, the first IDAT's length and
    // name) that claims a picture too large to decode, and nothing after it.
    const std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x02\0\0\0"
                           "\x6c\x12\xd1\x6e\0\0\x10\0IDAT",
                           41);
    // The tail of an object whose opening is in the row that uses it: the closing braces end the
    // pictures and then the whole state. That row also has a "pictures" nested inside "junk",
    // which must not be taken for the state's own.
    const std::string pictures =
        R"(, "pictures": {"cell_layer": ")" + std::string(doc["pictures"]["cell_layer"]) + R"("}})";
    const struct {
        const char* Name;
        std::string Text;
        const char* Want;
    } cases[] = {
        {"not JSON", "\x1f\x8b junk", "not a state file: parse error"},
        {"pictures in a file that is no state",
         R"({"junk": [{"pictures": {"cell_layer": ")" + std::string(doc["pictures"]["cell_layer"]) +
             R"("}}])" + pictures,
         "not a state file: \"pictures\" comes before \"format\": \"ambrevil-state/1\""},
        {"no format before its end", R"({"junk": 1})",
         "not a state file: \"format\" is not \"ambrevil-state/1\""},
        {"a cell size out of range", edited([](json& d) { d["cell_size"] = 1; }),
         "cell_size: expected a whole number from 2 to 20, got 1"},
        {"no setup mode", edited([](json& d) { d.erase("setup_mode"); }), "setup_mode: missing"},
        {"a picture too large",
         edited([&](json& d) { d["pictures"]["cell_layer"] = EncodeBase64(huge); }),
         "pictures.cell_layer: a picture of 20000 x 20000 pixels, not 404 x 404"},
        {"a picture that is no PNG",
         edited([](json& d) { d["pictures"]["agent_layer"] = EncodeBase64("GIF89a"); }),
         "pictures.agent_layer: not a PNG picture"},
        {"one picture", edited([](json& d) { d["pictures"].erase("agent_layer"); }),
         "pictures.agent_layer: missing"},
    };
    for (const auto& c : cases) {
        const TStateSurvey refused = SurveyStateJson(c.Text, StateLimitsOfThisMachine());
        // rfind from position 0 matches only at the start, so Want must begin the message here,
        // where the loader's table accepts it anywhere.
        EXPECT_EQ(refused.Why.rfind(c.Want, 0), 0u) << c.Name << ": " << refused.Why;
        // A refusal gives no pictures at all, even when the first was in order and only the second
        // was wrong or missing.
        EXPECT_TRUE(refused.CellLayer.empty() && refused.AgentLayer.empty()) << c.Name;
        // The load refuses them too, with the same words, but for a picture that libpng finds
        // damaged rather than foreign.
        TWorld world;
        const std::string loaded = LoadStateJson(c.Text, world, StateLimitsOfThisMachine());
        EXPECT_NE(loaded, "") << c.Name;
        // The names are compared as strings because == on two char pointers would compare
        // addresses.
        if (std::string(c.Name) != "a picture that is no PNG") {
            EXPECT_EQ(loaded, refused.Why) << c.Name;
        }
    }
}

TEST(StateLoad, ValuesCutAcrossReadsLoadTheSame) {
    TWorld source;
    StepParameters parameters;
    Build(source, true, false, 7, 12, parameters);
    const std::string text = StateJson(source);
    // The pictures are part of this state, so the cuts fall inside base64 text as well as inside
    // names and numbers. None of them may change what is read, which writing the world back and
    // comparing the whole text shows.
    for (const std::size_t step : {1u, 2u, 7u, 4093u}) {
        TTrickleSource trickle(text, step);
        TWorld world;
        ASSERT_EQ(LoadState(trickle, world, Limits(0)), "") << step;
        EXPECT_EQ(StateJson(world), text) << step;
    }
}

// The exact decimal value of Mantissa x 2^-Shift, Mantissa < 2^63.
std::string ExactDecimal(uint64_t Mantissa, int Shift) {
    std::vector<int> digits; // least significant first
    // Splits the mantissa into decimal digits, so that the multiplication below can grow far past
    // 64 bits. For a mantissa of 0 the list stays empty and the padding further down supplies the
    // zeros.
    for (uint64_t m = Mantissa; m > 0; m /= 10)
        digits.push_back(static_cast<int>(m % 10));
    for (int i = 0; i < Shift; ++i) { // x 5 each time: Mantissa x 5^Shift / 10^Shift
        int carry = 0;
        for (int& d : digits) {
            // At most 9 x 5 + 4 = 49, so the carry stays within 0 to 4 from one digit to the next.
            const int v = d * 5 + carry;
            d = v % 10;
            carry = v / 10;
        }
        for (; carry > 0; carry /= 10)
            digits.push_back(carry % 10);
    }
    // Pads until there is at least one digit before the point. For 3 x 2^-2 the product 3 x 25 =
    // 75 is stored as 5, 7; a 0 is added, and the text becomes 0.75.
    while (digits.size() <= static_cast<std::size_t>(Shift))
        digits.push_back(0);
    std::string text;
    for (std::size_t i = digits.size(); i-- > 0;) {
        text += static_cast<char>('0' + digits[i]);
        // Digit number Shift is the units digit, counted from the least significant, so the point
        // goes right after it and Shift digits follow.
        if (i == static_cast<std::size_t>(Shift))
            text += '.';
    }
    return text;
}

// A share written with more digits than a double holds is read as the double nearest to it:
// just below the midpoint to the next double it is the share, just above it is not. Hundreds of
// digits past the midpoint still decide.
TEST(StateLoad, SharesAreReadToTheNearestDoubleWhateverTheirDigits) {
    TWorld source;
    StepParameters parameters;
    Build(source, false, false, 6, 20, parameters);
    std::size_t agent = 0;
    // A share above 1 makes the exponent below at least 1 and gives the number a whole part, on
    // which the row that moves the decimal point relies.
    while (source.Sensing()[agent].Candidates.size() < 2 || source.Sensing()[agent].Share(0) <= 1.0)
        ++agent;
    const double share = source.Sensing()[agent].Share(0);
    int exponent = 0;
    // frexp gives a fraction in [0.5, 1) and a power of two. Scaling the share by 53 less that
    // exponent makes it a whole number from 2^52 up to 2^53, so the cast to an integer loses
    // nothing.
    std::frexp(share, &exponent);
    // share = m x 2^(exponent - 53); the midpoint above it is (2m + 1) x 2^(exponent - 54).
    const auto mantissa = static_cast<uint64_t>(std::ldexp(share, 53 - exponent));
    const std::string midpoint = ExactDecimal(2 * mantissa + 1, 54 - exponent);
    // Far more digits than a double can tell apart, without which the rows below would not test
    // the rounding.
    ASSERT_GT(midpoint.size(), 40u);
    std::string below = midpoint;
    // An odd number times a power of 5 ends in 5, so the last digit drops to 4 without a borrow.
    // Whatever is then appended, ...49 or ...4999, stays below the midpoint.
    below.back() = static_cast<char>(below.back() - 1);
    const std::string text = StateJson(source);
    const std::string key = "\"shares\":[";
    // Counts its way to the chosen agent by the opening of each agent's object, which works
    // because cell_x is the first field written there.
    std::size_t at = text.find("{\"cell_x\"", text.find("\"agents\":["));
    for (std::size_t i = 0; i < agent; ++i)
        at = text.find("{\"cell_x\"", at + 1);
    const std::size_t first = text.find(key, at) + key.size();
    // The first share ends at the comma before the next one or at the list's closing bracket, so
    // only shares[0] is replaced.
    const std::size_t end = text.find_first_of(",]", first);
    const auto withShare = [&](const std::string& Written) {
        return std::string(text).replace(first, end - first, Written);
    };
    // Below the midpoint the text rounds to the share and the state loads; above it the text
    // rounds to the next double, which no longer follows from the agent's other values, and the
    // state is refused. The last row writes the same number with its point moved: for 12.5 the
    // point is at 2, so it would be 0.0125e3.
    const struct {
        std::string Written;
        bool Loads;
    } cases[] = {
        {below + "9", true},
        {below + std::string(900, '9'), true},
        {midpoint + std::string(900, '0') + "1", false},
        {midpoint + "1e0", false},
        {"0.0" + below.substr(0, below.find('.')) + below.substr(below.find('.') + 1) + "e" +
             std::to_string(below.find('.') - 1 + 2),
         true},
    };
    for (const auto& c : cases) {
        TWorld world;
        const std::string why =
            LoadStateJson(withShare(c.Written), world, StateLimitsOfThisMachine());
        EXPECT_EQ(why.empty(), c.Loads) << c.Written.substr(0, 60) << ": " << why;
    }
}

// Gives Head, then Unit again and again without end.
class TEndlessSource final : public TByteSource {
public:
    TEndlessSource(std::string Head, std::string AUnit)
        : Buffer(std::move(Head)), Unit(std::move(AUnit)) {
        // The base class reads between these pointers into Buffer, so they are set only once
        // Buffer holds its final text. They would go stale if the object were copied or moved.
        Start = Cursor = Buffer.data();
        Limit = Buffer.data() + Buffer.size();
    }
    bool Refill() override {
        // The unread rest is copied out first, since Cursor points into the buffer about to be
        // replaced. A value cut off at the end of one buffer is thus continued in the next.
        std::string next(Cursor, Limit);
        // Base counts the bytes already consumed, so it must grow before Start and Cursor are
        // reset.
        Base += static_cast<uint64_t>(Cursor - Start);
        // Tops the text up to at least 64 KiB. Unit must not be empty, or this loop would not end.
        while (next.size() < (1u << 16))
            next += Unit;
        Buffer = std::move(next);
        Start = Cursor = Buffer.data();
        Limit = Buffer.data() + Buffer.size();
        // The end is never reported, so a reader that waited for a list to close would run for
        // ever and the test would hang.
        return true;
    }

private:
    std::string Buffer;
    std::string Unit;
};

// A list longer than the state allows is refused at its first entry too many, never read to its
// end (these never end); sizes that need more memory than there is are refused before anything
// is read after them.
TEST(StateLoad, ListsAndSizesAreCheckedBeforeTheyAreRead) {
    TWorld source;
    StepParameters parameters;
    Build(source, false, true, 6, 3, parameters);
    const std::string text = StateJson(source);
    // The text up to and including the opening bracket of the first column; 12 is the length of
    // "chemical":[ with its quotes, and 10 below that of "agents":[.
    const std::string cells = text.substr(0, text.find("\"chemical\":[") + 12);
    const std::string agents = text.substr(0, text.find("\"agents\":[") + 10);
    // The first agent's object with the comma after it: the search finds the },{ between two
    // agents, and + 2 takes in the brace and the comma. Repeated, it makes a list of valid agents
    // that can be refused only for its length.
    const std::string agent =
        text.substr(agents.size(), text.find("},{", agents.size()) + 2 - agents.size());
    // The sizes of the largest world, which is more than the memory given below.
    std::string header = text.substr(0, text.find(",\"origins\""));
    for (const auto& [key, value] :
         {std::pair{"cell_size", "2"}, std::pair{"half_cell", "1"}, std::pair{"col_count", "2020"},
          std::pair{"row_count", "2020"}, std::pair{"panel_width", "4040"},
          std::pair{"panel_height", "4040"}}) {
        // + 2 skips the name's closing quote and the colon, so at is where the old value begins;
        // it runs to the next comma or brace. The new sizes agree with each other (2020 cells of 2
        // pixels make 4040), which leaves the memory as the only ground for refusal.
        const std::size_t at = header.find(key) + std::strlen(key) + 2;
        header = header.substr(0, at) + value + header.substr(header.find_first_of(",}", at));
    }
    // The endless rows pass 0 for the memory, so that only the count of entries can stop them. The
    // last row gives 64 MiB, which the message rounds to 0.1 GiB, and it must fail before its
    // endless column is read.
    const struct {
        const char* Name;
        std::string Head;
        std::string Unit;
        uint64_t Memory;
        const char* Want;
    } cases[] = {
        {"endless column", cells, "0,", 0, "cells.chemical: expected 4489 entries, got more"},
        {"endless agents", agents, agent, 0, "agents: expected at most 1000000 agents, got more"},
        {"a grid larger than the memory", header + ",\"cells\":{\"chemical\":[", "0,", 64 << 20,
         "col_count, row_count: the world needs about 0.2 GiB, more than the 0.1 GiB of memory "
         "this machine has"},
    };
    for (const auto& c : cases) {
        TEndlessSource endless(c.Head, c.Unit);
        TWorld world;
        EXPECT_EQ(LoadState(endless, world, Limits(c.Memory)), c.Want) << c.Name;
        EXPECT_FALSE(world.HasWorld()) << c.Name;
    }
}

// Gives these tests a suite name of their own and the temporary folder whose Path they write to.
class StateFile : public TTempFolderTest {};

// A state is read gzip-compressed when gzip's magic bytes begin it, whatever its name, one
// member or several; damaged, cut or trailed compressed data is refused as such.
TEST_F(StateFile, GzipIsToldByItsMagicBytes) {
    TWorld source;
    StepParameters parameters;
    Build(source, true, true, 6, 5, parameters);
    const std::string text = StateJson(source);
    // Packs one text into one complete gzip member. Finish has to be called before the result is
    // used, since it writes the end of the member.
    const auto gzip = [](const std::string& Text) {
        std::string out;
        TStringSink sink(out);
        TGzipSink compressed(sink);
        compressed.Write(Text);
        compressed.Finish();
        return out;
    };
    const std::string packed = gzip(text);
    ASSERT_EQ(packed.substr(0, 2), "\x1f\x8b");
    // A member ends with four bytes of checksum and four of length, so the eighth byte from the
    // end is the checksum's first. The xor with a value other than 0 is sure to change it.
    std::string damaged = packed; // its checksum, which is read after the whole text
    damaged[damaged.size() - 8] = static_cast<char>(damaged[damaged.size() - 8] ^ 0x55);
    // The names and the contents disagree on purpose in the first two rows. The split at 1000
    // characters leaves neither member a whole JSON text, so they load only if read as one stream.
    // Taking 9 bytes off the end removes the whole trailer and one byte of the compressed data.
    const struct {
        const char* Name;
        std::string Content;
        const char* Want; // "" loads
    } cases[] = {
        {"plain.json.gz", text, ""},
        {"packed.json", packed, ""},
        {"members.gz", gzip(text.substr(0, 1000)) + gzip(text.substr(1000)), ""},
        {"damaged.gz", damaged, "not a state file: damaged gzip data"},
        {"cut.gz", packed.substr(0, packed.size() - 9),
         "not a state file: the gzip data ends early"},
        {"trailed.gz", packed + "{}", "not a state file: data after the end of the gzip stream"},
        {"empty.gz", "", "not a state file: parse error"},
    };
    for (const auto& c : cases) {
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before it is loaded.
        std::ofstream(Path(c.Name), std::ios::binary) << c.Content;
        TWorld world;
        // Starts at -1 so that the 0 expected below must have been set by the load. Bad content is
        // not a failure to read the file, so even the refused rows report 0.
        int error = -1;
        const std::string why =
            LoadStateFile(Path(c.Name), world, StateLimitsOfThisMachine(), &error);
        EXPECT_EQ(error, 0) << c.Name;
        if (*c.Want == 0) {
            EXPECT_EQ(why, "") << c.Name;
            EXPECT_EQ(StateJson(world), text) << c.Name;
        } else {
            const std::string named = std::string("'").append(Path(c.Name)).append("': ");
            // Want must follow the quoted path and the colon directly, so the message is the path
            // and then the reason with nothing in between.
            EXPECT_TRUE(why.starts_with(named) && why.find(c.Want) == named.size())
                << c.Name << ": " << why;
            EXPECT_FALSE(world.HasWorld()) << c.Name;
        }
    }
}

TEST_F(StateFile, AFileThatCannotBeReadIsNamedWithItsError) {
    // A missing file and a folder fail with different system errors, and the caller must get the
    // very code, besides its text in the message.
    for (const auto& [name, code] : {std::pair{"none.json", ENOENT}, std::pair{".", EISDIR}}) {
        TWorld world;
        // Starts at 0, the value that a file read without trouble gives, so a load that did not
        // report the failure would be noticed.
        int error = 0;
        const std::string why =
            LoadStateFile(Path(name), world, StateLimitsOfThisMachine(), &error);
        EXPECT_EQ(error, code) << name;
        EXPECT_EQ(why, "cannot read '" + Path(name) + "': " + std::strerror(code)) << name;
    }
}

} // namespace
} // namespace ambrevil::app
