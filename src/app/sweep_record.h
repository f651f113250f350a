// SPDX-License-Identifier: MIT
// The record of a job under way, kept beside its --summary FILE as FILE.progress, from which the
// same job with --continue goes on after a stop of any kind. Its lines:
//   "ambrevil-sim sweep record 2"
//   the job's record identity (app/sweep_identity.h), one option a line
//   the summary's header
//   "identity C"       C: the CRC-32 of the lines above, 8 hex digits
// and then, each synced to the disk as it is added and ending in " C", the CRC-32 of the line
// before it continued from the identity's (so that an edited or damaged line, or one of another
// job's record, is told):
//   the summary's row of each world as it completes (after its files)
//   "saved WORLD STEP FOUND RETURNED" for each checkpoint a world saves (its totals since setup)
// A line cut short by a stop (no line end) is dropped. While a job runs its record is locked: a
// second run of it is refused. The record is removed once the summary is written.
#pragma once

#include "app/run.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ambrevil::app {

// Where the record of the job whose summary is SummaryPath is kept.
std::string SweepRecordPath(const std::string& SummaryPath);

struct TRecordedRow {
    std::size_t Line = 0; // its line in the record, for messages
    std::string Text;     // the summary's row, without its line end
};

struct TRecordContents {
    std::vector<std::string> Identity;    // the options, one a line
    std::string Header;                   // the summary's header line
    std::map<int64_t, TRecordedRow> Rows; // the row of each completed world
    std::map<int64_t, TSavedPoint> Saved; // the last checkpoint of each world
    bool Started = false;                 // its identity was written whole
};

class TSweepRecord {
public:
    TSweepRecord() = default;
    TSweepRecord(const TSweepRecord&) = delete;
    TSweepRecord& operator=(const TSweepRecord&) = delete;
    ~TSweepRecord();

    // Opens and locks the record at Path, if there is one (Found); creates nothing. "" on
    // success, else why (another run holds it, it cannot be read).
    std::string Take(const std::string& Path, bool& Found);
    // Reads the record taken into Out, checking every line: "" on success, else one line naming
    // the line at fault.
    std::string Read(TRecordContents& Out);
    // Begins a new record at Path (the one taken, emptied, or a new file, locked): its identity
    // and the summary's header. "" on success, else why.
    std::string Begin(const std::string& Path, const std::vector<std::string>& Identity,
                      const std::string& Header);
    // Goes on with the record taken and read: a line cut short by the stop is dropped, so that
    // the lines after it stand on their own.
    std::string Continue();
    // Adds a completed world's row (without its line end) and puts it on disk, from any thread;
    // "" on success, else why.
    std::string AddRow(std::string_view Row);
    // Adds a checkpoint that a world saved; "" on success, else why.
    std::string AddSaved(int64_t WorldIndex, const TSavedPoint& Point);
    // Closes and removes the record, its job's summary written.
    std::string Finish();
    // Closes the record, which stays (unlocked) for the job to be continued.
    void Release();

private:
    std::string Add(std::string_view Text);

    std::mutex Mutex;
    std::string Named;
    int Descriptor = -1;
    uint32_t IdentityCrc = 0;
    uint64_t KeptBytes = 0; // where the last whole line read ends
};

} // namespace ambrevil::app
