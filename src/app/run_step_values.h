// SPDX-License-Identifier: MIT
// A run's step values as its states keep them, and a resumed run's taken back from its state:
// the command's own where it gives them, the state's where it does not.
#pragma once

#include "app/run_options.h"
#include "app/state/step_values.h"

#include <cstdint>

namespace ambrevil::app {

// The step values of world WorldIndex of Options (the world's own options, WorldOptions) as its
// states keep them: the evaporation rate as the command wrote it.
TStepValues StepValuesOf(const TRunOptions& Options, int64_t WorldIndex);

// Gives Options the step values Saved (a state's) of the settings the command did not give, as if
// it had given them.
void TakeStepValues(TRunOptions& Options, const TStepValues& Saved);

} // namespace ambrevil::app
