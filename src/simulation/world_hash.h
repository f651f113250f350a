// SPDX-License-Identifier: MIT
// A 64-bit fingerprint of a world's whole state (cells, agents, generator, step count), so that
// two runs can be compared by eye or by a test without dumping them.
#pragma once

#include "simulation/world.h"

#include <cstdint>
#include <string>

namespace ambrevil {

uint64_t WorldHash(const TWorld& World);

namespace hash_detail {

inline constexpr uint64_t kPrime = 0x100000001B3ull;

// Hash after mixing the eight bytes of Value, lowest first, into it by FNV-1a.
uint64_t MixBytewise(uint64_t Hash, int64_t Value);

// The same. Most values of a world are small, and a zero byte only multiplies by the prime, so
// the zero bytes above a value's lowest one, two or four are mixed in by one multiplication: a
// hash of the largest world takes a third of the time.
constexpr uint64_t PrimePower(int N) {
    uint64_t p = 1;
    for (int i = 0; i < N; ++i)
        p *= kPrime;
    return p;
}

inline uint64_t Mix(uint64_t Hash, int64_t Value) {
    const auto bits = static_cast<uint64_t>(Value);
    const auto mixLow = [&](int Bytes) {
        for (int i = 0; i < Bytes; ++i) {
            Hash ^= static_cast<uint8_t>(bits >> (8 * i));
            Hash *= kPrime;
        }
    };
    if (bits < (uint64_t{1} << 8)) {
        mixLow(1);
        constexpr uint64_t zeros = PrimePower(7);
        return Hash * zeros;
    }
    if (bits < (uint64_t{1} << 16)) {
        mixLow(2);
        constexpr uint64_t zeros = PrimePower(6);
        return Hash * zeros;
    }
    if (bits < (uint64_t{1} << 32)) {
        mixLow(4);
        constexpr uint64_t zeros = PrimePower(4);
        return Hash * zeros;
    }
    mixLow(8);
    return Hash;
}

} // namespace hash_detail

// A hash as the runner prints it: 16 lower-case hex digits.
std::string HashText(uint64_t Hash);

} // namespace ambrevil
