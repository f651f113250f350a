// SPDX-License-Identifier: MIT
// The --series table: every world's series in one long table, its columns the world's number,
// its repetition, the values of the settings the sweep varies and then those of --csv, each
// world's rows in step order and the worlds in their order. A world's rows go, as it runs, to a
// part of its own: its --csv file where that is a file, else a hidden file beside the table,
// grown in place so that a stopped job goes on with it as with a --csv. The table is made from
// the parts once every world of the job is complete; the hidden parts are then removed.
#pragma once

#include "app/io/output_file.h"
#include "app/run_options.h"

#include <cstdint>
#include <string>

namespace ambrevil::app {

// The hidden part that world WorldIndex of Options writes its rows to: "" when there is no
// --series, or when its --csv file is the part.
std::string SeriesPartPath(const TRunOptions& Options, int64_t WorldIndex);

// The file world WorldIndex's rows are read from: its hidden part or its --csv file.
std::string SeriesSource(const TRunOptions& Options, int64_t WorldIndex);

// The table's header line.
std::string SeriesHeader(const TRunOptions& Options);

// Writes the table of worlds Options.FirstWorld .. Options.LastWorld to Options.SeriesPath, as
// TOutputFile writes a file; "" on success, else why.
std::string WriteSeriesTable(const TRunOptions& Options, const TStopCheck& ShouldStop = {});

// Removes the hidden parts of Options' worlds.
void RemoveSeriesParts(const TRunOptions& Options);

} // namespace ambrevil::app
