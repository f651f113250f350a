// Real-to-integer conversion used everywhere in the simulation: nearest integer, ties to even.
#pragma once

#include <cmath>
#include <cstdint>

namespace ambrevil {

// Nearest integer to x, ties to the even neighbour (2.5 -> 2, 3.5 -> 4); x is extended precision.
// Relies on the default floating-point rounding mode, which nothing in the program changes.
inline int32_t Round(long double x) {
    return static_cast<int32_t>(std::llrint(x));
}

} // namespace ambrevil
