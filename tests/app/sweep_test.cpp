// SPDX-License-Identifier: MIT
#include "app/run.h"
#include "app/summary.h"
#include "app/sweep.h"
#include "app/sweep_identity.h"
#include "app/sweep_record.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace ambrevil::app {
namespace {

// Checks a parameter sweep from its text form to its files: value lists are written out as
// strings, worlds are numbered through the combinations and given their settings, results become
// summary rows, the rows of several parts are merged, and a progress record lets a stopped run go
// on. The expected texts are compared whole, so rewording a message or changing a column, a number
// format or an order shows up here. World indexes tie the stages together: they choose the values,
// name the output files, order the merged rows and key the record's rows and checkpoints. The
// fixtures give file tests a folder of their own, while the other tests work in memory.
std::vector<std::string> Values(std::string_view Name, std::string_view Text) {
    std::vector<std::string> values;
    const std::string why = ReadSweepValues(SettingNamed(Name), "--x", Text, values);
    EXPECT_EQ(why, "") << Text;
    return values;
}

TEST(SweepValues, ListsAndRangesAreWrittenOutExactly) {
    using V = std::vector<std::string>;
    // A range includes its end only when a step lands on it: 0.1:0.9:0.2 reaches 0.9, but 0:10:3
    // stops at 9 because 12 would pass 10. Numbers come out in one spelling (0.50 as 0.5, 05 as
    // 5), and items keep the order given, so 05,1:3:1 starts with 5 and is not sorted.
    const struct {
        const char* Name;
        const char* Text;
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
    // Both ends count, so ten steps give eleven values. The test has to stop here on a wrong size,
    // because tenths[7] is indexed below.
    ASSERT_EQ(tenths.size(), 11u);
    TSettingValue seventh;
    ASSERT_EQ(ReadSetting(SettingNamed("evaporation"), "--x", tenths[7], seventh), "");
    EXPECT_EQ(seventh.Decimal, *TExtended::FromDecimal("0.7"));
}

TEST(SweepValues, BadListsNameTheValueAndWhy) {
    // Values are counted from 1 after a range is written out: 0.6:1.4:0.4 gives 0.6, 1 and 1.4, so
    // value 3 is the one above the limit. An item that breaks the setting's own rule is reported
    // with that rule, while a malformed range is reported as a range.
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
        // Only the message is compared; what a refused list leaves in values is not part of the
        // check.
        EXPECT_EQ(ReadSweepValues(SettingNamed(c.Name), "--x", c.Text, values), c.Error)
            << c.Name << " " << c.Text;
    }
}

// Two settings of two values, two runs: the first setting in the table's order changes slowest,
// the runs fastest.
TRunOptions TwoByTwo() {
    TRunOptions o;
    o.Runs = 2;
    // Two marks, two evaporation rates and two runs give 2 x 2 x 2 = 8 worlds, numbered 0 to 7.
    // The expected rows and names further down are worked out from these lists, so a change here
    // changes them too.
    o.Sweep = {{"mark", {"10", "50"}}, {"evaporation", {"0.1", "0.3"}}};
    return o;
}

TEST(Sweep, WorldsRunThroughTheCombinationsInTheTablesOrder) {
    const TRunOptions sweep = TwoByTwo();
    EXPECT_TRUE(IsSweep(sweep));
    ASSERT_EQ(SweepWorlds(sweep), 8);
    // An index splits into mark x 4 + evaporation x 2 + run, each part counted from 0. World 5 is
    // 1 x 4 + 0 x 2 + 1: the second mark (50), the first evaporation rate (0.1) and run 1.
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
        // The run field is the run within its combination, not the world: world 7 is run 1. Eight
        // worlds need a single digit, so no number is padded here.
        EXPECT_EQ(ExpandWorldFields("c-{world}-{mark}-{evaporation}-{run}.csv", world, c.World),
                  c.Name);
    }
    // A setting the sweep does not vary names its default, or the method its setup forces.
    EXPECT_EQ(ExpandWorldFields("{agents}-{method}-{plain}", WorldOptions(sweep, 3), 3),
              "200-hill-off");
    // World 6 is 1 x 4 + 1 x 2 + 0, hence the second value of both lists. The run is left out, so
    // world 7 would be described by the same values.
    EXPECT_EQ(WorldValues(sweep, 6), "mark 50, evaporation 0.3");
}

TEST(Sweep, APlainSweepTakesTheMethodItsSetupForcesUnlessOneIsGiven) {
    TRunOptions sweep;
    // Runs keeps its default here, and world 1 is already the one with plain on.
    sweep.Sweep = {{"plain", {"off", "on"}}};
    EXPECT_EQ(WorldOptions(sweep, 0).Step.SniffMethod, kHillClimbing);
    EXPECT_FALSE(WorldOptions(sweep, 1).Setup.SetupMode);
    // The method follows the plain value of each world, not one choice made for the whole sweep:
    // world 0 climbs hills, world 1 uses the roulette wheel.
    EXPECT_EQ(WorldOptions(sweep, 1).Step.SniffMethod, kRouletteWheel);
    EXPECT_EQ(ExpandWorldFields("{method}", WorldOptions(sweep, 1), 1), "roulette");
    // With the method marked as given, the setup must no longer replace it: world 1 still has
    // plain on, but keeps the 0 set in Step instead of kRouletteWheel.
    sweep.MethodGiven = true;
    sweep.Step.SniffMethod = 0;
    EXPECT_EQ(WorldOptions(sweep, 1).Step.SniffMethod, 0);
}

TEST(Sweep, RunsWithoutListsKeepTheirNumbersNamesAndSummary) {
    TRunOptions runs;
    runs.Runs = 12;
    // A list of one value varies nothing, so it does not make these runs a sweep, and the worlds
    // are just the 12 runs.
    runs.Sweep = {{"mark", {"30"}}};
    EXPECT_FALSE(IsSweep(runs));
    EXPECT_EQ(SweepWorlds(runs), 12);
    // World and run are the same number here. Both are padded to the width of the highest index,
    // 11, so 7 is written 07 and file names sort in run order.
    EXPECT_EQ(ExpandWorldFields("r-{run}-{world}", WorldOptions(runs, 7), 7), "r-07-07");
    // WorldOptions must leave the strength as Step holds it; the one-value list is not applied at
    // this point.
    EXPECT_EQ(WorldOptions(runs, 7).Step.MarkStrength, runs.Step.MarkStrength);
}

// The sweep of 2 marks x 2 runs with randomize seed Seed, and its table.
TRunOptions TwoMarks(uint32_t Seed = 100) {
    TRunOptions o;
    o.Runs = 2;
    o.Steps = 40;
    o.RandomizeSeed = Seed;
    o.Sweep = {{"mark", {"10", "50"}}};
    return o;
}

// FirstSeed has to match the RandomizeSeed of the options the table was built from, since a
// world's seed is that first seed plus its index. Searching and Hash also grow with the index, so
// rows of different worlds differ in more than their number: world 6 gets seed 106, 156 searching
// and a hash ending in f5.
TRunResult ResultOf(int64_t WorldIndex, uint32_t FirstSeed = 100) {
    TRunResult result;
    result.WorldIndex = WorldIndex;
    result.RandomizeSeed = FirstSeed + static_cast<uint32_t>(WorldIndex);
    result.Final.Step = 40;
    result.Final.Searching = 150 + static_cast<int32_t>(WorldIndex);
    result.Final.Carrying = 50;
    result.Final.TotalChemical = 22445;
    result.Totals = {7, 3};
    result.Hash = 0x0123456789abcdefull + static_cast<uint64_t>(WorldIndex);
    return result;
}

TEST(Summary, RowsNameTheValuesOfEachWorldAndTheirSweep) {
    TRunOptions sweep = TwoByTwo();
    sweep.RandomizeSeed = 100;
    sweep.Steps = 40;
    const TSummaryTable table(sweep);
    EXPECT_EQ(table.Header(),
              "world,run,mark,evaporation,seed,randomize_seed,steps,searching,carrying,"
              "total_chemical,dark_cells,found_resource_total,returned_home_total,hash,"
              "sweep_worlds,sweep_id\n");
    TRunResult result = ResultOf(6);
    // World 6 is mark 50, evaporation 0.3, run 0. The last two columns repeat the sweep's 8 worlds
    // and its id in the row itself, which lets a row be checked against a sweep without other
    // data.
    const std::string row = table.Row(result);
    EXPECT_EQ(row, "6,0,50,0.3,0,106,40,156,50,22445,0,7,3,0123456789abcdf5,8," + table.SweepId() +
                       "\n");
    TRunResult read;
    // ReadRow takes a line without its newline, while Row writes one, so the last character is cut
    // off. Writing the parsed result again must give the same text, which shows that no column is
    // lost or reformatted.
    ASSERT_EQ(table.ReadRow(std::string_view(row).substr(0, row.size() - 1), read), "");
    EXPECT_EQ(table.Row(read), row);

    // The identity is that of the values, steps and seeds, however they were given.
    TRunOptions same = sweep;
    // The output path and the number of jobs do not change a result, so they must not change the
    // id; otherwise parts run with different paths could not be merged.
    same.CsvPath = "c-{world}.csv";
    same.Jobs = 3;
    EXPECT_EQ(TSummaryTable(same).SweepId(), table.SweepId());
    // Each change alters one input that results depend on: first randomize seed, steps, one swept
    // value, seed. Any one of them must give another id.
    for (const auto& change : std::vector<std::function<void(TRunOptions&)>>{
             [](TRunOptions& O) { O.RandomizeSeed = 101; }, [](TRunOptions& O) { O.Steps = 41; },
             [](TRunOptions& O) {
                 O.Sweep[0].Values = {"10", "30"};
             },
             [](TRunOptions& O) { O.Seed = 1; }}) {
        TRunOptions other = sweep;
        change(other);
        EXPECT_NE(TSummaryTable(other).SweepId(), table.SweepId());
    }
    // The identity is a list of options in a fixed form, with the values of a setting joined by
    // commas. CsvPath and Jobs have no entry in it.
    EXPECT_EQ(ResultIdentity(sweep),
              (std::vector<std::string>{"--mark 10,50", "--evaporation 0.1,0.3", "--steps 40",
                                        "--seed 0", "--randomize-seed 100", "--runs 2"}));

    // Cuts the last character as the newline, so a text passed in must end with one, or a real
    // character is lost.
    const auto refusal = [&](std::string Text) {
        TRunResult out;
        return table.ReadRow(Text.substr(0, Text.size() - 1), out);
    };
    std::string another = row;
    // Replaces the 16 characters after the last comma, which are the id, and keeps the newline
    // that refusal cuts off.
    another.replace(another.rfind(',') + 1, 16, "0000000000000000");
    EXPECT_EQ(refusal(another), "is not a row of this sweep (its sweep_id is '0000000000000000', "
                                "not '" +
                                    table.SweepId() + "')");
    // Changes the first match only. From must occur in the row: otherwise find gives npos and
    // replace throws std::out_of_range.
    const auto changed = [&](const std::string& From, const std::string& To) {
        std::string text = row;
        return text.replace(text.find(From), From.size(), To);
    };
    // Another world's values, a figure written otherwise, a world's run that is not its own.
    for (const std::string& bad :
         {changed("6,0,50", "6,0,10"), changed(",0,7,3,", ",0,07,3,"), changed("6,0,50", "6,1,50")})
        EXPECT_EQ(refusal(bad), "is not a row of this sweep's summary") << bad;
    // The 16 columns are the 14 of a row with one fewer setting and no sweep columns counted here
    // as world, run, two settings, ten figures and the two sweep columns.
    EXPECT_EQ(refusal("6,0,50\n"), "has 3 columns, not the summary's 16");
}

TEST(Summary, APlainBatchNumbersItsRuns) {
    TRunOptions runs;
    runs.Runs = 12;
    runs.RandomizeSeed = 0;
    const TSummaryTable table(runs);
    // Without a sweep there is no world column and the run number leads the row. Run 7 with a
    // first randomize seed of 0 has seed 0, randomize seed 7 and 40 steps.
    EXPECT_EQ(table.Header().substr(0, 9), "run,seed,");
    EXPECT_EQ(table.Row(ResultOf(7, 0)).substr(0, 9), "7,0,7,40,");
}

TEST(MergeSummaries, PartsOfOneSweepJoinInWorldOrder) {
    const TSummaryTable table(TwoMarks());
    const std::string header = table.Header();
    const auto rows = [&](std::initializer_list<int64_t> Worlds) {
        std::string text;
        for (const int64_t world : Worlds)
            text += table.Row(ResultOf(world));
        return text;
    };
    std::string merged;
    // The parts are given with the later worlds first, so joining them in the order given would
    // fail. The merged text has one header.
    ASSERT_EQ(MergeSummaries({{"b", header + rows({2, 3})}, {"a", header + rows({0, 1})}}, merged),
              "");
    EXPECT_EQ(merged, header + rows({0, 1, 2, 3}));

    // The same marks and runs with another randomize seed: the count of 4 worlds agrees, and only
    // the id tells the two sweeps apart.
    const TSummaryTable otherSeed(TwoMarks(7));
    // Cuts the two sweep columns off the header and puts back the newline that went with them.
    const std::string oldHeader = header.substr(0, header.find(",sweep_worlds")) + "\n";
    // One swept setting makes 15 columns here. substr(1) drops the one-digit world number of row
    // 0, so the text put before it becomes the new world: 9 is a number outside 0 to 3, x is not a
    // number, and nothing leaves an empty first column.
    const struct {
        std::vector<TSummaryPart> Parts;
        std::string Error;
    } bad[] = {
        {{{"a", header + rows({0, 1, 2})}, {"b", header + rows({2, 3})}},
         "'b' line 2: world 2 is in 'a' too"},
        {{{"a", header + rows({0, 1})}, {"c", header + rows({3})}},
         "world 2 of the sweep's 4 is in none of the parts (1 missing); merge the summaries of "
         "every part"},
        {{{"a", header + rows({0, 1})}, {"c", header + otherSeed.Row(ResultOf(2, 7))}},
         "'c' line 2: is of another sweep than the first row of 'a' (sweep_worlds,sweep_id '4," +
             otherSeed.SweepId() + "', not '4," + table.SweepId() +
             "'): another seed, steps or values"},
        {{{"a", header}, {"b", "steps,hash\n"}}, "'b' line 1: not a summary's header"},
        {{{"a", oldHeader + "0,0,10,0\n"}},
         "'a' line 1: a summary without the columns sweep_worlds and sweep_id, by which its "
         "sweep is known (written by an earlier ambrevil-sim); run its worlds again to merge "
         "them"},
        {{{"a", header + "0,0,10\n"}}, "'a' line 2: has not the header's 15 columns"},
        {{{"a", header + "x" + rows({0}).substr(1)}},
         "'a' line 2: does not start with a world's number"},
        {{{"a", header + "9" + rows({0}).substr(1)}},
         "'a' line 2: world 9 is not in the sweep of 4 worlds"},
        {{{"a", header + rows({0}).substr(1)}}, "'a' line 2: does not start with a world's number"},
        {{{"a", header.substr(0, header.size() - 1)}},
         "'a': not a summary (empty, or its last line unfinished)"},
        {{{"a", ""}}, "'a': not a summary (empty, or its last line unfinished)"},
    };
    for (const auto& c : bad)
        EXPECT_EQ(MergeSummaries(c.Parts, merged), c.Error);
}

class SummaryFiles : public TTempFolderTest {};

TEST_F(SummaryFiles, AMergeIsRefusedTheFileItWouldWriteOver) {
    const TSummaryTable table(TwoMarks());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before it is read back or merged.
    std::ofstream(Path("a.csv")) << table.Header() << table.Row(ResultOf(0))
                                 << table.Row(ResultOf(1));
    std::ofstream(Path("b.csv")) << table.Header() << table.Row(ResultOf(2))
                                 << table.Row(ResultOf(3));
    const std::string a = Read(Path("a.csv"));
    // A relative link target is resolved from the link's own folder, so this leads to a.csv in the
    // test folder.
    std::filesystem::create_symlink("a.csv", Path("link.csv"));
    // Three ways to reach one file: its own path, a link and a path with an extra dot. Comparing
    // the path texts would catch only the first.
    for (const std::string& out : {Path("a.csv"), Path("link.csv"), Dir.string() + "/./a.csv"}) {
        const TMergeEnd end = MergeSummaryFiles(out, {Path("a.csv"), Path("b.csv")});
        EXPECT_EQ(end.Why, "'" + out +
                               "' is among the summaries to merge, and would be written "
                               "over them; give the merged table a name of its own");
        EXPECT_TRUE(end.BadInput);
    }
    // The refusal has to come before the output is opened, since opening it for writing would
    // already have emptied a part.
    EXPECT_EQ(Read(Path("a.csv")), a);
    EXPECT_EQ(MergeSummaryFiles(Path("m.csv"), {Path("b.csv"), Path("a.csv")}).Why, "");
    // The parts were given as b, a, yet the rows of a come first, and the header of b is cut off
    // so that it stands only once.
    EXPECT_EQ(Read(Path("m.csv")), a + Read(Path("b.csv")).substr(table.Header().size()));
    // The folder none does not exist, so writing fails although both parts are good. BadInput
    // separates this from a refusal caused by what was given.
    EXPECT_EQ(MergeSummaryFiles(Path("none/m.csv"), {Path("a.csv"), Path("b.csv")}).BadInput, false)
        << "a merge that could not be written fails for the output";
}

TEST(SweepRecord, ADifferentCommandIsNamedOptionByOption) {
    const std::vector<std::string> was = {"--mark 10,50", "--steps 100", "--plain on"};
    EXPECT_EQ(OptionsDiffer(was, {"--plain on", "--mark 10,50", "--steps 100"}), "")
        << "the same options in another order";
    // One option is added, one changed and one dropped. They are named in the order of the option
    // names, not in that of either list, and the unchanged --steps is left out.
    EXPECT_EQ(OptionsDiffer(was, {"--mark 10,30", "--steps 100", "--cell-size 5"}),
              "--cell-size was not given, now '5'; --mark was '10,50', now '10,30'; --plain was "
              "'on', now not given");
    EXPECT_EQ(OptionsDiffer(was, {"--mark 10,50", "--steps 100"}, ENaming::Keyword),
              "plain was 'on', now not given");
    const std::string many(100, '1');
    // 57 characters and the three dots make 60, however long the value is.
    EXPECT_EQ(OptionsDiffer({"--agents " + many}, {}),
              "--agents was '" + many.substr(0, 57) + "...', now not given")
        << "a long list is cut short";
}

class SweepRecordFile : public TTempFolderTest {
protected:
    // Reads the record at the path as a second run would.
    std::string ReadBack(TRecordContents& Out) {
        // The record is local, so its hold on the file ends when ReadBack returns and a later Take
        // can succeed. Take comes before Read, and a missing record is reported as text so that a
        // test cannot mistake it for an empty one.
        TSweepRecord again;
        bool found = false;
        if (std::string why = again.Take(RecordPath, found); !why.empty() || !found)
            return why.empty() ? "not found" : why;
        return again.Read(Out);
    }
    const std::vector<std::string> Identity = {"--mark 1,2", "--randomize-seed 5"};
    const std::string Header = "world,run,mark\n";
    void SetUp() override {
        // The base has to run first: it creates the folder that Path builds on.
        TTempFolderTest::SetUp();
        RecordPath = Path("s.csv.progress");
    }
    std::string RecordPath;
};

TEST_F(SweepRecordFile, LinesAreCheckedAndALineCutShortIsDropped) {
    {
        // The inner block ends the record's life before the file is read; while it lived, ReadBack
        // would be refused as a second run.
        TSweepRecord record;
        ASSERT_EQ(record.Begin(RecordPath, Identity, Header), "");
        ASSERT_EQ(record.AddRow("1,1,1"), "");
        ASSERT_EQ(record.AddSaved(3, {1000, {40, 38}}), "");
        ASSERT_EQ(record.AddSaved(3, {2000, {75, 70}}), "");
        ASSERT_EQ(record.AddRow("0,0,1"), "");
    }
    const std::string written = Read(RecordPath);
    // No newline follows, which marks the line as unfinished. It must be dropped without an error,
    // unlike a whole line whose check fails.
    std::ofstream(RecordPath, std::ios::app) << "3,1,2"; // the stop came in the middle of a row
    TRecordContents record;
    ASSERT_EQ(ReadBack(record), "");
    EXPECT_EQ(record.Identity, Identity);
    EXPECT_EQ(record.Header, Header);
    ASSERT_EQ(record.Rows.size(), 2u);
    EXPECT_EQ(record.Rows[0].Text, "0,0,1");
    EXPECT_EQ(record.Rows[1].Line, 6u) << "after the identity's 4 lines and its check";
    ASSERT_EQ(record.Saved.size(), 1u) << "the last checkpoint of world 3";
    // The later checkpoint replaces the earlier one completely, step and totals together, so 1000
    // with 40 and 38 is gone.
    EXPECT_EQ(record.Saved[3].Step, 2000);
    EXPECT_EQ(record.Saved[3].Totals.FoundResource, 75);
    EXPECT_EQ(record.Saved[3].Totals.ReturnedHome, 70);

    {
        TSweepRecord again; // continued: the cut row goes, the next stands on its own line
        bool found = false;
        ASSERT_EQ(again.Take(RecordPath, found), "");
        ASSERT_TRUE(found);
        ASSERT_EQ(again.Read(record), "");
        // The calls go Take, Read, Continue and then AddRow. Had the cut piece stayed in the file,
        // the new row would join it as 3,1,22,0,2.
        ASSERT_EQ(again.Continue(), "");
        ASSERT_EQ(again.AddRow("2,0,2"), "");
        EXPECT_EQ(ReadBack(record),
                  "'" + RecordPath + "' is held by another run; wait for it to end, or stop it")
            << "another run holds the record while it is taken";
    }
    ASSERT_EQ(ReadBack(record), "");
    EXPECT_EQ(record.Rows.size(), 3u);
    EXPECT_EQ(record.Rows[2].Text, "2,0,2");

    // Edited, damaged or another record's lines are refused, naming the line.
    const auto refusal = [&](const std::string& Text) {
        std::ofstream(RecordPath, std::ios::binary) << Text;
        TRecordContents out;
        return ReadBack(out);
    };
    const std::string at = "'" + RecordPath + "' line ";
    std::string edited = written;
    // The newline in the search pins the match to the start of a line; five characters further on
    // is the last 1, so the row becomes 1,1,9 with its old check.
    edited.replace(edited.find("\n1,1,1") + 5, 1, "9");
    EXPECT_EQ(refusal(edited), at + "6: its check fails (the line was edited or damaged, or is of "
                                    "another sweep); remove the line (its world then runs again) "
                                    "or the record");
    std::string renamed = written;
    renamed.replace(renamed.find("--mark 1,2"), 10, "--mark 1,3");
    EXPECT_EQ(refusal(renamed), at + "5: the record's identity fails its check (edited or "
                                     "damaged); remove the record to run the sweep from its start");
    {
        TSweepRecord other;
        // The same row text under another identity. Its check is good in its own record and must
        // fail in this one, so a check has to depend on the identity as well as on the line.
        ASSERT_EQ(other.Begin(Path("other"), {"--mark 1,3", "--randomize-seed 5"}, Header), "");
        ASSERT_EQ(other.AddRow("1,1,1"), "");
    }
    const std::string foreign = Read(Path("other"));
    EXPECT_EQ(refusal(written + foreign.substr(foreign.rfind("1,1,1"))),
              at + "10: its check fails (the line was edited or damaged, or is of another "
                   "sweep); remove the line (its world then runs again) or the record");
    EXPECT_EQ(refusal("ambrevil-sim sweep record\n--mark 1,2\nworld,run,mark\n0,0,1\n"),
              "'" + RecordPath +
                  "' is the record of an earlier ambrevil-sim, whose lines carry no "
                  "checks; remove it to run the sweep from its start");
    EXPECT_EQ(refusal("world,run,mark\n"), "'" + RecordPath + "' is not a sweep's record");
    // The text ends before the identity's check is complete. That is read as an empty record and
    // not as damage, so a run stopped this early can simply start again.
    EXPECT_EQ(refusal(written.substr(0, written.find("identity"))), "")
        << "a record stopped while it was begun holds nothing";
}

TEST_F(SweepRecordFile, ASecondRunIsRefusedWhileTheFirstHoldsIt) {
    TSweepRecord first;
    ASSERT_EQ(first.Begin(RecordPath, Identity, Header), "");
    TSweepRecord second;
    bool found = false;
    EXPECT_EQ(second.Take(RecordPath, found),
              "'" + RecordPath + "' is held by another run; wait for it to end, or stop it");
    // Begin is refused like Take; otherwise a second run could start a new record over the one
    // still in use.
    EXPECT_EQ(second.Begin(RecordPath, Identity, Header),
              "'" + RecordPath + "' is held by another run; wait for it to end, or stop it");
    // Finish removes the record and gives up the hold while the object is still alive. The second
    // Take then succeeds with found false: having no record to continue is not an error.
    ASSERT_EQ(first.Finish(), "");
    EXPECT_FALSE(std::filesystem::exists(RecordPath));
    EXPECT_EQ(second.Take(RecordPath, found), "");
    EXPECT_FALSE(found);
}

} // namespace
} // namespace ambrevil::app
