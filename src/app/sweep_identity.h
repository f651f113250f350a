// SPDX-License-Identifier: MIT
// What makes a job the job it is, written as options ("--mark 10,50"), one a line in the settings
// table's order, every value as the job reads it (lists and ranges written out): whichever front
// end gave the same values, the lines are the same. The result identity holds what decides the
// summary's figures (the values, steps, seeds and runs); the record's adds what decides the files
// (their names, every-N's) and the block of worlds; how the job runs (--jobs, --quiet, ...) is in
// neither.
#pragma once

#include "app/run_options.h"
#include "app/settings.h"

#include <string>
#include <vector>

namespace ambrevil::app {

// The options that decide the figures of Options' summary.
std::vector<std::string> ResultIdentity(const TRunOptions& Options);

// Those and the options that decide its files, for its record (Options.LastWorld resolved).
std::vector<std::string> RecordIdentity(const TRunOptions& Options);

// A digest of Lines: 16 hex digits, the same on every machine.
std::string IdentityDigest(const std::vector<std::string>& Lines);

// What differs between the identity a record was made with and Now's, the options named as
// Naming calls them: "--mark was '10,50', now '10,30'"; "" when none does.
std::string OptionsDiffer(const std::vector<std::string>& Was, const std::vector<std::string>& Now,
                          ENaming Naming = ENaming::Option);

} // namespace ambrevil::app
