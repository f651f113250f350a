// SPDX-License-Identifier: MIT
// The --summary table of a job: a header and one row per world. A sweep's rows start with the
// world's number, its repetition and the values of the settings it varies (a plain batch's with
// the run's number); then the seeds, the final counts, the event totals and the hash; and last
// the identity of the sweep the row belongs to, its number of worlds (sweep_worlds) and a digest
// of the options that decide its figures (sweep_id), by which the parts of one sweep are told from
// those of others. It stays a plain CSV table, as any reader takes it.
#pragma once

#include "app/io/output_file.h"
#include "app/run.h"
#include "app/run_options.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ambrevil::app {

class TSummaryTable {
public:
    // The table of Options' sweep (its randomize seed set).
    explicit TSummaryTable(const TRunOptions& Options);

    // The header line.
    const std::string& Header() const { return HeaderLine; }
    // The row of a world's result.
    std::string Row(const TRunResult& Result) const;
    // Reads Line (a row, without its line end) into Out: "" when it is the row this table gives
    // a result, else what is wrong with it.
    std::string ReadRow(std::string_view Line, TRunResult& Out) const;
    const std::string& SweepId() const { return Id; }

private:
    TRunOptions Options;
    bool Sweep = false;
    std::string HeaderLine;
    std::string Id;
    int64_t Worlds = 0;
};

struct TSummaryPart {
    std::string Name; // where it came from, for the messages
    std::string Text; // the whole table
};

// Joins the summaries of a sweep's parts (each from a run of some of its worlds, e.g. one job of
// a cluster's array) into the table of the whole sweep, Out: one header, the rows in world order.
// "" on success, else one line naming the part and the line at fault: a header unlike the first
// part's, a row of the wrong width, without a world's number or of another sweep, a world given
// twice, or one that no part holds.
std::string MergeSummaries(const std::vector<TSummaryPart>& Parts, std::string& Out);

// Why the merge of the summaries in Paths into OutPath failed ("" when it did not), and whether
// for its input (a part that cannot be read or merged, OutPath among them) or in writing OutPath.
struct TMergeEnd {
    std::string Why;
    bool BadInput = true;
};
TMergeEnd MergeSummaryFiles(const std::string& OutPath, const std::vector<std::string>& Paths,
                            const TStopCheck& ShouldStop = {});

} // namespace ambrevil::app
