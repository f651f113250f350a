// SPDX-License-Identifier: MIT
// Joins the --summary tables of a sweep's parts (each from a run of some of its worlds, e.g. one
// job of a cluster's array) into the table of the whole sweep: one header, the rows in world
// order.
#pragma once

#include <string>
#include <vector>

namespace ambrevil::app {

struct TSummaryPart {
    std::string Name; // where it came from, for the messages
    std::string Text; // the whole table
};

// Parts merged into Out: "" on success, else one line naming the part and the line at fault
// (a header unlike the first part's, a row of the wrong width or without a world's number, a
// world given twice).
std::string MergeSummaries(const std::vector<TSummaryPart>& Parts, std::string& Out);

} // namespace ambrevil::app
