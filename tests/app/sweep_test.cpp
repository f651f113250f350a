// SPDX-License-Identifier: MIT
#include "app/run.h"
#include "app/summary_merge.h"
#include "app/sweep.h"
#include "app/sweep_record.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ambrevil::app {
namespace {

// Checks the way from a setting's text to a finished sweep: lists and ranges are spelt out as
// values, the values and runs are combined into numbered worlds, and each world gets its options,
// file names and summary row. The last tests join summaries written in parts and read back the
// progress record from which a stopped sweep goes on. Functions that can fail return their error
// as text, with an empty string for success, so the tests compare whole messages.
std::vector<std::string> Values(std::string_view Name, std::string_view Text) {
    std::vector<std::string> values;
    const std::string why = ReadSweepValues(SettingNamed(Name), "--x", Text, values);
    // A fatal assertion cannot be used in a function that returns a value, so a failure is only
    // recorded here, and whatever was read still goes back to the caller.
    EXPECT_EQ(why, "") << Text;
    return values;
}

TEST(SweepValues, ListsAndRangesAreWrittenOutExactly) {
    using V = std::vector<std::string>;
    // A range includes its end when the steps land on it: 0.1:0.9:0.2 gives 0.9, while 0:10:3
    // stops at 9 because 12 would pass 10. A list may mix single values and ranges, and keeps the
    // order written.
    const struct {
        const char* Name;
        const char* Text;
        // Values come back in one plain spelling, so 05 is 5 and 0.50 is 0.5; they later appear in
        // file names and summary rows.
        V Expected;
    } cases[] = {
        {"evaporation", "0.1:0.9:0.2", {"0.1", "0.3", "0.5", "0.7", "0.9"}},
        {"evaporation", "0.5:0.1:-0.2", {"0.5", "0.3", "0.1"}},
        {"evaporation", "0:0.3:0.1", {"0", "0.1", "0.2", "0.3"}},
        {"evaporation", "0.1:0.2:0.025", {"0.1", "0.125", "0.15", "0.175", "0.2"}},
        {"evaporation", "0.50,1", {"0.5", "1"}},
        {"mark", "0:10:3", {"0", "3", "6", "9"}},
        {"mark", "05,1:3:1", {"5", "1", "2", "3"}},
        {"mark", "7:7:1", {"7"}},
        {"mark", "40", {"40"}},
        {"plain", "on,off", {"on", "off"}},
        {"method", "hill,none", {"hill", "none"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Values(c.Name, c.Text), c.Expected) << c.Name << " " << c.Text;
    // No binary drift: the seventh step of 0.1 is the decimal 0.7 itself.
    const std::vector<std::string> tenths = Values("evaporation", "0:1:0.1");
    // Both ends count, so ten steps give eleven values. The check is fatal because tenths[7] is
    // read next.
    ASSERT_EQ(tenths.size(), 11u);
    TSettingValue seventh;
    ASSERT_EQ(ReadSetting(SettingNamed("evaporation"), "--x", tenths[7], seventh), "");
    EXPECT_EQ(seventh.Decimal, *TExtended::FromDecimal("0.7"));
}

TEST(SweepValues, BadListsNameTheValueAndWhy) {
    // The number in a message counts the values after ranges are written out, starting from 1:
    // 0.6:1.4:0.4 gives 0.6, 1 and 1.4, so value 3 is the bad one. For the huge range the number
    // of values is reported, not the first value outside the setting's limits.
    const struct {
        const char* Name;
        const char* Text;
        const char* Error;
    } cases[] = {
        {"mark", "5:1:1",
         "--x: the range '5:1:1' is empty: a positive step counts up, away from "
         "its end"},
        {"mark", "1:5:-1",
         "--x: the range '1:5:-1' is empty: a negative step counts down, away "
         "from its end"},
        {"evaporation", "0.1:0.5:0", "--x: the range '0.1:0.5:0' has a step of zero"},
        {"mark", "5,50,500",
         "--x: value 3 of '5,50,500': expected a whole number from 0 to 100, got '500'"},
        {"evaporation", "0.6:1.4:0.4",
         "--x: value 3 of '0.6:1.4:0.4': expected a decimal from 0 to 1 (e.g. 0.25), got '1.4'"},
        {"mark", "1,,2", "--x: the list '1,,2' has an empty item"},
        {"mark", "1,", "--x: the list '1,' has an empty item"},
        {"mark", "1:5", "--x: the range '1:5' is not from:to:step"},
        {"mark", "1:5:0.5", "--x: the range '1:5:0.5': its step is not a whole number"},
        {"method", "hill:none:1",
         "--x: the range 'hill:none:1': only numbers have ranges; list the values (a,b,c)"},
        {"plain", "on,yes",
         "--x: value 2 of 'on,yes': expected on, off or a list of them "
         "(on,off), got 'yes'"},
        {"agents", "1:1000000000:1",
         "--x: the range '1:1000000000:1' gives 1000000000 values; a sweep holds at most "
         "1000000 worlds"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> values;
        EXPECT_EQ(ReadSweepValues(SettingNamed(c.Name), "--x", c.Text, values), c.Error)
            << c.Name << " " << c.Text;
    }
}

// Two settings of two values, two runs: the first setting in the table's order changes slowest,
// the runs fastest.
TRunOptions TwoByTwo() {
    TRunOptions o;
    o.Runs = 2;
    // Two marks, two evaporation rates and two runs make 2 x 2 x 2 = 8 worlds, numbered 0 to 7.
    o.Sweep = {{"mark", {"10", "50"}}, {"evaporation", {"0.1", "0.3"}}};
    return o;
}

TEST(Sweep, WorldsRunThroughTheCombinationsInTheTablesOrder) {
    const TRunOptions sweep = TwoByTwo();
    EXPECT_TRUE(IsSweep(sweep));
    ASSERT_EQ(SweepWorlds(sweep), 8);
    // A world's number is 4 x the mark's index + 2 x the evaporation's index + the run. World 5 is
    // 4 x 1 + 2 x 0 + 1: mark 50, evaporation 0.1, run 1.
    const struct {
        int64_t World;
        int32_t Mark;
        const char* Evaporation;
        const char* Name;
    } cases[] = {{0, 10, "0.1", "c-0-10-0.1-0.csv"},
                 {1, 10, "0.1", "c-1-10-0.1-1.csv"},
                 {2, 10, "0.3", "c-2-10-0.3-0.csv"},
                 {5, 50, "0.1", "c-5-50-0.1-1.csv"},
                 {7, 50, "0.3", "c-7-50-0.3-1.csv"}};
    for (const auto& c : cases) {
        const TRunOptions world = WorldOptions(sweep, c.World);
        EXPECT_EQ(world.Step.MarkStrength, c.Mark) << c.World;
        EXPECT_EQ(world.Step.EvaporationRate, *TExtended::FromDecimal(c.Evaporation)) << c.World;
        EXPECT_EQ(ExpandWorldFields("c-{world}-{mark}-{evaporation}-{run}.csv", world, c.World),
                  c.Name);
    }
    // A setting the sweep does not vary names its default, or the method its setup forces.
    EXPECT_EQ(ExpandWorldFields("{agents}-{method}-{plain}", WorldOptions(sweep, 3), 3),
              "200-hill-off");
    // World 6 is 4 x 1 + 2 x 1 + 0. The text names the swept settings and leaves out the run.
    EXPECT_EQ(WorldValues(sweep, 6), "mark 50, evaporation 0.3");
}

TEST(Sweep, APlainSweepTakesTheMethodItsSetupForcesUnlessOneIsGiven) {
    TRunOptions sweep;
    sweep.Sweep = {{"plain", {"off", "on"}}};
    EXPECT_EQ(WorldOptions(sweep, 0).Step.SniffMethod, kHillClimbing);
    EXPECT_FALSE(WorldOptions(sweep, 1).Setup.SetupMode);
    EXPECT_EQ(WorldOptions(sweep, 1).Step.SniffMethod, kRouletteWheel);
    EXPECT_EQ(ExpandWorldFields("{method}", WorldOptions(sweep, 1), 1), "roulette");
    // Method 0 is a real choice, so the number alone cannot tell a given method from none given.
    // This flag does, and it stops plain mode from putting roulette in its place.
    sweep.MethodGiven = true;
    sweep.Step.SniffMethod = 0;
    EXPECT_EQ(WorldOptions(sweep, 1).Step.SniffMethod, 0);
}

TEST(Sweep, RunsWithoutListsKeepTheirNumbersNamesAndSummary) {
    TRunOptions runs;
    runs.Runs = 12;
    // A list of one value varies nothing, so this does not count as a sweep, and the 30 does not
    // reach the worlds' options below.
    runs.Sweep = {{"mark", {"30"}}};
    EXPECT_FALSE(IsSweep(runs));
    EXPECT_EQ(SweepWorlds(runs), 12);
    // With 12 worlds the highest number is 11, so numbers are padded to two digits and file names
    // sort in order. Without a sweep, world and run are the same number.
    EXPECT_EQ(ExpandWorldFields("r-{run}-{world}", WorldOptions(runs, 7), 7), "r-07-07");
    EXPECT_EQ(WorldOptions(runs, 7).Step.MarkStrength, runs.Step.MarkStrength);
    EXPECT_EQ(SummaryHeader(runs).substr(0, 9), "run,seed,");
}

TEST(Sweep, TheSummaryNamesTheValuesOfEachWorld) {
    const TRunOptions sweep = TwoByTwo();
    EXPECT_EQ(SummaryHeader(sweep),
              "world,run,mark,evaporation,seed,randomize_seed,steps,searching,carrying,"
              "total_chemical,dark_cells,found_resource_total,returned_home_total,hash\n");
    TRunResult result;
    // In a sweep, Run holds the world's number. The row splits 6 into world 6 and run 0, and looks
    // up mark 50 and evaporation 0.3 from it.
    result.Run = 6;
    result.RandomizeSeed = 106;
    EXPECT_EQ(SummaryRow(sweep, result).substr(0, 20), "6,0,50,0.3,0,106,0,0");
}

TEST(MergeSummaries, PartsJoinInWorldOrder) {
    const std::string header = "world,run,mark,seed\n";
    std::string merged;
    // The part with the higher worlds comes first, so the order must come from the world numbers
    // in the rows, not from the order of the parts. A part with a header and no rows is accepted.
    ASSERT_EQ(MergeSummaries({{"b", header + "2,0,50,0\n3,1,50,0\n"},
                              {"a", header + "0,0,10,0\n1,1,10,0\n"},
                              {"c", header}},
                             merged),
              "");
    EXPECT_EQ(merged, header + "0,0,10,0\n1,1,10,0\n2,0,50,0\n3,1,50,0\n");

    const struct {
        std::vector<TSummaryPart> Parts;
        const char* Error;
    } bad[] = {
        {{{"a", header + "0,0,10,0\n"}, {"b", header + "0,0,10,0\n"}},
         "'b' line 2: world 0 is in 'a' too"},
        {{{"a", header}, {"b", "world,run,agents,seed\n"}},
         "'b' line 1: its columns differ from those of 'a'; the parts are of different sweeps"},
        {{{"a", header + "0,0,10\n"}}, "'a' line 2: has not the header's 4 columns"},
        {{{"a", header + "x,0,10,0\n"}}, "'a' line 2: does not start with a world's number"},
        {{{"a", header + "-1,0,10,0\n"}}, "'a' line 2: does not start with a world's number"},
        {{{"a", "steps,hash\n"}}, "'a' line 1: not a summary's header"},
        {{{"a", header + "0,0,10,0"}}, "'a': not a summary (empty, or its last line unfinished)"},
        {{{"a", ""}}, "'a': not a summary (empty, or its last line unfinished)"},
    };
    for (const auto& c : bad)
        EXPECT_EQ(MergeSummaries(c.Parts, merged), c.Error);
}

TEST(SweepRecord, ADifferentCommandIsNamedOptionByOption) {
    const std::vector<std::string> was = {"--mark 10,50", "--steps 100", "--plain"};
    EXPECT_EQ(OptionsDiffer(was, {"--plain", "--mark 10,50", "--steps 100"}), "")
        << "the same options in another order";
    // Options are matched by name, so the unchanged --steps is left out. A flag without a value
    // shows as an empty one, which keeps it apart from "not given".
    EXPECT_EQ(OptionsDiffer(was, {"--mark 10,30", "--steps 100", "--agents 5"}),
              "--agents was not given, now '5'; --mark was '10,50', now '10,30'; --plain was '', "
              "now not given");
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the tests that need a folder have a
// suite name of their own.
class SweepRecordFile : public TTempFolderTest {};

TEST_F(SweepRecordFile, RowsAreAddedAndARowCutShortIsDropped) {
    const std::string path = Path("s.csv.progress");
    {
        // The inner block ends this recorder's life before the file is opened again below.
        TSweepRecorder recorder;
        ASSERT_EQ(
            recorder.Open(path, {"--mark 1,2", "--randomize-seed 5"}, "world,run,mark\n", false),
            "");
        ASSERT_EQ(recorder.Add("1,1,1\n"), "");
        ASSERT_EQ(recorder.AddSaved(3, {1000, 40, 38}), "");
        ASSERT_EQ(recorder.AddSaved(3, {2000, 75, 70}), "");
        ASSERT_EQ(recorder.Add("0,0,1\n"), "");
    }
    std::ofstream(path, std::ios::app) << "3,1,2"; // the stop came in the middle of a row
    TSweepRecord record;
    ASSERT_EQ(ReadSweepRecord(path, record), "");
    EXPECT_EQ(record.Options, (std::vector<std::string>{"--mark 1,2", "--randomize-seed 5"}));
    EXPECT_EQ(record.Header, "world,run,mark\n");
    // Rows are keyed by world, so they come out in order although 1 was added before 0. World 3's
    // row has no line end and is left out, so that world still counts as unfinished.
    EXPECT_EQ(record.Rows, (std::map<int64_t, std::string>{{0, "0,0,1\n"}, {1, "1,1,1\n"}}));
    ASSERT_EQ(record.Saved.size(), 1u) << "the last checkpoint of world 3";
    EXPECT_EQ(record.Saved[3].Step, 2000);
    EXPECT_EQ(record.Saved[3].FoundTotal, 75);
    EXPECT_EQ(record.Saved[3].ReturnedTotal, 70);

    TSweepRecorder again; // continued: the cut row goes, the next stands on its own line
    ASSERT_EQ(again.Open(path, record.Options, record.Header, true), "");
    ASSERT_EQ(again.Add("2,0,2\n"), "");
    ASSERT_EQ(ReadSweepRecord(path, record), "");
    EXPECT_EQ(record.Rows.size(), 3u);
    EXPECT_EQ(record.Rows[2], "2,0,2\n");
    ASSERT_EQ(again.Finish(), "");
    EXPECT_FALSE(std::filesystem::exists(path));

    std::ofstream(path) << "ambrevil-sim sweep record\n--mark 1,2\nworld,run,mark\nx,0,1\n";
    EXPECT_EQ(ReadSweepRecord(path, record),
              "'" + path + "' line 4: does not start with a world's number");
    std::ofstream(path) << "ambrevil-sim sweep record\nworld,run,mark\nsaved 1 x 2 3\n";
    EXPECT_EQ(ReadSweepRecord(path, record), "'" + path + "' line 3: not a checkpoint");
    std::ofstream(path) << "world,run,mark\n";
    EXPECT_EQ(ReadSweepRecord(path, record), "'" + path + "' is not a sweep's record");
}

} // namespace
} // namespace ambrevil::app
