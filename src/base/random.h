// SPDX-License-Identifier: MIT
// The simulation's pseudo-random generator: a 32-bit linear congruential state, advanced by every
// Random(n) and replaced by every Randomize. Each world holds its own, so worlds on different
// threads never share one.
#pragma once

#include <cstdint>
#include <functional>

namespace ambrevil {

// Where Randomize takes its seed from.
using TSeedSource = std::function<uint32_t()>;

// Low 32 bits of a monotonic high-resolution clock: the default seed source.
uint32_t ClockSeed();

// A seed source that always gives `Seed`, for reproducible runs.
TSeedSource FixedSeed(uint32_t Seed);

class TRandom {
public:
    // The generator's state; 0 when the program starts.
    uint32_t State = 0;
    // Called by every Randomize; the clock unless replaced.
    TSeedSource SeedSource = ClockSeed;

    // Advances the state and gives a value in 0 .. n - 1 (n >= 1; n <= 0 gives 0).
    int32_t Random(int32_t n) {
        State = State * 134775813u + 1u;
        // n <= 0 multiplies by 0, without a branch: the heading rules draw several times for
        // every agent.
        const uint32_t range = n > 0 ? static_cast<uint32_t>(n) : 0u;
        return static_cast<int32_t>((static_cast<uint64_t>(State) * range) >> 32);
    }

    // Reseeds the state from the seed source.
    void Randomize() { State = SeedSource(); }
};

} // namespace ambrevil
