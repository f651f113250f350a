// SPDX-License-Identifier: MIT
// A 64-bit fingerprint of a world's whole state (cells, agents, generator, step count), so that
// two runs can be compared by eye or by a test without dumping them.
#pragma once

#include "simulation/world.h"

#include <cstdint>
#include <string>

namespace ambrevil {

uint64_t WorldHash(const TWorld& World);

// A hash as the runner prints it: 16 lower-case hex digits.
std::string HashText(uint64_t Hash);

} // namespace ambrevil
