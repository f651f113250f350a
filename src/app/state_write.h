// The world's state as one JSON object ("ambrevil-state/1"), for outside tools and for resuming a
// run: the world values and the panel's size, the generator's state, the origins, every cell
// field as a flat row-major list, every agent with what it sensed last, and (for a world that
// keeps pictures) both drawing layers as base64 PNG. The text is written as the world is walked,
// column by column and agent by agent, so that no copy of the world is held beside it.
#pragma once

#include "app/byte_sink.h"
#include "app/output_file.h"
#include "simulation/world.h"

#include <string>

namespace ambrevil::app {

// Writes World's state to Out (without finishing it). Throws std::runtime_error when a picture
// cannot be encoded, and whatever Out throws.
void WriteState(const TWorld& World, TByteSink& Out);

// The state as one text.
std::string StateJson(const TWorld& World);

// Writes World's state to Path as TOutputFile does (complete or not at all; a file is synced
// before it takes the name), gzip-compressed when the name ends in ".gz". ShouldStop is asked
// while waiting for a pipe's reader and as the text is written. On failure returns why, naming
// the file, else "".
std::string WriteStateFile(const TWorld& World, const std::string& Path,
                           const TStopCheck& ShouldStop = {});

} // namespace ambrevil::app
