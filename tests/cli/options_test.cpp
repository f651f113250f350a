// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include "app/sweep.h"
#include "app/sweep_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace ambrevil::cli {
namespace {

// Feeds command lines to the option parser and compares the options it stores, or the exact words
// of its refusal. Checks of stored values go through Parse; the two tables of bad commands go
// through Refusal, which parses first and then lets a sweep job plan the same options, so that
// rules on output names and worlds are reached as well. In both an empty error means the command
// was accepted. The help text is checked for its content, its layout and its use of the settings
// table. The tests share no state: each builds its own arguments, and the one that needs other
// ranges edits a copy of the table.
TParseResult Parse(std::vector<std::string> Args) {
    return ParseOptions(Args);
}

// The first refusal of a command: its parse's, or its job's plan's (the files' names, which the
// job checks for every world).
std::string Refusal(std::vector<std::string> Args) {
    const TParseResult parsed = Parse(Args);
    // A parse error ends the check here, so a job is planned only from options that parsed, and
    // for a command with faults of both kinds the parser's message is the one returned.
    if (!parsed.Error.empty())
        return parsed.Error;
    app::TSweepJob job;
    // Plan's own string is passed on as the result: empty when the job accepts the options, which
    // is what the tests for good commands compare with. The braces fill Plan's argument by
    // position, so their order must follow its fields.
    return job.Plan({parsed.Options, parsed.Continue, true, app::ENaming::Option, 0});
}

TEST(Options, DefaultsAreTheWindowsStartingValues) {
    const TParseResult r = Parse({});
    // Stops the test when the parse was refused; the options below would otherwise be compared
    // after an error and bury the real cause.
    ASSERT_EQ(r.Error, "");
    const app::TRunOptions& o = r.Options;
    EXPECT_EQ(o.Setup.PanelWidth, 404);
    EXPECT_EQ(o.Setup.CellSize, 6);
    EXPECT_EQ(o.Setup.NumberOfAgents, 200);
    EXPECT_TRUE(o.Setup.SetupMode);
    EXPECT_FALSE(o.Setup.KnowsCenter);
    EXPECT_EQ(o.Step.AngleThreshold, 45);
    EXPECT_EQ(o.Step.WiggleThreshold, 25);
    EXPECT_EQ(o.Step.MarkStrength, 50);
    // The expected half is built as an exact quotient in the option's own type, so the comparison
    // needs no tolerance.
    EXPECT_EQ(o.Step.EvaporationRate, TExtended::Quotient(1, 2));
    EXPECT_EQ(o.Step.SniffMethod, kHillClimbing);
    EXPECT_EQ(o.Steps, 1000);
    EXPECT_EQ(o.Seed, 0u);
    // The seed for randomizing is optional: having no value is a state of its own, distinct from a
    // given 0.
    EXPECT_FALSE(o.RandomizeSeed.has_value());
    EXPECT_EQ(o.Runs, 1);
    // The option itself takes 1 to 1024, so a 0 here can come only from the default and can't be
    // confused with a number the user gave.
    EXPECT_EQ(o.Jobs, 0) << "0: the number of cores";
    // As with the jobs, 0 lies outside what --png-every accepts (from 1), so it marks the option
    // as not given.
    EXPECT_EQ(o.PngEvery, 0);
    EXPECT_FALSE(r.Quiet);
}

TEST(Options, ValuesAreStored) {
    // The --plain flag is followed directly by --knows-center, so this also shows that a flag
    // without a value leaves the next option alone. Several values sit on the edge of their range:
    // angle 180, wiggle 0, mark 100, steps 0 and the largest seed.
    const TParseResult r = Parse({"--width",          "300",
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
    const app::TRunOptions& o = r.Options;
    EXPECT_EQ(o.Setup.PanelWidth, 300);
    EXPECT_EQ(o.Setup.PanelHeight, 200);
    EXPECT_EQ(o.Setup.CellSize, 4);
    EXPECT_EQ(o.Setup.NumberOfAgents, 10000);
    EXPECT_FALSE(o.Setup.SetupMode);
    EXPECT_TRUE(o.Setup.KnowsCenter);
    EXPECT_EQ(o.Step.AngleThreshold, 180);
    EXPECT_EQ(o.Step.WiggleThreshold, 0);
    EXPECT_EQ(o.Step.MarkStrength, 100);
    // A double literal would bring its own rounding of 0.05, so the expected value is made from
    // the same decimal text by the extended type's own conversion.
    EXPECT_EQ(o.Step.EvaporationRate, *TExtended::FromDecimal("0.05"));
    EXPECT_EQ(o.Step.SniffMethod, kRouletteWheel) << "plain mode's forced method";
    EXPECT_EQ(o.Steps, 0);
    // The largest unsigned 32-bit number, 2^32 - 1; a signed 32-bit value on the way could not
    // hold it. One more is refused in the table of bad input.
    EXPECT_EQ(o.Seed, 4294967295u);
    EXPECT_EQ(o.RandomizeSeed, 7u);
    EXPECT_EQ(o.DumpPath, "out.json");

    // A second command covers the output and batch options, again at limits: panel 4040, cell size
    // 2, a million agents, 1024 jobs. It is only parsed, not planned, so just the storing of the
    // values is checked.
    const TParseResult batch =
        Parse({"--width",     "4040",     "--height", "4040",       "--cell-size",
               "2",           "--agents", "1000000",  "--png",      "f/{run}-{step}.png",
               "--png-every", "25",       "--csv",    "c{run}.csv", "--runs",
               "3",           "--jobs",   "1024",     "--summary",  "s.csv",
               "--quiet"});
    ASSERT_EQ(batch.Error, "");
    EXPECT_EQ(batch.Options.Setup.PanelWidth, 4040);
    EXPECT_EQ(batch.Options.Setup.NumberOfAgents, 1000000);
    // The placeholders are stored as they were typed; the parser does not fill them in.
    EXPECT_EQ(batch.Options.PngPath, "f/{run}-{step}.png");
    EXPECT_EQ(batch.Options.PngEvery, 25);
    EXPECT_EQ(batch.Options.CsvPath, "c{run}.csv");
    EXPECT_EQ(batch.Options.Runs, 3);
    EXPECT_EQ(batch.Options.Jobs, 1024);
    EXPECT_EQ(batch.Options.SummaryPath, "s.csv");
    EXPECT_TRUE(batch.Quiet);
    EXPECT_TRUE(Parse({"--version"}).Version);

    // A method that is named wins over the one plain mode forces: --plain alone gives the roulette
    // wheel, as checked above, but --plain with --method hill gives hill climbing.
    EXPECT_EQ(Parse({"--plain", "--method", "hill"}).Options.Step.SniffMethod, kHillClimbing);
    // The word none is stored as the plain number 0, not as one of the named methods.
    EXPECT_EQ(Parse({"--method", "none"}).Options.Step.SniffMethod, 0);
    EXPECT_EQ(Parse({"--method", "roulette"}).Options.Step.SniffMethod, kRouletteWheel);
}

TEST(Options, BadInputNamesTheOptionAndWhatItAccepts) {
    // Each row pairs a command with its whole message, so a change of wording or of a range must
    // be made here too. Near misses get a suggestion, others a pointer to --help. Limits are tried
    // one step outside, as with 0 and 1000001 agents. A comma separates list values, so '0,5' is
    // read as 0, which passes, and 5, which is refused as value 2. The evaporation of 39 digits is
    // 2^128 + 0.5: arithmetic that wrapped at 128 bits would leave 0.5, a value in range.
    const struct {
        std::vector<std::string> Args;
        // Compared with a std::string, so the characters count and not the pointer.
        const char* Error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"--cell_size", "4"}, "unknown option '--cell_size'; did you mean --cell-size?"},
        {{"agents", "4"}, "unknown option 'agents'; did you mean --agents?"},
        {{"--evaporaton", "0.2"}, "unknown option '--evaporaton'; did you mean --evaporation?"},
        {{"--agnets", "5"}, "unknown option '--agnets'; did you mean --agents?"},
        {{"--seeds", "5"}, "unknown option '--seeds'; did you mean --seed?"},
        {{"-steps", "5"}, "unknown option '-steps'; did you mean --steps?"},
        {{"--csv", "--steps", "10"},
         "--csv needs a FILE: a file name or '-'; '--steps' after it is an option"},
        {{"--agents", "--quiet"},
         "--agents needs a value: a whole number from 1 to 1000000; "
         "'--quiet' after it is an option"},
        {{"--evaporation", "340282366920938463463374607431768211456.5"},
         "--evaporation: expected a decimal from 0 to 1 (e.g. 0.25), got "
         "'340282366920938463463374607431768211456.5'"},
        {{"-H"}, "unknown option '-H' (see --help)"},
        {{"-"}, "unknown option '-' (see --help)"},
        {{"---"}, "unknown option '---' (see --help)"},
        {{"--agents"}, "--agents needs a value: a whole number from 1 to 1000000"},
        {{"--agents", "abc"}, "--agents: expected a whole number from 1 to 1000000, got 'abc'"},
        {{"--agents", "0"}, "--agents: expected a whole number from 1 to 1000000, got '0'"},
        {{"--agents", "1000001"},
         "--agents: expected a whole number from 1 to 1000000, got '1000001'"},
        {{"--agents", " 5"}, "--agents: expected a whole number from 1 to 1000000, got ' 5'"},
        {{"--agents", "5x"}, "--agents: expected a whole number from 1 to 1000000, got '5x'"},
        {{"--agents", ""}, "--agents: expected a whole number from 1 to 1000000, got ''"},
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
         "--evaporation: value 2 of '0,5': expected a decimal from 0 to 1 (e.g. 0.25), got '5'"},
        {{"--evaporation", "1e-1"},
         "--evaporation: expected a decimal from 0 to 1 (e.g. 0.25), got '1e-1'"},
        {{"--evaporation", "."},
         "--evaporation: expected a decimal from 0 to 1 (e.g. 0.25), got '.'"},
        {{"--method", "best"}, "--method: expected hill, roulette or none, got 'best'"},
        {{"--dump", ""}, "--dump: expected a file name or '-', got ''"},
        {{"--width", "20"},
         "--width, --height, --cell-size: the grid of 3 x 67 cells is smaller than 5 x 5"},
        {{"--width", "4041"}, "--width: expected a whole number from 1 to 4040, got '4041'"},
        {{"--height", "0"}, "--height: expected a whole number from 1 to 4040, got '0'"},
        {{"--png"}, "--png needs a FILE: a file name or '-'"},
        {{"--png-every", "0"},
         "--png-every: expected a whole number from 1 to 2147483646, got '0'"},
        {{"--png-every", "5"}, "--png-every: needs --png FILE with {step} in its name"},
        {{"--png", "a.png", "--png-every", "5"},
         "--png: with --png-every the name must hold {step} (e.g. frames/world-{step}.png), "
         "got 'a.png'"},
        {{"--csv", ""}, "--csv: expected a file name or '-', got ''"},
        {{"--runs", "0"}, "--runs: expected a whole number from 1 to 1000000, got '0'"},
        {{"--runs", "2x"}, "--runs: expected a whole number from 1 to 1000000, got '2x'"},
        {{"--jobs", "0"}, "--jobs: expected a whole number from 1 to 1024, got '0'"},
        {{"--jobs", "18446744073709551616"},
         "--jobs: expected a whole number from 1 to 1024, got '18446744073709551616'"},
        {{"--summary"}, "--summary needs a FILE: a file name or '-'"},
        {{"--runs", "2", "--csv", "c.csv"},
         "--csv: with --runs above 1 the name must hold {run} (e.g. counts-{run}.csv), got "
         "'c.csv'"},
        {{"--runs", "2", "--png", "w-{step}.png"},
         "--png: with --runs above 1 the name must hold {run} (e.g. world-{run}.png), got "
         "'w-{step}.png'"},
        {{"--runs", "2", "--dump", "s.json"},
         "--dump: with --runs above 1 the name must hold {run} (e.g. state-{run}.json), got "
         "'s.json'"},
        {{"--quiet", "yes"}, "--quiet takes no value, got 'yes'"},
        {{"--csv", "-", "--summary", "-"},
         "--csv, --summary: only one output can be '-' (standard output); two would interleave"},
        {{"--png", "-", "--png-every", "5"},
         "--png: with --png-every every frame needs a file of its own, so not '-' (standard "
         "output); name them with {step} (e.g. frames/world-{step}.png)"},
        {{"--runs", "2", "--dump", "-"},
         "--dump: with --runs above 1 every run needs a file of its own, so not '-' (standard "
         "output); name them with {run} (e.g. state-{run}.json)"},
    };
    for (const auto& c : cases) {
        // The first argument is added to a failure to tell the rows apart, so a row needs at least
        // one argument.
        EXPECT_EQ(Refusal(c.Args), c.Error) << c.Args[0];
    }
    // The same width is refused in the table without --plain: 20 pixels hold 3 whole cells of the
    // default size 6, fewer than the 5 required there, but enough for plain mode.
    EXPECT_EQ(Refusal({"--width", "20", "--plain"}), "") << "plain mode needs only 1 x 1";
    EXPECT_EQ(Refusal({"--runs", "2", "--summary", "s.csv"}), "") << "one summary per batch";
    EXPECT_EQ(Refusal({"--png", "a.png", "--csv", "c.csv", "--dump", "d.json"}), "")
        << "a single run needs no {run}";
    // Standard output may be taken once, by whichever option asks for it; the table above has the
    // refusal for two. The CSV goes to a file here, so each of the three options is tried as the
    // only user.
    for (const char* option : {"--png", "--dump", "--summary"})
        EXPECT_EQ(Refusal({option, "-", "--csv", "c.csv"}), "")
            << option << ": one output to standard output, the others to files";
    EXPECT_EQ(Refusal({"--csv", "-", "--dump", "d.json"}), "");
    // The two outputs follow different rules in a batch: the CSV is written per run and must hold
    // {run}, while the summary is written once and may therefore go to standard output.
    EXPECT_EQ(Refusal({"--runs", "3", "--summary", "-", "--csv", "c-{run}.csv"}), "")
        << "a batch has one summary";
}

TEST(Options, HelpListsEveryOptionWithRangeAndDefault) {
    EXPECT_TRUE(Parse({"--help"}).Help);
    EXPECT_TRUE(Parse({"-h"}).Help);
    const std::string help = HelpText();
    // Each text is searched for anywhere in the help, so neither order nor neighbours are checked
    // here. The list is written by hand and not taken from the settings table: a new option is
    // covered only once its text is added.
    for (const char* needle : {"--width N",
                               "--height N",
                               "--cell-size N",
                               "from 2 to 20",
                               "--agents N",
                               "[default: 200]",
                               "--plain",
                               "--knows-center",
                               "--angle N",
                               "--wiggle N",
                               "--mark N",
                               "--evaporation N",
                               "[default: 0.5]",
                               "--method NAME",
                               "--steps N",
                               "--seed N",
                               "--randomize-seed N",
                               "--dump FILE",
                               "--png FILE",
                               "--png-every N",
                               "from 1 to 2147483646",
                               "--csv FILE",
                               "--runs N",
                               "from 1 to 1000000",
                               "--jobs N",
                               "[default: the number of cores]",
                               "--summary FILE",
                               "--quiet",
                               "--version",
                               "--help",
                               "{run}",
                               "{step}",
                               "--plain [on,off]",
                               "--mark N",
                               "or a list (a,b,c) of values and ranges (from:to:step)",
                               "--worlds K[-L]",
                               "--list",
                               "--merge-summaries FILE",
                               "--continue",
                               "--csv-every N",
                               "{world}",
                               "{evaporation}"})
        EXPECT_NE(help.find(needle), std::string::npos) << needle;
}

// The help fits a terminal of 80 columns, each option's words in their column, and ends with
// examples.
TEST(Options, HelpFitsEightyColumnsAndEndsWithExamples) {
    const std::string help = HelpText();
    std::istringstream lines(help);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) {
        // The line comes from getline without its line break, so 80 is the count of characters on
        // the line itself.
        EXPECT_LE(line.size(), 80u) << line;
        all.push_back(line);
    }
    // Matches a line that is exactly this heading; an indented or longer one would not be found.
    const auto examples = std::find(all.begin(), all.end(), "Examples:");
    // The iterator is the start of the count that follows, which would have nothing to count from
    // the end.
    ASSERT_NE(examples, all.end());
    // Counts only lines after the heading that start with the program's name, indented by two, so
    // wrapped remainders of an example don't add to the three.
    EXPECT_GE(std::count_if(examples, all.end(),
                            [](const std::string& L) { return L.starts_with("  ambrevil-sim "); }),
              3);
    // A long option's words go below it, in the same column as every other's.
    const auto at = std::find(all.begin(), all.end(), "  --knows-center [on,off]");
    ASSERT_NE(at, all.end());
    // Positions count from 0, so the words start in the 27th column. The option's own line is 25
    // characters long, which leaves a single space before that column; hence its words move to the
    // next line. A blank line there would give npos and fail.
    EXPECT_EQ((at + 1)->find_first_not_of(' '), 26u);
}

// The parser and the help take every rule from the settings table: another table gives
// another parser.
TEST(Options, RangesAndWordsComeFromTheSettingsTable) {
    // A copy, since the shipped table must keep its ranges for the other tests and for the last
    // check here.
    std::vector<app::TSetting> table(app::Settings().begin(), app::Settings().end());
    for (app::TSetting& setting : table) {
        // Settings are found by name. If this one were renamed, the loop would change nothing, and
        // the checks below would fail because the shipped range accepts 51.
        if (setting.Name == "agents")
            setting.Range = {5, 50};
        if (setting.Name == "evaporation")
            setting.Range = {0, 3};
    }
    // The three checks take the new range at both sides: 51 and 4 lie one step outside and are
    // refused with the new limits in the message, and 50 shows that the upper limit itself is
    // accepted.
    EXPECT_EQ(ParseOptions({"--agents", "51"}, table).Error,
              "--agents: expected a whole number from 5 to 50, got '51'");
    EXPECT_EQ(ParseOptions({"--agents", "4"}, table).Error,
              "--agents: expected a whole number from 5 to 50, got '4'");
    EXPECT_EQ(ParseOptions({"--agents", "50"}, table).Options.Setup.NumberOfAgents, 50);
    // 2.5 is above the shipped limit of 1, so it passes only if the parser reads the range from
    // the table it was given.
    EXPECT_EQ(ParseOptions({"--evaporation", "2.5"}, table).Options.Step.EvaporationRate,
              TExtended::Quotient(5, 2));
    EXPECT_NE(HelpText(table).find("number of agents; a whole number from 5 to 50"),
              std::string::npos);
    EXPECT_EQ(Parse({"--agents", "51"}).Error, "") << "the shipped table is untouched";
}

TEST(Options, SweepsTakeListsOfTheSweepableSettingsOnly) {
    // The command names evaporation before plain and mark, which lets the checks below tell the
    // table's order from the command's.
    const TParseResult r =
        Parse({"--evaporation", "0.1:0.5:0.2", "--plain", "on,off", "--mark", "5,10", "--runs", "2",
               "--worlds", "3-7", "--csv", "c-{world}.csv", "--list"});
    ASSERT_EQ(r.Error, "");
    const app::TRunOptions& o = r.Options;
    // Ends the test if the count differs, because the three entries are indexed next.
    ASSERT_EQ(o.Sweep.size(), 3u) << "in the table's order, whatever the command's";
    EXPECT_EQ(o.Sweep[0].Name, "plain");
    EXPECT_EQ(o.Sweep[1].Name, "mark");
    EXPECT_EQ(o.Sweep[2].Name, "evaporation");
    // A range from:to:step includes both ends: 0.1, then 0.1 + 0.2 = 0.3, then 0.5. The values are
    // kept as decimal text, so no binary rounding of the sum may show in them.
    EXPECT_EQ(o.Sweep[2].Values, (std::vector<std::string>{"0.1", "0.3", "0.5"}));
    // 2 plain x 2 mark x 3 evaporation x 2 runs = 24. The block 3-7 picks among these worlds but
    // does not lower the count.
    EXPECT_EQ(app::SweepWorlds(o), 24);
    EXPECT_EQ(o.FirstWorld, 3);
    EXPECT_EQ(o.LastWorld, 7);
    EXPECT_TRUE(r.List);
    // A single value is not a sweep: it goes straight into the setup, and plain off means setup
    // mode on.
    EXPECT_TRUE(Parse({"--plain", "off"}).Options.Setup.SetupMode);
    EXPECT_EQ(Parse({"--plain", "--steps", "3"}).Options.Steps, 3) << "a flag alone as before";

    // The worked numbers: 1000 agents x 101 marks x 10 runs = 1010000 worlds, over the limit of
    // 1000000. Worlds count from 0, so two marks give 0 to 1 and world 2 is refused. A name with
    // {mark} alone would repeat for each of 2 runs, so {run} is asked for. Checkpoints every 1000
    // steps don't fall on rows every 300, while 900 would. Steps and seed take no lists, so '1,2'
    // is refused there as a malformed number.
    const struct {
        std::vector<std::string> Args;
        const char* Error;
    } cases[] = {
        {{"--steps", "1,2"}, "--steps: expected a whole number from 0 to 2147483646, got '1,2'"},
        {{"--seed", "1:3:1"}, "--seed: expected a whole number from 0 to 4294967295, got '1:3:1'"},
        {{"--mark", "1,2", "--worlds", "2"}, "--worlds: the sweep has 2 worlds, 0 to 1; got 2"},
        {{"--runs", "3", "--worlds", "1-3"}, "--worlds: the sweep has 3 worlds, 0 to 2; got 1-3"},
        {{"--worlds", "2-1"},
         "--worlds: expected a whole number K or a block K-L, from 0 to 999999, got '2-1'"},
        {{"--worlds", "1-"},
         "--worlds: expected a whole number K or a block K-L, from 0 to 999999, got '1-'"},
        {{"--agents", "1:1000:1", "--mark", "0:100:1", "--runs", "10"},
         "--agents 1000 x --mark 101 x --runs 10: the sweep has 1010000 worlds; a summary names "
         "at most 1000000; give fewer values"},
        {{"--mark", "1,2", "--resume", "s.json"},
         "--resume: continues one world; --mark cannot pick among several"},
        {{"--worlds", "0", "--resume", "s.json"},
         "--resume: continues one world; --worlds cannot pick among several"},
        {{"--mark", "1,2", "--csv", "c-{run}.csv"},
         "--csv: every world of the sweep needs a file of its own; name them with {world} (e.g. "
         "counts-{world}.csv), or add {mark}, got 'c-{run}.csv'"},
        {{"--mark", "1,2", "--runs", "2", "--dump", "d-{mark}.json"},
         "--dump: every world of the sweep needs a file of its own; name them with {world} (e.g. "
         "state-{world}.json), or add {run}, got 'd-{mark}.json'"},
        {{"--mark", "1,2", "--png", "-"},
         "--png: every world of the sweep needs a file of its own; name them with {world} (e.g. "
         "world-{world}.png), got '-'"},
        {{"--width", "20,400"},
         "--width, --height, --cell-size: world 0 (width 20): the grid of 3 x 67 cells is "
         "smaller than 5 x 5"},
        {{"--steps", "5", "--merge-summaries", "m.csv", "a.csv"},
         "--merge-summaries: give it first, then FILE to write and the summaries to merge"},
        {{"--merge-summaries", "m.csv"}, "--merge-summaries: no summaries to merge after 'm.csv'"},
        {{"--csv-every", "10"}, "--csv-every: needs --csv or --series FILE to write the rows to"},
        {{"--csv", "c.csv", "--csv-every", "300", "--checkpoint-every", "1000", "--dump", "d.json"},
         "--checkpoint-every: with --csv-every 300 a multiple of it, so that every saved state "
         "has its row; got 1000"},
        {{"--continue"},
         "--continue: needs the --summary FILE (a file, not '-') of the job to go on with, "
         "beside which its record is kept"},
        {{"--mark", "1,2", "--continue", "--summary", "-"},
         "--continue: needs the --summary FILE (a file, not '-') of the job to go on with, "
         "beside which its record is kept"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refusal(c.Args), c.Error) << c.Args[0] << " " << c.Args[1];
    // Two marks and two runs make four worlds, and each pair gives a different name, so {world} is
    // not needed. With either placeholder missing, two worlds would share a file, as the refusals
    // above show.
    EXPECT_EQ(Refusal({"--mark", "1,2", "--runs", "2", "--csv", "c-{mark}-{run}.csv"}), "")
        << "the values and the run make the name the world's own";
    const TParseResult merge = Parse({"--merge-summaries", "m.csv", "a.csv", "b.csv"});
    // The first name after the option is the file to write; the names after it are the summaries
    // to merge, kept in the order given.
    EXPECT_EQ(merge.MergePath, "m.csv");
    EXPECT_EQ(merge.MergeFiles, (std::vector<std::string>{"a.csv", "b.csv"}));
}

} // namespace
} // namespace ambrevil::cli
