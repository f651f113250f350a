// SPDX-License-Identifier: MIT
// Real-to-integer conversions of the rules whose operands are integers: nearest integer, ties to
// the even one (2.5 gives 2, 3.5 gives 4). Computed exactly in integers; for operands of these
// sizes the extended-precision real arithmetic gives the same integers, since its rounding error
// is far smaller than the distance of such a quotient or root from a half.
#pragma once

#include <cmath>
#include <cstdint>

namespace ambrevil {

// Round(Numerator / Denominator); Denominator > 0.
constexpr int32_t RoundQuotient(int32_t Numerator, int32_t Denominator) {
    const int64_t n = Numerator;
    const int64_t d = Denominator;
    int64_t q = n / d;
    int64_t r = n % d; // the sign of n
    if (r < 0) {
        --q;
        r += d;
    }
    // n / d = q + r / d with 0 <= r < d.
    if (2 * r > d || (2 * r == d && (q & 1) != 0))
        ++q;
    return static_cast<int32_t>(q);
}

// Round(sqrt(Value)) for 0 <= Value < 2^60. The root of an integer is never a half, so this is
// the integer nearest to the root.
inline int64_t RoundSquareRoot(int64_t Value) {
    // The double root is exact to within one, and corrected: the result is the integer root.
    auto k = static_cast<int64_t>(std::sqrt(static_cast<double>(Value)));
    while (k > 0 && k * k > Value)
        --k;
    while ((k + 1) * (k + 1) <= Value)
        ++k;
    // sqrt(Value) >= k + 0.5 exactly when Value >= k^2 + k + 0.25, that is Value > k^2 + k.
    return Value - k * k > k ? k + 1 : k;
}

} // namespace ambrevil
