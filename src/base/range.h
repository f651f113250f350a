// SPDX-License-Identifier: MIT
// A span of whole numbers, as the settings' ranges and a state's checks give them.
#pragma once

#include <cstdint>

namespace ambrevil {

// From Min to Max, both included; Min > Max: none.
struct TRange {
    int64_t Min = 0;
    int64_t Max = -1;
    bool Holds(int64_t Value) const { return Value >= Min && Value <= Max; }
    bool Empty() const { return Min > Max; }
};

} // namespace ambrevil
