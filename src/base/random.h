// SPDX-License-Identifier: MIT
// The simulation's pseudo-random generator: a 32-bit linear congruential state, advanced by every
// Random(n) and replaced by every Randomize. Each world holds its own, so worlds on different
// threads never share one.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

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
    int32_t Random(int32_t n) { return RandomOf(State, n); }
    // Random(n) of a state held apart from a generator: the step's loop keeps it in a register,
    // where the world's generator would be read and written back around every store into the
    // world's arrays (an int32_t store may change a uint32_t).
    static int32_t RandomOf(uint32_t& State, int32_t n) {
        State = State * kMultiplier + 1u;
        return Scaled(State, n);
    }

    // RandomOf(State, First) and then RandomOf(State, Second), both states worked out from the
    // one before them, side by side: the step's two draws for a turn wait on one multiplication.
    static std::pair<int32_t, int32_t> RandomPairOf(uint32_t& State, int32_t First,
                                                    int32_t Second) {
        // Two steps of x -> a x + 1 are x -> a^2 x + (a + 1), modulo 2^32.
        constexpr uint32_t kTwice = kMultiplier * kMultiplier;
        const uint32_t first = State * kMultiplier + 1u;
        const uint32_t second = State * kTwice + (kMultiplier + 1u);
        State = second;
        return {Scaled(first, First), Scaled(second, Second)};
    }
    // Reseeds the state from the seed source.
    void Randomize() { State = SeedSource(); }

    // The state after Steps draws from State. A draw is the affine map x -> a x + 1 modulo 2^32,
    // so Steps of them are one such map, composed here by squaring: a step on several threads
    // gives each agent the state of its first draw without drawing for the agents before it.
    static constexpr uint32_t Advanced(uint32_t State, uint32_t Steps) {
        uint32_t multiplier = 1u; // of the draws composed so far
        uint32_t increment = 0u;
        uint32_t squareMultiplier = kMultiplier; // of 2^k draws
        uint32_t squareIncrement = 1u;
        for (; Steps != 0; Steps >>= 1) {
            if ((Steps & 1u) != 0) {
                multiplier *= squareMultiplier;
                increment = increment * squareMultiplier + squareIncrement;
            }
            squareIncrement = squareIncrement * squareMultiplier + squareIncrement;
            squareMultiplier *= squareMultiplier;
        }
        return State * multiplier + increment;
    }
    // The map of Steps draws as its multiplier and increment: Advanced(x, Steps) is
    // x * First + Second.
    static constexpr std::pair<uint32_t, uint32_t> MapOf(uint32_t Steps) {
        const uint32_t increment = Advanced(0u, Steps);
        return {Advanced(1u, Steps) - increment, increment};
    }

private:
    static constexpr uint32_t kMultiplier = 134775813u;
    // A state as a value in 0 .. n - 1. n <= 0 multiplies by 0, without a branch: the heading
    // rules draw several times for every agent.
    static int32_t Scaled(uint32_t State, int32_t n) {
        const uint32_t range = n > 0 ? static_cast<uint32_t>(n) : 0u;
        return static_cast<int32_t>((static_cast<uint64_t>(State) * range) >> 32);
    }
};

} // namespace ambrevil
