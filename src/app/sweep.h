// SPDX-License-Identifier: MIT
// Sweeps: settings of the world and of the step given several values ("5,10,20", a range
// "0.1:0.9:0.2", or both), run in every combination, each combination --runs times.
//
// The worlds of a sweep are numbered from 0: the settings in the settings table's order, the
// first changing slowest, the repetitions innermost. World n is repetition n % runs of its
// combination and takes randomize seed V + n (modulo 2^32), so that --runs R without lists
// numbers and seeds its worlds as it always has, and every world can be run again on its own.
#pragma once

#include "app/run_options.h"
#include "app/settings.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ambrevil::app {

// Whether Setting may be given a list of values.
bool Sweepable(const TSetting& Setting);

// Reads Text, the value of a sweepable setting, into Values: one value, a list "a,b,c" whose
// items may be ranges "from:to:step" (exact decimal steps, the last value at most `to`), or,
// for a flag, "on", "off" or a list of them. Every value is checked against the setting's range
// and kept as text (ranges written out, decimals without trailing zeros). "" on success, else
// one line naming Called and the value at fault.
std::string ReadSweepValues(const TSetting& Setting, std::string_view Called, std::string_view Text,
                            std::vector<std::string>& Values);

// Sets the field of Options that Setting (a world's or a step's setting) stands for; a flag
// takes Value.Integer, non-zero for on.
void ApplySetting(TRunOptions& Options, const TSetting& Setting, const TSettingValue& Value);

// The number of worlds Options' sweep holds (combinations times runs); saturates at INT64_MAX.
int64_t SweepWorlds(const TRunOptions& Options);

// Whether some setting of Options has more than one value.
bool IsSweep(const TRunOptions& Options);

// The values of world WorldIndex of Options' sweep, applied to a copy of Options: the build and
// step values of that world (the method its setup forces unless --method was given). The copy keeps
// the sweep's lists, for the names of its files.
TRunOptions WorldOptions(const TRunOptions& Options, int64_t WorldIndex);

// The text of Setting's value in world WorldIndex of Options' sweep; its default where the
// command gave none (the method: the one the world's setup forces, unless one was given).
std::string SettingText(const TRunOptions& Options, const TSetting& Setting, int64_t WorldIndex);

// Pattern with {world} (WorldIndex, padded to the width of the sweep's last), {run} (its
// repetition, padded to the width of the last run's) and {NAME} of every sweepable setting (the
// world's value) replaced. Options are the sweep's, or the world's (WorldOptions).
std::string ExpandWorldFields(const std::string& Pattern, const TRunOptions& Options,
                              int64_t WorldIndex);

// The varied settings' values of World: "evaporation 0.3, mark 10"; empty for a plain run.
std::string WorldValues(const TRunOptions& Options, int64_t WorldIndex);

// The most worlds a sweep may hold: as many as a summary can name (the largest --runs).
int64_t MostWorlds();

// Why the grid of world WorldIndex of Options' sweep cannot be built: "world N (its values): why";
// "" when it can.
std::string CheckWorldGrid(const TRunOptions& Options, int64_t WorldIndex);

// The first world of Options' sweep whose grid cannot be built, as CheckWorldGrid says it; ""
// when every world's can. One world per combination is built: its repetitions share the grid.
std::string CheckSweepGrids(const TRunOptions& Options);

} // namespace ambrevil::app
