// SPDX-License-Identifier: MIT
// The world's picture as the window shows it: the cell layer with the agent layer above it,
// white see-through, saved as an 8-bit RGB PNG.
#pragma once

#include "app/output_file.h"
#include "simulation/world.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ambrevil::app {

// The composited pixels (0xAARRGGBB, opaque), Width x Height row-major; empty for a world that
// draws no layers.
std::vector<uint32_t> WorldPixels(const TWorld& World);

// Encodes Width x Height pixels (0xAARRGGBB; alpha ignored) as a PNG into Out; on failure
// returns why, else "".
std::string EncodePng(int32_t Width, int32_t Height, const uint32_t* Pixels, std::string& Out);

// Decodes a PNG of exactly Width x Height pixels into Out (0xFFRRGGBB); on failure returns why,
// else "".
std::string DecodePng(const std::string& Data, int32_t Width, int32_t Height,
                      std::vector<uint32_t>& Out);

// Writes the world's picture to Path as WriteOutputFile does; on failure returns why, else "".
std::string WriteWorldPng(const TWorld& World, const std::string& Path,
                          const TStopCheck& ShouldStop = {});

} // namespace ambrevil::app
