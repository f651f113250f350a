// SPDX-License-Identifier: MIT
// The world's picture as the window shows it: the cell layer with the agent layer above it,
// white see-through, saved as an 8-bit RGB PNG.
#pragma once

#include "app/io/output_file.h"
#include "simulation/world.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ambrevil::app {

// The composited pixels (0xAARRGGBB, opaque), Width x Height row-major; empty for a world that
// draws no layers.
std::vector<uint32_t> WorldPixels(const TWorld& World);

// Writes the world's picture to Path as TOutputFile does, encoded a row at a time into the file;
// on failure returns why, else "".
std::string WriteWorldPng(const TWorld& World, const std::string& Path,
                          const TStopCheck& ShouldStop = {});

} // namespace ambrevil::app
