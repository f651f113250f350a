// SPDX-License-Identifier: MIT
#include "app/sweep_job.h"

#include "app/file_names.h"
#include "app/io/output_file.h"
#include "app/memory_estimate.h"
#include "app/run_step_values.h"
#include "app/series_table.h"
#include "app/state/series_file.h"
#include "app/state/state_file.h"
#include "app/sweep.h"
#include "app/sweep_identity.h"
#include "simulation/world_hash.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace ambrevil::app {
namespace {

// The last row of the series in Path, as its seven numbers; empty when it has none.
std::vector<int64_t> LastSeriesRow(const std::string& Path) {
    // Opened at its end, so that tellg gives the size.
    std::ifstream in(Path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    const std::streamoff size = in.tellg();
    // Only the last 4096 bytes are read, however long the series: a file of 10000 bytes from 5904
    // on, a shorter one from 0.
    const std::streamoff from = std::max<std::streamoff>(0, size - 4096);
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    in.seekg(from);
    // A file that does not end with a line break was cut off within a row, or is empty; neither
    // has a last row to trust in a comparison.
    if (!in.read(tail.data(), static_cast<std::streamsize>(tail.size())) || !tail.ends_with('\n'))
        return {};
    tail.pop_back();
    // With the closing line break gone, the last one left stands before the last row. When there
    // is none, npos + 1 wraps to 0 and the whole text is the row.
    const std::string_view line = std::string_view(tail).substr(tail.rfind('\n') + 1);
    std::vector<int64_t> values;
    // The bound is inclusive so that a trailing comma is followed by one more, empty field, which
    // from_chars refuses. A header, being words, is refused the same way.
    for (std::size_t at = 0; at <= line.size();) {
        const std::size_t comma = std::min(line.find(',', at), line.size());
        int64_t value = 0;
        const auto [end, error] = std::from_chars(line.data() + at, line.data() + comma, value);
        if (error != std::errc{} || end != line.data() + comma)
            return {};
        values.push_back(value);
        at = comma + 1;
    }
    return values.size() == 7 ? values : std::vector<int64_t>{};
}

// Field Index of a CSV line; empty when it has fewer.
std::string_view FieldOf(std::string_view Line, std::size_t Index) {
    for (std::size_t i = 0; i < Index; ++i) {
        const std::size_t comma = Line.find(',');
        if (comma == std::string_view::npos)
            return {};
        Line.remove_prefix(comma + 1);
    }
    // For the last field find gives npos and the rest is taken: field 2 of "3,42,7" is "7".
    return Line.substr(0, Line.find(','));
}

// The whole text must be the number: "", "12x" and a value too large for TNumber all give nothing.
template <typename TNumber> std::optional<TNumber> NumberOf(std::string_view Text) {
    TNumber value{};
    const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (Text.empty() || error != std::errc{} || end != Text.data() + Text.size())
        return std::nullopt;
    return value;
}

// Whether the last part of Path fits the file system's limit on names.
bool NameFits(const std::string& Path) {
    const std::size_t slash = Path.find_last_of('/');
    // The slash stays with the folder, so that "/name" asks about "/" and not about an empty path.
    const std::string folder = slash == std::string::npos ? "." : Path.substr(0, slash + 1);
    // pathconf gives -1 when it fails or knows no limit; 255 is then used.
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t name = Path.size() - (slash == std::string::npos ? 0 : slash + 1);
    return name <= (limit > 0 ? static_cast<std::size_t>(limit) : 255);
}

// Tells what kind of target Path is, not whether the file is there: KeptFilesDiffer asks access
// for that separately.
bool IsFile(const std::string& Path) {
    const TOutputTarget target = FindOutputTarget(Path);
    return target.Error.empty() && target.Kind == EOutputKind::Replace;
}

} // namespace

// A job that neither finished nor was given up, as after a refusal or an exception, is given up
// here.
TSweepJob::~TSweepJob() {
    if (!Finished)
        Abandon();
}

std::string TSweepJob::Called(std::string_view Name) const {
    // The module's keyword for --continue cannot be Python's own word.
    if (Name == "continue" && Request.Naming == ENaming::Keyword)
        return "continue_";
    return CalledAs(Name, Request.Naming);
}

// A resumed run continues the world of a saved state; its own values stand for the options that
// would have built it.
std::string TSweepJob::PlanResume() {
    // Planned is changed in place, and a non-null Resumed is what tells the other methods that
    // this is a resumed run.
    TRunOptions& o = Planned;
    const std::string& path = o.ResumePath;
    const std::string called = Called("resume") + ": ";
    if (Request.Continue)
        return Called("continue") + ": goes on with a stopped job of its own; a resumed run " +
               "is continued by resuming its last state";
    if (!o.SeriesPath.empty())
        return Called("series") + ": not with " + Called("resume") + ", which continues one " +
               "world's series: give " + Called("csv") + " the name of its series";
    Resumed = std::make_unique<TWorld>();
    TStepValues saved;
    if (const std::string why =
            LoadStateFile(path, *Resumed, StateLimitsOfThisMachine(), nullptr, {}, &saved);
        !why.empty())
        return called + why;
    // The step values it ran with, unless the command gives others.
    TakeStepValues(o, saved);
    // The step counter must not run past the largest count a state may hold.
    if (const int32_t room = kMaxStepCount - Resumed->StepCount; o.Steps > room)
        return Called("steps") + ": the state in " + Quoted(path) + " is at step " +
               std::to_string(Resumed->StepCount) + "; at most " + std::to_string(room) +
               " more can follow it";
    if (!o.PngPath.empty() && !Resumed->DrawsLayers())
        return Called("png") + ": the state in " + Quoted(path) +
               " keeps no pictures; write it from a run with " + Called("png");
    // The loaded world's own sizes replace the options', since the memory check and the summary's
    // table are given these options later in Plan.
    o.Setup.CellSize = Resumed->Grid().CellSize();
    o.Setup.PanelWidth = Resumed->Grid().PanelWidth();
    o.Setup.PanelHeight = Resumed->Grid().PanelHeight();
    o.Setup.NumberOfAgents = static_cast<int32_t>(Resumed->Agents().size());
    o.Setup.SetupMode = Resumed->SetupMode;
    return {};
}

// The randomize seed a record beside the summary was made with, read without taking it (its
// identity is written once, when it is begun).
std::optional<uint32_t> TSweepJob::RecordedSeed() const {
    std::ifstream in(RecordPath, std::ios::binary);
    const std::string key = "--randomize-seed ";
    // The search ends at the "identity " line, so rows further down are never taken for the seed.
    // A record that is not there gives no lines, and so no seed.
    for (std::string line; std::getline(in, line) && !line.starts_with("identity ");)
        if (uint32_t seed = 0;
            line.starts_with(key) &&
            std::from_chars(line.data() + key.size(), line.data() + line.size(), seed).ec ==
                std::errc{})
            return seed;
    return std::nullopt;
}

// The randomize seed of a completed summary of this job's values: its first row's, world w
// having taken V + w.
std::optional<uint32_t> TSweepJob::SummarySeed() const {
    std::ifstream in(Planned.SummaryPath, std::ios::binary);
    // Table is not made until the seed is known, so a temporary one gives the header to compare
    // with. The header must match to the letter before any column is trusted to be where it is
    // looked for.
    const std::string header = TSummaryTable(Planned).Header();
    std::string line;
    if (!std::getline(in, line) || line + "\n" != header || !std::getline(in, line))
        return std::nullopt;
    // The commas before the name are the column's index: in a header "world,a,randomize_seed"
    // there are 2. The header must have that name.
    const auto column = static_cast<std::size_t>(std::count(
        header.begin(), header.begin() + static_cast<std::ptrdiff_t>(header.find("randomize_seed")),
        ','));
    const std::optional<int64_t> world = NumberOf<int64_t>(FieldOf(line, 0));
    const std::optional<uint32_t> seed = NumberOf<uint32_t>(FieldOf(line, column));
    if (!world || !seed)
        return std::nullopt;
    // The subtraction wraps as the addition did: world 3 with seed 1 gives 4294967294, and adding
    // 3 to that gives 1 again.
    return *seed - static_cast<uint32_t>(*world);
}

// The seed given, or the one of the job continued (in its record, or in the summary of a job
// completed), or one from the clock.
void TSweepJob::PlanSeed(bool Recordable) {
    TRunOptions& o = Planned;
    std::optional<uint32_t> seed = o.RandomizeSeed;
    // Without the seed of the stopped job, a continued one would take a new seed from the clock,
    // and CheckRecord would refuse the record for its differing randomize-seed line.
    if (!seed && Request.Continue && Recordable)
        seed = RecordedSeed();
    if (!seed && Request.Continue && Recordable)
        seed = SummarySeed();
    if (!seed && !Resumed) {
        seed = ClockSeed();
        FromClock = true;
    }
    // A resumed run without a seed of its own gets 0 here, while its options keep the seed unset.
    Seed = seed.value_or(0);
    if (!Resumed)
        o.RandomizeSeed = Seed;
}

// The order matters: a resumed state sets the sizes that the memory check uses, the last world is
// resolved before the block is counted, and the seed is set before the table is made from the
// options.
std::string TSweepJob::Plan(const TJobRequest& ARequest) {
    Request = ARequest;
    Planned = Request.Options;
    TRunOptions& o = Planned;
    if (!o.ResumePath.empty())
        if (std::string why = PlanResume(); !why.empty())
            return why;
    // A negative last world stands for the last of the sweep: with 12 worlds it becomes 11.
    if (o.LastWorld < 0)
        o.LastWorld = SweepWorlds(o) - 1;
    // hardware_concurrency may give 0 when the number is not known; at least one thread is used.
    Threads = o.Jobs > 0 ? o.Jobs
                         : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    // Each combination of values builds its own grid: the largest must fit too.
    const auto atOnce = static_cast<int32_t>(std::min<int64_t>(Threads, WorldCount()));
    // Steps from one combination of values to the next, each being Runs worlds long: with 3 runs,
    // worlds 0, 3, 6 and so on are checked. The max keeps the step above 0, without which the loop
    // would not end.
    for (int64_t world = 0; world <= o.LastWorld; world += std::max(o.Runs, 1)) {
        if (const std::string why =
                CheckMemory(WorldOptions(o, world), atOnce, Request.MemoryLimit, Request.Naming);
            !why.empty())
            return why;
        // Without a sweep all worlds have the same values, so one check is enough.
        if (!IsSweep(o))
            break;
    }
    // A record needs a summary that is a file to stand beside, and worlds built from the options,
    // not a resumed state.
    const bool recordable = !Resumed && !o.SummaryPath.empty() && IsFile(o.SummaryPath);
    RecordPath = SweepRecordPath(o.SummaryPath);
    if (Request.Continue && !Resumed && !recordable)
        return Called("continue") + ": needs the " + Called("summary") +
               " FILE (a file, not '-') of the job to go on with, beside which its record is kept";
    // A summary's name as long as the file system allows leaves no room for the record's.
    const bool fits = !recordable || NameFits(RecordPath);
    if (Request.Continue && !fits)
        return Called("continue") + ": the record's name " + Quoted(RecordPath) +
               " is longer than the file system allows; give the " + Called("summary") +
               " a shorter name";
    // From here on Records alone decides whether the record is used; a job that is only listed has
    // none.
    Records = recordable && fits && !Request.ListOnly;
    if (recordable && !fits && !Request.ListOnly)
        Told.push_back("no record is kept: its name " + Quoted(RecordPath) +
                       " would be longer than the file system allows, so a stop cannot be "
                       "continued");
    if (std::string why = Names.Check(o, Request.Naming); !why.empty())
        return why;
    // A resumed run continues the series of the run it resumes, which must be that run's.
    if (Resumed && !o.CsvPath.empty())
        if (const std::string why =
                CheckSeriesToContinue(o.CsvPath, *Resumed, std::max(o.CsvEvery, 1));
            !why.empty())
            return Called("csv") + ": " + why;
    // Reads RecordPath and the summary when continuing, so it must come after the path is set.
    PlanSeed(recordable);
    Table = std::make_unique<TSummaryTable>(o);
    return {};
}

// A completed world's files must be those of its row: the state its hash and counts, the series
// its last counts, the pictures there. Returns why not, or "".
std::string TSweepJob::KeptFilesDiffer(int64_t WorldIndex, const TRunResult& Result) const {
    // Returns the first difference found, and leaves for last the state, which has to be loaded
    // and hashed whole.
    const TRunOptions& o = Planned;
    const auto named = [&](const std::string& Pattern) {
        return ExpandWorldFields(Pattern, o, WorldIndex);
    };
    // A series that is not asked for, or whose target is no file of its own, cannot be read back
    // and counts as no difference.
    const auto seriesDiffers = [&](const std::string& Path) {
        if (Path.empty() || !IsFile(Path))
            return std::string();
        if (access(Path.c_str(), F_OK) != 0)
            return "its series " + Quoted(Path) + " is gone";
        const std::vector<int64_t> last = LastSeriesRow(Path);
        const TStepRecord& f = Result.Final;
        // The empty test must come first: LastSeriesRow gives either seven numbers or none, and
        // the indexes rely on it. The numbers at 3 and 4 are not compared.
        return !last.empty() && last[0] == f.Step && last[1] == f.Searching &&
                       last[2] == f.Carrying && last[5] == f.TotalChemical && last[6] == f.DarkCells
                   ? std::string()
                   : "its series " + Quoted(Path) + " does not end with its counts";
    };
    if (std::string why = seriesDiffers(named(o.CsvPath)); !why.empty())
        return why;
    // The world's part of the --series table is held to the same test as its own CSV file.
    if (std::string why = seriesDiffers(SeriesPartPath(o, WorldIndex)); !why.empty())
        return why;
    if (!o.PngPath.empty()) {
        // Only the last picture is looked for: 250 steps with one every 100 gives 250 / 100 * 100
        // = 200. Without an interval it is the one of the last step.
        const int32_t step = o.PngEvery > 0 ? o.Steps / o.PngEvery * o.PngEvery : o.Steps;
        const std::string picture = ExpandStep(named(o.PngPath), step);
        if (IsFile(picture) && access(picture.c_str(), F_OK) != 0)
            return "its picture " + Quoted(picture) + " is gone";
    }
    if (const std::string state = named(o.DumpPath); !state.empty() && IsFile(state)) {
        TWorld world;
        if (!LoadStateFile(state, world, StateLimitsOfThisMachine()).empty())
            return "its state " + Quoted(state) + " cannot be read";
        const TStepRecord counts = RecordStep(world, {});
        // Hash and counts are worked out afresh from the loaded world, so a readable state of
        // another run or step is found out too.
        if (WorldHash(world) != Result.Hash || counts.Step != Result.Final.Step ||
            counts.Searching != Result.Final.Searching ||
            counts.TotalChemical != Result.Final.TotalChemical)
            return "its state " + Quoted(state) + " is not the one its row tells of";
    }
    return {};
}

// The files of the completed worlds, checked on Jobs() threads (a state is read whole); a world
// whose files are not its row's runs again.
void TSweepJob::CheckKeptFiles(std::map<int64_t, TRunResult>& Completed) {
    // Holds pointers into Completed, which must not change until the threads are joined.
    std::vector<std::pair<int64_t, const TRunResult*>> worlds;
    for (const auto& [world, result] : Completed)
        worlds.emplace_back(world, &result);
    std::vector<std::string> why(worlds.size());
    // fetch_add hands out each index once, so each thread writes elements of why that no other
    // touches, and no lock is needed.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < worlds.size();)
            why[i] = KeptFilesDiffer(worlds[i].first, *worlds[i].second);
    };
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works as well: 8 threads and 3 worlds start 2 more.
    for (int32_t t = 1; t < std::min<int64_t>(Threads, static_cast<int64_t>(worlds.size())); ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    // Done after the join, on one thread, so Rows, KeptWorlds and Told need no lock and the notes
    // come in world order.
    for (std::size_t i = 0; i < worlds.size(); ++i) {
        const int64_t world = worlds[i].first;
        if (why[i].empty()) {
            Rows[world] = Table->Row(*worlds[i].second);
            KeptWorlds.insert(world);
        } else {
            // Left out of KeptWorlds, the world is not skipped by Run. CheckRecord keeps no
            // checkpoint for a world that has a row, so this one runs from its start.
            Told.push_back(WorldName(Planned, world) + ": " + why[i] + "; it runs again");
        }
    }
}

// The record of the job stopped: its identity this job's, each row one of this job's worlds.
std::string TSweepJob::CheckRecord(const TRecordContents& Contents) {
    const TRunOptions& o = Planned;
    const std::string called = Called("continue") + ": ";
    std::string differs = OptionsDiffer(Contents.Identity, RecordIdentity(o), Request.Naming);
    // The columns are compared only when the options agree, so that a differing option is what the
    // message names.
    if (differs.empty() && Contents.Header != Table->Header())
        differs = "the summary's columns";
    if (!differs.empty())
        return called + Quoted(RecordPath) + " is the record of another sweep: " + differs;
    const auto at = [&](std::size_t Line) {
        return called + Quoted(RecordPath) + " line " + std::to_string(Line) + ": ";
    };
    std::map<int64_t, TRunResult> completed;
    for (const auto& [world, row] : Contents.Rows) {
        TRunResult result;
        if (std::string why = Table->ReadRow(row.Text, result); !why.empty())
            return at(row.Line) + why;
        if (world < o.FirstWorld || world > o.LastWorld)
            return at(row.Line) + "world " + std::to_string(world) + " is not in the block " +
                   std::to_string(o.FirstWorld) + "-" + std::to_string(o.LastWorld);
        // The sum wraps at 2^32 as the seeds do: with Seed 4294967295, world 2 must have seed 1.
        if (result.RandomizeSeed != Seed + static_cast<uint32_t>(world) ||
            result.Final.Step != o.Steps)
            return at(row.Line) + "is not the row of world " + std::to_string(world) +
                   " of this sweep (its seed or steps differ)";
        completed.emplace(world, result);
    }
    // A checkpoint is of use only to a world of this block that has no row and has steps left.
    // Others are passed over without an error, unlike a row from outside the block.
    for (const auto& [world, point] : Contents.Saved)
        if (world >= o.FirstWorld && world <= o.LastWorld && !completed.contains(world) &&
            point.Step < o.Steps)
            Saved[world] = point;
    // Comes last because it fills Rows and KeptWorlds: a record refused above leaves both as they
    // were.
    CheckKeptFiles(completed);
    return {};
}

// Whether the summary is this job's, complete: a row for every world of the block, in order.
// The rows are kept when it is.
bool TSweepJob::SummaryIsComplete() {
    std::ifstream in(Planned.SummaryPath, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line + "\n" != Table->Header())
        return false;
    std::map<int64_t, std::string> rows;
    // Counts along with the lines, so a missing, repeated or misplaced row fails at the first line
    // that is not the expected world.
    int64_t world = Planned.FirstWorld;
    for (; std::getline(in, line); ++world) {
        TRunResult result;
        if (!Table->ReadRow(line, result).empty() || result.WorldIndex != world ||
            result.RandomizeSeed != Seed + static_cast<uint32_t>(world) ||
            result.Final.Step != Planned.Steps)
            return false;
        rows.emplace(world, line + "\n");
    }
    // eof tells the end of the file from a failed read. For the block 0-9 the count must stand at
    // 10: fewer rows leave it lower, and extra ones take it past.
    if (!in.eof() || world != Planned.LastWorld + 1)
        return false;
    Rows = std::move(rows);
    return true;
}

std::string TSweepJob::Take() {
    if (!Records) {
        Names.RemoveLeftovers();
        return {};
    }
    bool found = false;
    if (std::string why = Record.Take(RecordPath, found); !why.empty())
        return Called("summary") + ": " + why;
    TRecordContents contents;
    // Empty both when the record was read well and when there was none to read.
    const std::string unread = found ? Record.Read(contents) : "";
    // A stopped job is gone on with, or its record removed by hand: never run over.
    if ((!unread.empty() || contents.Started) && !Request.Continue) {
        // Released and not finished, so that the record stays for a later run with Continue.
        Record.Release();
        return "the sweep was stopped: add " + Called("continue") +
               (Request.Naming == ENaming::Option ? "" : "=True") + " to go on, or remove " +
               RecordPath;
    }
    if (!unread.empty()) {
        Record.Release();
        return Called("continue") + ": " + unread;
    }
    if (contents.Started) {
        if (std::string why = CheckRecord(contents); !why.empty()) {
            Record.Release();
            return why;
        }
        if (std::string why = Record.Continue(); !why.empty())
            return Called("summary") + ": " + why;
    } else if (Request.Continue && SummaryIsComplete()) {
        // Only Rows has been filled, not KeptWorlds, so Complete() must be asked before
        // WorldsToRun() or Run(). SummaryText() gives the table as it stands in the file.
        AlreadyComplete = true;
        return found ? Record.Finish() : ""; // a record begun by a run stopped at once
    } else if (std::string why = Record.Begin(RecordPath, RecordIdentity(Planned), Table->Header());
               !why.empty()) {
        return Called("summary") + ": " + why;
    }
    // Reached only once the record is taken and accepted; a job refused above removes nothing.
    Names.RemoveLeftovers();
    return {};
}

// Cannot fall below zero: KeptWorlds holds each world once, and CheckRecord refuses rows from
// outside the block.
int64_t TSweepJob::WorldsToRun() const {
    return WorldCount() - static_cast<int64_t>(KeptWorlds.size());
}

// Read without a lock while worlds run, which holds because KeptWorlds is filled in Take and not
// changed afterwards.
bool TSweepJob::Kept(int64_t WorldIndex) const {
    return KeptWorlds.contains(WorldIndex);
}

std::string TSweepJob::AddResult(const TRunResult& Result) {
    std::string row = Table->Row(Result);
    {
        // Worlds complete on several threads, and inserting into the map must not overlap with
        // another insertion or with SummaryText. The row is built before the lock is taken.
        const std::lock_guard lock(RowsMutex);
        Rows[Result.WorldIndex] = row;
    }
    if (!Records)
        return {};
    // A row ends with its line break, as SummaryText joins the rows with nothing between them; the
    // record is given the bare line.
    row.pop_back();
    return Record.AddRow(row);
}

std::vector<TRunResult> TSweepJob::Run(TRunControl& Control) {
    // The callbacks hold this job's address, so Control must not be used for a run after the job
    // is gone.
    Control.Skip = [this](int64_t WorldIndex) { return Kept(WorldIndex); };
    Control.Completed = [this](const TRunResult& Result) { return AddResult(Result); };
    // Checkpoints are noted only in a record; without one, both callbacks are left as the caller
    // set them.
    if (Records && Planned.CheckpointEvery > 0) {
        Control.Saved = [this](int64_t WorldIndex, const TSavedPoint& Point) {
            return Record.AddSaved(WorldIndex, Point);
        };
        // A world stopped after a checkpoint goes on from it, its state there.
        Control.ResumeFrom = [this](int64_t WorldIndex) {
            // Saved is filled in Take and only read here. A world without a checkpoint gets an
            // empty resume point; one with a checkpoint gets the path of its dump, expanded for
            // that world.
            const auto saved = Saved.find(WorldIndex);
            if (saved == Saved.end())
                return TResumePoint{};
            return TResumePoint{ExpandWorldFields(Planned.DumpPath, Planned, WorldIndex),
                                saved->second};
        };
    }
    if (!Resumed)
        return RunBatch(Planned, Seed, Threads, Control);
    // A resumed run is a single world, number 0, run from the state that Plan loaded rather than
    // through RunBatch.
    std::vector<TRunResult> results{RunSetUpWorld(*Resumed, Planned, 0, Control)};
    if (results.front().Completed)
        if (std::string why = AddResult(results.front()); !why.empty()) {
            // A row that could not be recorded turns the completed run into a failed one, so the
            // caller sees the error in the result.
            results.front().Completed = false;
            results.front().Error = Called("summary") + ": " + why;
        }
    return results;
}

std::string TSweepJob::SummaryText() const {
    std::string table = Table->Header();
    const std::lock_guard lock(RowsMutex);
    // The map is sorted by world, so worlds completed as 2, 0, 1 are still written as 0, 1, 2.
    for (const auto& [world, row] : Rows)
        table += row;
    return table;
}

std::string TSweepJob::Finish(const TStopCheck& ShouldStop) {
    // Checked before anything is written, so that no partial summary replaces a file. Rows holds
    // kept and new worlds alike: 8 rows of 10 worlds reports 2.
    if (static_cast<int64_t>(Rows.size()) != WorldCount())
        return Called("summary") + ": " +
               std::to_string(WorldCount() - static_cast<int64_t>(Rows.size())) +
               " worlds of the job have no result";
    if (!Planned.SeriesPath.empty())
        if (std::string why = WriteSeriesTable(Planned, ShouldStop); !why.empty())
            return Called("series") + ": " + why;
    if (!Planned.SummaryPath.empty())
        if (std::string why = WriteOutputFile(Planned.SummaryPath, SummaryText(), ShouldStop);
            !why.empty())
            return Called("summary") + ": " + why;
    // Only after the summary is written: if an earlier step fails, the record is still there and
    // the job can be continued.
    if (Records)
        if (std::string why = Record.Finish(); !why.empty())
            return Called("summary") + ": " + why;
    // The parts go last, for until the record is removed a continued job would check its completed
    // worlds against them. Finished is set only now, so a failure above still leads to Abandon in
    // the destructor.
    RemoveSeriesParts(Planned);
    Finished = true;
    return {};
}

void TSweepJob::Abandon() {
    // Keeps the destructor from giving the job up a second time.
    Finished = true;
    Record.Release();
    // With a record the parts stay, since CheckKeptFiles looks for them when the job is continued.
    // Table is made at the end of Plan, so a job whose plan was refused removes no parts.
    if (!Records && !Planned.SeriesPath.empty() && Table)
        RemoveSeriesParts(Planned);
}

} // namespace ambrevil::app
