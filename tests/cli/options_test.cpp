#include "cli/options.h"

#include <gtest/gtest.h>

namespace ambrevil::cli {
namespace {

ParseResult Parse(std::vector<std::string> Args) {
    return ParseOptions(Args);
}

TEST(Options, DefaultsAreTheWindowsStartingValues) {
    const ParseResult r = Parse({});
    ASSERT_EQ(r.Error, "");
    const RunOptions& o = r.Options;
    EXPECT_EQ(o.Setup.PanelWidth, 404);
    EXPECT_EQ(o.Setup.CellSize, 6);
    EXPECT_EQ(o.Setup.NumberOfAgents, 200);
    EXPECT_TRUE(o.Setup.SetupMode);
    EXPECT_FALSE(o.Setup.KnowsCenter);
    EXPECT_EQ(o.Step.AngleThreshold, 45);
    EXPECT_EQ(o.Step.WiggleThreshold, 25);
    EXPECT_EQ(o.Step.MarkStrength, 50);
    EXPECT_EQ(o.Step.EvaporationRate, 0.5L);
    EXPECT_EQ(o.Step.SniffMethod, kHillClimbing);
    EXPECT_EQ(o.Steps, 1000);
    EXPECT_EQ(o.Seed, 0u);
    EXPECT_FALSE(o.RandomizeSeed.has_value());
}

TEST(Options, ValuesAreStored) {
    const ParseResult r = Parse({"--width",          "300",
                                 "--height",         "200",
                                 "--cell-size",      "4",
                                 "--agents",         "10000",
                                 "--plain",          "--knows-center",
                                 "--angle",          "180",
                                 "--wiggle",         "0",
                                 "--mark",           "100",
                                 "--evaporation",    "0.05",
                                 "--steps",          "0",
                                 "--seed",           "4294967295",
                                 "--randomize-seed", "7",
                                 "--dump",           "out.json"});
    ASSERT_EQ(r.Error, "");
    const RunOptions& o = r.Options;
    EXPECT_EQ(o.Setup.PanelWidth, 300);
    EXPECT_EQ(o.Setup.PanelHeight, 200);
    EXPECT_EQ(o.Setup.CellSize, 4);
    EXPECT_EQ(o.Setup.NumberOfAgents, 10000);
    EXPECT_FALSE(o.Setup.SetupMode);
    EXPECT_TRUE(o.Setup.KnowsCenter);
    EXPECT_EQ(o.Step.AngleThreshold, 180);
    EXPECT_EQ(o.Step.WiggleThreshold, 0);
    EXPECT_EQ(o.Step.MarkStrength, 100);
    EXPECT_EQ(o.Step.EvaporationRate, 0.05L);
    EXPECT_EQ(o.Step.SniffMethod, kRouletteWheel) << "plain mode's forced method";
    EXPECT_EQ(o.Steps, 0);
    EXPECT_EQ(o.Seed, 4294967295u);
    EXPECT_EQ(o.RandomizeSeed, 7u);
    EXPECT_EQ(o.DumpPath, "out.json");

    EXPECT_EQ(Parse({"--plain", "--method", "hill"}).Options.Step.SniffMethod, kHillClimbing);
    EXPECT_EQ(Parse({"--method", "none"}).Options.Step.SniffMethod, 0);
    EXPECT_EQ(Parse({"--method", "roulette"}).Options.Step.SniffMethod, kRouletteWheel);
}

TEST(Options, BadInputNamesTheOptionAndWhatItAccepts) {
    const struct {
        std::vector<std::string> Args;
        const char* Error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"-h"}, "unknown option '-h' (see --help)"},
        {{"--agents"}, "--agents: missing value; expected a whole number from 1 to 10000"},
        {{"--agents", "abc"}, "--agents: expected a whole number from 1 to 10000, got 'abc'"},
        {{"--agents", "0"}, "--agents: expected a whole number from 1 to 10000, got '0'"},
        {{"--agents", "10001"}, "--agents: expected a whole number from 1 to 10000, got '10001'"},
        {{"--agents", " 5"}, "--agents: expected a whole number from 1 to 10000, got ' 5'"},
        {{"--agents", "5x"}, "--agents: expected a whole number from 1 to 10000, got '5x'"},
        {{"--agents", ""}, "--agents: expected a whole number from 1 to 10000, got ''"},
        {{"--cell-size", "1"}, "--cell-size: expected a whole number from 2 to 20, got '1'"},
        {{"--angle", "-1"}, "--angle: expected a whole number from 0 to 180, got '-1'"},
        {{"--wiggle", "181"}, "--wiggle: expected a whole number from 0 to 180, got '181'"},
        {{"--mark", "3.5"}, "--mark: expected a whole number from 0 to 100, got '3.5'"},
        {{"--steps", "99999999999999999999"},
         "--steps: expected a whole number from 0 to 2147483646, got '99999999999999999999'"},
        {{"--seed", "4294967296"},
         "--seed: expected a whole number from 0 to 4294967295, got '4294967296'"},
        {{"--evaporation", "1.5"},
         "--evaporation: expected a decimal from 0 to 1 (e.g. 0.25), got '1.5'"},
        {{"--evaporation", "0,5"},
         "--evaporation: expected a decimal from 0 to 1 (e.g. 0.25), got '0,5'"},
        {{"--evaporation", "1e-1"},
         "--evaporation: expected a decimal from 0 to 1 (e.g. 0.25), got '1e-1'"},
        {{"--evaporation", "."},
         "--evaporation: expected a decimal from 0 to 1 (e.g. 0.25), got '.'"},
        {{"--method", "best"}, "--method: expected hill, roulette or none, got 'best'"},
        {{"--dump", ""}, "--dump: expected a file name, got ''"},
        {{"--width", "20"},
         "--width, --height, --cell-size: the grid of 3 x 67 cells is smaller than 5 x 5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.Args).Error, c.Error) << c.Args[0];
    }
    EXPECT_EQ(Parse({"--width", "20", "--plain"}).Error, "") << "plain mode needs only 1 x 1";
}

TEST(Options, HelpListsEveryOptionWithRangeAndDefault) {
    EXPECT_TRUE(Parse({"--help"}).Options.Help);
    const std::string help = HelpText();
    for (const char* needle :
         {"--width N", "--height N", "--cell-size N", "from 2 to 20", "--agents N",
          "[default: 200]", "--plain", "--knows-center", "--angle N", "--wiggle N", "--mark N",
          "--evaporation N", "[default: 0.5]", "--method NAME", "--steps N", "--seed N",
          "--randomize-seed N", "--dump FILE", "--help"})
        EXPECT_NE(help.find(needle), std::string::npos) << needle;
}

} // namespace
} // namespace ambrevil::cli
