// SPDX-License-Identifier: MIT
// The world's state as one JSON object ("ambrevil-state/1"), for outside tools and for resuming a
// run: the world values and the panel's size, the generator's state, the step values it ran with
// (when the writer has them), the origins, every cell
// field as a flat row-major list, every agent with what it sensed last, and (for a world that
// keeps pictures) both drawing layers as base64 PNG. The text is written as the world is walked,
// column by column and agent by agent, so that no copy of the world is held beside it.
#pragma once

#include "app/io/byte_sink.h"
#include "app/state/step_values.h"
#include "simulation/world.h"

#include <string>

namespace ambrevil::app {

// Writes World's state to Out (without finishing it), with StepValues when given. Throws
// std::runtime_error when a picture cannot be encoded or the evaporation rate is no decimal, and
// whatever Out throws.
void WriteState(const TWorld& World, TByteSink& Out, const TStepValues* StepValues = nullptr);

// The state as one text.
std::string StateJson(const TWorld& World, const TStepValues* StepValues = nullptr);

} // namespace ambrevil::app
