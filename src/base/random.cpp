// SPDX-License-Identifier: MIT
#include "base/random.h"

#include <chrono>

namespace ambrevil {

uint32_t ClockSeed() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<uint32_t>(ticks);
}

TSeedSource FixedSeed(uint32_t Seed) {
    // Captures the seed by value, so the returned source stays usable after this call has ended.
    return [Seed] { return Seed; };
}

} // namespace ambrevil
