// SPDX-License-Identifier: MIT
// State files: a world's state written to a file or read from one, through the output files'
// rules (complete or not at all, synced before it takes its name; devices, pipes and '-' as they
// come) and gzip-compressed when the name ends in ".gz". Reading tells gzip by its magic bytes,
// whatever the name.
#pragma once

#include "app/io/byte_source.h"
#include "app/io/output_file.h"
#include "app/state/state_read.h"
#include "app/state/step_values.h"
#include "simulation/world.h"

#include <string>

namespace ambrevil::app {

// Writes World's state (with StepValues, when given) to Path as TOutputFile does, gzip-compressed
// when the name ends in ".gz". ShouldStop is asked while waiting for a pipe's reader and as the
// text is written. On failure returns why, naming the file, else "".
std::string WriteStateFile(const TWorld& World, const std::string& Path,
                           const TStopCheck& ShouldStop = {},
                           const TStepValues* StepValues = nullptr);

// Replaces World with the state in the file Path ('-': standard input), as LoadState does, within
// Limits. The message names the file; SystemError (when given) is set to the errno
// of a file that could not be read, else 0. ShouldStop is asked when a signal interrupts the wait
// for a pipe's writer or its data: true gives up (SystemError EINTR), else the wait goes on.
// StepValues, when given, gets the state's step values as LoadState gives them.
std::string LoadStateFile(const std::string& Path, TWorld& World, const TStateLimits& Limits,
                          int* SystemError = nullptr, const TStopCheck& ShouldStop = {},
                          TStepValues* StepValues = nullptr);

// Replaces World with the state Source holds, as text or gzip-compressed, as LoadState does.
std::string LoadStateData(TByteSource& Source, TWorld& World, const TStateLimits& Limits,
                          TStepValues* StepValues = nullptr);

} // namespace ambrevil::app
