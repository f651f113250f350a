// SPDX-License-Identifier: MIT
#include "app/io/file_lock.h"
#include "app/series_table.h"
#include "app/state/series_file.h"
#include "app/sweep_job.h"
#include "app/sweep_record.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace ambrevil::app {
namespace {

namespace fs = std::filesystem;

// How a job ended: refused, found complete, stopped, or finished (with what Finish said).
struct TJobEnd {
    std::string Refusal;
    bool Complete = false;
    bool Stopped = false;
    std::string Finished;
    std::vector<TRunResult> Results;
    std::vector<std::string> Notes;
};

class SweepJob : public TTempFolderTest {
protected:
    // Two worlds of 300 steps, each with its series of every 10th step, a checkpoint every 50
    // steps, its state and its frames, run on one thread, so that a stop at a row lands at the
    // same step every time.
    TJobRequest Request(const std::string& Name) const {
        TJobRequest request;
        TRunOptions& o = request.Options;
        o.Setup.PanelWidth = 120;
        o.Setup.PanelHeight = 120;
        o.Setup.NumberOfAgents = 40;
        o.Sweep = {{"mark", {"10", "50"}}};
        o.Step.MarkStrength = 10;
        o.Steps = 300;
        o.RandomizeSeed = 5;
        o.Jobs = 1;
        o.CsvEvery = 10;
        o.CheckpointEvery = 50;
        o.CsvPath = Path(Name + "-c-{world}.csv");
        o.DumpPath = Path(Name + "-s-{world}.json");
        o.SummaryPath = Path(Name + ".csv");
        return request;
    }

    // Runs the job of Request; with StopAtRow, stops it (as a signal would) once that many rows
    // of the series are kept.
    static TJobEnd Go(const TJobRequest& Request, int64_t StopAtRow = -1) {
        TJobEnd end;
        TSweepJob job;
        end.Refusal = job.Plan(Request);
        if (end.Refusal.empty())
            end.Refusal = job.Take();
        if (!end.Refusal.empty())
            return end;
        end.Complete = job.Complete();
        end.Notes = job.Notes();
        if (end.Complete)
            return end;
        std::atomic<int> interrupt{0};
        TRunControl control;
        control.Interrupt = &interrupt;
        int64_t rows = 0;
        control.Recorded = [&](const TStepRecord&) {
            if (++rows == StopAtRow)
                interrupt = 15;
        };
        end.Results = job.Run(control);
        end.Stopped = interrupt != 0;
        if (end.Stopped)
            job.Abandon();
        else
            end.Finished = job.Finish();
        return end;
    }

    // Every file whose name starts with Name, as its name after the prefix and its bytes.
    std::map<std::string, std::string> Files(const std::string& Name) const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(Dir)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(Name))
                files[name.substr(Name.size())] = Read(entry.path());
        }
        return files;
    }

    std::vector<std::string> Hidden() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Dir))
            if (entry.path().filename().string().starts_with("."))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Stopped at any row, once or again while going on, the job ends with the files and the summary
// of the job that was not stopped: the event totals too, which count from each world's setup.
TEST_F(SweepJob, AStoppedJobGoesOnToTheFilesOfTheUninterruptedOne) {
    TJobRequest whole = Request("whole");
    whole.Options.SeriesPath = Path("whole-all.csv");
    ASSERT_EQ(Go(whole).Finished, "");
    const std::map<std::string, std::string> expected = Files("whole");
    ASSERT_EQ(expected.size(), 6u) << "2 series, 2 states, the table and the summary";

    // Rows kept: 30 a world; a stop at row 45 lands in world 1, at 12 in world 0.
    const std::vector<std::vector<int64_t>> stops = {{12}, {45}, {12, 7}, {12, 7, 31}, {3, 3, 3}};
    for (const std::vector<int64_t>& at : stops) {
        const std::string name = "p" + std::to_string(&at - stops.data());
        SCOPED_TRACE(name);
        TJobRequest part = Request(name);
        part.Options.CsvPath = Path(name + "-c-{world}.csv");
        part.Options.SeriesPath = Path(name + "-all.csv");
        for (std::size_t k = 0; k < at.size(); ++k) {
            part.Continue = k > 0;
            const TJobEnd end = Go(part, at[k]);
            ASSERT_EQ(end.Refusal, "");
            ASSERT_TRUE(end.Stopped) << "stop " << k;
        }
        part.Continue = true;
        const TJobEnd end = Go(part);
        ASSERT_EQ(end.Finished, "");
        EXPECT_TRUE(end.Notes.empty()) << end.Notes.front();
        std::map<std::string, std::string> files = Files(name);
        EXPECT_EQ(files, expected);
        EXPECT_TRUE(Hidden().empty()) << Hidden().front();
    }
}

TEST_F(SweepJob, ContinueGoesOnWithTheRecordOrBeginsOrLeavesACompleteSweep) {
    TJobRequest request = Request("s");
    request.Continue = true;
    ASSERT_EQ(Go(request).Finished, "") << "no record: it runs from the start";
    const std::string summary = Read(request.Options.SummaryPath);
    const TJobEnd again = Go(request);
    EXPECT_EQ(again.Refusal, "");
    EXPECT_TRUE(again.Complete) << "completed: nothing runs, the summary stands";
    EXPECT_EQ(Read(request.Options.SummaryPath), summary);
    request.Options.RandomizeSeed.reset();
    EXPECT_TRUE(Go(request).Complete) << "the seed of the sweep continued, from its summary";

    // Stopped: without Continue it is refused, the record kept.
    request = Request("s");
    ASSERT_TRUE(Go(request, 40).Stopped);
    const std::string record = SweepRecordPath(request.Options.SummaryPath);
    const std::string written = Read(record);
    EXPECT_EQ(Go(request).Refusal,
              "the sweep was stopped: add --continue to go on, or remove " + record);
    EXPECT_EQ(Read(record), written);

    request.Continue = true;
    TJobRequest other = request;
    other.Options.Steps = 200;
    EXPECT_EQ(Go(other).Refusal, "--continue: '" + record +
                                     "' is the record of another sweep: --steps was '300', now "
                                     "'200'");
    other = request;
    other.Naming = ENaming::Keyword;
    other.Options.CsvPath.clear();
    EXPECT_EQ(Go(other).Refusal,
              "continue_: '" + record + "' is the record of another sweep: csv was '" +
                  request.Options.CsvPath + "', now not given; csv_every was '10', now not given");

    // A kept world's state that is not its row's: the world runs again, the sweep ends as one.
    fs::copy_file(Path("s-s-1.json"), Path("s-s-0.json"), fs::copy_options::overwrite_existing);
    const TJobEnd end = Go(request);
    ASSERT_EQ(end.Finished, "");
    ASSERT_EQ(end.Notes.size(), 1u);
    EXPECT_EQ(end.Notes.front(), "world 0 (mark 10): its state '" + Path("s-s-0.json") +
                                     "' is not the one its row tells of; it runs again");
    EXPECT_EQ(Read(request.Options.SummaryPath), summary);
}

// A row edited in the record is refused by its line, whatever the edit: the check of each line
// holds the sweep's identity, and the row must be one of this sweep's.
TEST_F(SweepJob, AnEditedRecordIsRefusedByItsLine) {
    TJobRequest request = Request("s");
    ASSERT_TRUE(Go(request, 40).Stopped);
    const std::string record = SweepRecordPath(request.Options.SummaryPath);
    const std::string written = Read(record);
    request.Continue = true;
    const std::size_t row = written.find("\n0,0,10,") + 1;
    ASSERT_NE(row, 0u);
    std::string edited = written;
    edited.replace(written.find(',', row + 28), 1, "9,"); // a figure of the row
    std::ofstream(record, std::ios::binary) << edited;
    const std::string refused = Go(request).Refusal;
    EXPECT_EQ(refused.rfind("--continue: '" + record + "' line ", 0), 0u) << refused;
    EXPECT_NE(refused.find(": its check fails"), std::string::npos) << refused;
    std::ofstream(record, std::ios::binary)
        << written + written.substr(row, written.find('\n', row) + 1 - row);
    EXPECT_NE(Go(request).Refusal.find(": world 0 is completed twice"), std::string::npos);
    std::ofstream(record, std::ios::binary) << written;
    EXPECT_EQ(Go(request).Finished, "");
}

TEST_F(SweepJob, ASecondRunIsRefusedTheRecordAndTheSeriesTheFirstHolds) {
    const TJobRequest request = Request("s");
    TSweepJob first;
    ASSERT_EQ(first.Plan(request), "");
    ASSERT_EQ(first.Take(), "");
    const std::string record = SweepRecordPath(request.Options.SummaryPath);
    TJobRequest again = request;
    again.Continue = true;
    EXPECT_EQ(Go(again).Refusal,
              "--summary: '" + record + "' is held by another run; wait for it to end, or stop it");
    first.Abandon();

    // A series grown in place by another run: the run is refused it, and cuts nothing of it.
    TWorld world;
    TSeriesFile held;
    ASSERT_EQ(held.Open(Path("g-c-0.csv"), world, false), "");
    held.Write("1,2,3\n");
    TJobRequest other = Request("g");
    other.Options.SummaryPath.clear();
    const TJobEnd end = Go(other);
    ASSERT_FALSE(end.Results.empty());
    EXPECT_EQ(end.Results[0].Error, "--csv: '" + Path("g-c-0.csv") +
                                        "' is held by another run; wait for it to end, or stop "
                                        "it");
    EXPECT_TRUE(end.Results[0].Held);
    EXPECT_EQ(Read(Path("g-c-0.csv")), std::string(kCsvHeader) + "1,2,3\n");
}

// A pid that no process has: a child's, once it has been waited for.
pid_t GonePid() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(SweepJob, TemporariesThatKilledRunsLeftAreRemovedAndNoLiveRunsOnes) {
    TJobRequest request = Request("s");
    request.Options.PngEvery = 100;
    request.Options.PngPath = Path("f-{world}-{step}.png");
    const std::string gone = std::to_string(GonePid());
    const std::string alive = std::to_string(getpid());
    const auto temporary = [&](const std::string& Name, const std::string& Pid) {
        const std::string path = Path("." + Name + "." + Pid + ".3.tmp");
        std::ofstream(path) << "partial";
        return path;
    };
    const std::vector<std::string> left = {temporary("s-s-1.json", gone),
                                           temporary("s-c-0.csv", gone), temporary("s.csv", gone),
                                           temporary("f-1-0000000100.png", gone)};
    const std::vector<std::string> kept = {temporary("s-s-1.json", alive), // a live process's
                                           temporary("other.json", gone),  // no file of the job's
                                           temporary("s-s-7.json", gone),  // no world of the job's
                                           temporary("f-1-00000100.png", gone)}; // no frame's name
    // A process of that number on another machine: its temporary is locked.
    const std::string locked = temporary("s-s-0.json", gone);
    const int descriptor = open(locked.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(LockFile(descriptor), ELock::Taken);
    ASSERT_EQ(Go(request).Finished, "");
    for (const std::string& path : left)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const std::string& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(locked));
    close(descriptor);
}

// A world continued from a checkpoint between two frames writes no frame there: the frames are
// those of the job that was not stopped, byte for byte.
TEST_F(SweepJob, AContinuedJobWritesTheFramesOfTheUninterruptedOne) {
    const auto frames = [this](const std::string& Name) {
        TJobRequest request = Request(Name);
        request.Options.PngEvery = 30;
        request.Options.PngPath = Path(Name + "-f-{world}-{step}.png");
        return request;
    };
    ASSERT_EQ(Go(frames("whole")).Finished, "");
    TJobRequest part = frames("part");
    ASSERT_TRUE(Go(part, 12).Stopped) << "at step 120 of world 0, after its checkpoint at 100";
    part.Continue = true;
    ASSERT_EQ(Go(part).Finished, "");
    std::map<std::string, std::string> expected;
    for (const auto& [name, bytes] : Files("whole-f-"))
        expected[name] = bytes;
    EXPECT_EQ(expected.size(), 2u * 11);
    EXPECT_EQ(Files("part-f-"), expected);
}

// The long table holds each world's rows of its --csv, in order, after its world, run and values;
// without a --csv, the rows are kept in hidden parts, which go once the table is written.
TEST_F(SweepJob, TheSeriesTableHoldsEveryWorldsSeries) {
    TJobRequest request = Request("s");
    request.Options.Runs = 2;
    request.Options.CsvPath = Path("s-c-{world}.csv");
    request.Options.SeriesPath = Path("all.csv");
    ASSERT_EQ(Go(request).Finished, "");
    std::string expected = "world,run,mark," + std::string(kCsvHeader);
    for (int world = 0; world < 4; ++world) {
        const std::string csv = Read(Path("s-c-" + std::to_string(world) + ".csv"));
        std::istringstream rows(csv.substr(csv.find('\n') + 1));
        for (std::string row; std::getline(rows, row);)
            expected += std::to_string(world) + "," + std::to_string(world % 2) + "," +
                        (world < 2 ? "10" : "50") + "," + row + "\n";
    }
    EXPECT_EQ(Read(Path("all.csv")), expected);

    request = Request("h");
    request.Options.Runs = 2;
    request.Options.CsvPath.clear();
    request.Options.SeriesPath = Path("hidden.csv");
    ASSERT_TRUE(Go(request, 70).Stopped);
    EXPECT_EQ(Hidden(),
              (std::vector<std::string>{".hidden.csv.world-0.part", ".hidden.csv.world-1.part",
                                        ".hidden.csv.world-2.part"}))
        << "the parts of the worlds completed, and of the one stopped after its checkpoint";
    request.Continue = true;
    ASSERT_EQ(Go(request).Finished, "");
    EXPECT_EQ(Read(Path("hidden.csv")), expected);
    EXPECT_TRUE(Hidden().empty());
}

TEST_F(SweepJob, EveryWorldsFilesAreTheirOwn) {
    const auto refusal = [this](const std::function<void(TRunOptions&)>& Change) {
        TJobRequest request;
        request.Options.Steps = 1;
        request.Options.RandomizeSeed = 1;
        Change(request.Options);
        TSweepJob job;
        return job.Plan(request);
    };
    // The words of a refusal of two worlds' names, and of a field that no setting has.
    const auto alike = [this](const std::string& Options, const std::string& Worlds,
                              const std::string& Name) {
        return Options + ": " + Worlds + " both write to '" + Path(Name) +
               "', and one would replace the other; give each world its own file (e.g. with "
               "{world})";
    };
    const auto unknown = [this](const std::string& Option, const std::string& Field,
                                const std::string& Name) {
        return Option + ": unknown field '" + Field + "' in '" + Path(Name) +
               "'; a name may hold {world}, {run}, {step} (in --png) and the value of a setting "
               "a sweep varies ({width}, {height}, {cell-size}, {agents}, {plain}, "
               "{knows-center}, {angle}, {wiggle}, {mark}, {evaporation}, {method})";
    };
    const struct {
        std::function<void(TRunOptions&)> Change;
        std::string Refusal;
    } cases[] = {
        {[this](TRunOptions& O) {
             O.Sweep = {{"evaporation", {"0.1", "0.1"}}};
             O.CsvPath = Path("c-{evaporation}.csv");
         },
         alike("--csv", "world 0 (evaporation 0.1) and world 1 (evaporation 0.1)", "c-0.1.csv")},
        {[this](TRunOptions& O) {
             O.Sweep = {{"agents", {"1", "11"}}, {"mark", {"1", "11"}}};
             O.CsvPath = Path("c-{mark}{agents}.csv");
         },
         alike("--csv", "world 1 (agents 1, mark 11) and world 2 (agents 11, mark 1)",
               "c-111.csv")},
        {[this](TRunOptions& O) {
             O.Sweep = {{"mark", {"1", "2"}}};
             O.CsvPath = Path("n{world}");
             O.DumpPath = Path("n{mark}");
         },
         alike("--dump, --csv", "world 0 (mark 1) and world 1 (mark 2)", "n1")},
        {[this](TRunOptions& O) {
             O.Runs = 3;
             O.PngEvery = 5;
             O.PngPath = Path("f-{run}-{step}.png");
             O.SummaryPath = Path("f-1-{step}.png");
         },
         "--summary: '{step}' in '" + Path("f-1-{step}.png") +
             "' has no value: this file is one for the whole sweep"},
        {[this](TRunOptions& O) { O.CsvPath = Path("c-{bogus}.csv"); },
         unknown("--csv", "{bogus}", "c-{bogus}.csv")},
        {[this](TRunOptions& O) { O.DumpPath = Path("d-{step}.json"); },
         unknown("--dump", "{step}", "d-{step}.json")},
        {[this](TRunOptions& O) {
             O.SummaryPath = Path("t.csv");
             O.SeriesPath = Dir.string() + "/./t.csv";
         },
         "--summary, --series: both write to '" + Dir.string() +
             "/./t.csv', and one would replace the other; give each its own file"},
        {[this](TRunOptions& O) {
             O.Sweep = {{"mark", {"1", "2"}}};
             O.CsvPath = Path("no/c-{world}.csv");
         },
         "--csv: cannot write '" + Path("no/c-0.csv") + "': the folder '" + Path("no/") +
             "' does not exist"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.Change), c.Refusal);
    EXPECT_EQ(refusal([this](TRunOptions& O) {
                  O.Sweep = {{"mark", {"1", "2"}}, {"plain", {"off", "on"}}};
                  O.CsvPath = Path("c-{mark}-{method}-{plain}.csv");
                  O.SummaryPath = "/dev/null";
              }),
              "")
        << "each world's own name, and a device";
    EXPECT_TRUE(fs::is_empty(Dir)) << "nothing written by the checks";
}

} // namespace
} // namespace ambrevil::app
