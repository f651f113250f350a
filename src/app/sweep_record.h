// SPDX-License-Identifier: MIT
// The record of a sweep under way, kept beside its --summary FILE as FILE.progress: the options
// that made the sweep, the summary's header, then the row of each world as it completes (after
// its files) and each checkpoint a world saves, synced to disk each time. A sweep stopped at any
// moment is continued from it: the recorded worlds are kept, the others run again, and the summary
// ends as an uninterrupted sweep's would. The record is removed once the summary is written.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ambrevil::app {

// Where the record of the sweep whose summary is SummaryPath is kept.
std::string SweepRecordPath(const std::string& SummaryPath);

// A checkpoint a world of the sweep saved: its step and the event totals up to it.
struct TSavedPoint {
    int32_t Step = 0;
    int64_t FoundTotal = 0;
    int64_t ReturnedTotal = 0;
};

struct TSweepRecord {
    std::vector<std::string> Options;     // "--mark 10,50", one per option, in the table's order
    std::string Header;                   // the summary's header line
    std::map<int64_t, std::string> Rows;  // the summary's row of each completed world
    std::map<int64_t, TSavedPoint> Saved; // the last checkpoint of each world
};

// Reads the record in Path into Out: "" on success, else why (a row cut short by a stop is left
// out, and its world runs again). Checkpoints are lines "saved WORLD STEP FOUND RETURNED".
std::string ReadSweepRecord(const std::string& Path, TSweepRecord& Out);

// What differs between the options a record was made with and Now's: "--mark was '10,50', now
// '10,30'"; "" when none does.
std::string OptionsDiffer(const std::vector<std::string>& Was, const std::vector<std::string>& Now);

// Appends rows to a record, from any thread.
class TSweepRecorder {
public:
    TSweepRecorder() = default;
    TSweepRecorder(const TSweepRecorder&) = delete;
    TSweepRecorder& operator=(const TSweepRecorder&) = delete;
    ~TSweepRecorder();

    // Begins the record in Path: a new one holding Options and Header, or, when Continue, the
    // one there (already read and checked), appended to. "" on success, else why.
    std::string Open(const std::string& Path, const std::vector<std::string>& Options,
                     const std::string& Header, bool Continue);
    // Adds a completed world's row and puts it on disk; "" on success, else why.
    std::string Add(const std::string& Row);
    // Adds a checkpoint that world World saved; "" on success, else why.
    std::string AddSaved(int64_t World, const TSavedPoint& Point);
    // Closes and removes the record, its sweep's summary written.
    std::string Finish();

private:
    std::mutex Mutex;
    std::string Named;
    int Descriptor = -1;
};

} // namespace ambrevil::app
