// SPDX-License-Identifier: MIT
// A job of the runner or of the module, from its plan to its summary: a sweep, a batch of runs,
// or one run (of a new world, or of a saved state). Every front end runs its worlds through one:
//   Plan    the worlds of the block to run, their seeds, the memory they need at once, and every
//           file each world writes, checked before any runs (app/output_names.h);
//   Take    the record beside a --summary FILE (app/sweep_record.h) and its lock: a new record,
//           or with Continue the one a stopped job left, checked line by line and against the
//           files of the worlds it holds; then the temporaries that killed runs of these files
//           left are removed;
//   Run     the worlds not completed before, each from its start or its last checkpoint, every
//           completion and checkpoint put in the record as it happens;
//   Finish  the --series table, the summary (in world order), the record removed.
// Every refusal comes before any world runs, in one line naming the option (or keyword) at
// fault. A job continued after stops of any kind ends with the files and summary of the same job
// run without a stop.
#pragma once

#include "app/output_names.h"
#include "app/run.h"
#include "app/run_options.h"
#include "app/settings.h"
#include "app/summary.h"
#include "app/sweep_record.h"
#include "simulation/world.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ambrevil::app {

struct TJobRequest {
    TRunOptions Options;              // as read: the lists in Options.Sweep; Jobs 0: one a core
    bool Continue = false;            // go on with the job recorded beside the summary, if any
    bool ListOnly = false;            // only plan (--list): nothing is taken, run or written
    ENaming Naming = ENaming::Option; // how the messages name the options
    uint64_t MemoryLimit = 0;         // the memory the worlds run in; 0: not checked
};

class TSweepJob {
public:
    TSweepJob() = default;
    TSweepJob(const TSweepJob&) = delete;
    TSweepJob& operator=(const TSweepJob&) = delete;
    ~TSweepJob();

    // Plans the job and checks what it will write; "" when it can run, else why not.
    std::string Plan(const TJobRequest& Request);
    // Takes the job's record; "" when the job can run (or is Complete), else why not.
    std::string Take();

    // The plan's options: the block resolved, the randomize seed set (a resumed run's: unset).
    const TRunOptions& Options() const { return Planned; }
    // The randomize seed of world 0 (world n takes FirstSeed + n, modulo 2^32), and whether it
    // came from the clock, to be told so that the job can be run again.
    uint32_t FirstSeed() const { return Seed; }
    bool SeedFromClock() const { return FromClock; }
    // Threads for the worlds.
    int32_t Jobs() const { return Threads; }
    // The worlds of the block, and those of them to run (not completed before).
    int64_t WorldCount() const { return Planned.LastWorld - Planned.FirstWorld + 1; }
    int64_t WorldsToRun() const;
    // Whether world WorldIndex was completed before the job was continued; its row is kept.
    bool Kept(int64_t WorldIndex) const;
    // Continue found the job completed: its summary stands, nothing is run.
    bool Complete() const { return AlreadyComplete; }
    // Whether the job keeps a record, and so can be continued after a stop.
    bool Recording() const { return Records; }
    // What Take found worth telling: worlds of the record that run again, and why.
    const std::vector<std::string>& Notes() const { return Told; }

    // Runs the worlds to run, on Jobs() threads; the results of the block in world order.
    std::vector<TRunResult> Run(TRunControl& Control);
    // A world run by other means (the module's threads or cluster): its row kept and recorded.
    // "" on success, else why.
    std::string AddResult(const TRunResult& Result);
    // The summary table: the header and the rows of the worlds completed, in world order.
    std::string SummaryText() const;
    // With every world of the block completed: writes the --series table and the summary, and
    // removes the record and the series' hidden parts. "" on success, else why.
    std::string Finish(const TStopCheck& ShouldStop = {});
    // Gives the job up after a stop or a failure: the record stays for --continue; a job without
    // one removes the series' hidden parts, which nothing would go on with.
    void Abandon();

private:
    std::string PlanResume();
    void PlanSeed(bool Recordable);
    std::optional<uint32_t> RecordedSeed() const;
    std::optional<uint32_t> SummarySeed() const;
    std::string CheckRecord(const TRecordContents& Contents);
    std::string KeptFilesDiffer(int64_t WorldIndex, const TRunResult& Result) const;
    void CheckKeptFiles(std::map<int64_t, TRunResult>& Rows);
    bool SummaryIsComplete();
    std::string Called(std::string_view Name) const;

    TJobRequest Request;
    TRunOptions Planned;
    std::unique_ptr<TWorld> Resumed;
    std::unique_ptr<TSummaryTable> Table;
    TOutputNames Names;
    uint32_t Seed = 0;
    bool FromClock = false;
    int32_t Threads = 1;
    bool Records = false;
    bool AlreadyComplete = false;
    bool Finished = false;
    std::string RecordPath;
    TSweepRecord Record;
    std::map<int64_t, TSavedPoint> Saved; // the last checkpoint of each world not completed
    mutable std::mutex RowsMutex;
    std::map<int64_t, std::string> Rows; // the summary's row of each completed world
    std::set<int64_t> KeptWorlds;        // completed before the job was continued
    std::vector<std::string> Told;
};

} // namespace ambrevil::app
