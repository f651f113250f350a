// SPDX-License-Identifier: MIT
// The helpers that stand in for standard-library pieces some toolchains lack: BitCast, and the
// shortest text of a double made with the C formatter, which must be std::to_chars' own text.
#include "base/bit_cast.h"
#include "base/shortest_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace ambrevil {
namespace {

static_assert(BitCast<uint64_t>(1.0) == 0x3FF0000000000000ull);
static_assert(BitCast<double>(uint64_t{0xC000000000000000ull}) == -2.0);

std::string ToChars(double Value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, Value).ptr);
}

TEST(ShortestText, TheCFormatterGivesToCharsText) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  100.0,
                                  0.5,
                                  20.35928143712575,
                                  1e-5,
                                  1.234e-5,
                                  1e21,
                                  1e22,
                                  123456789012345680.0,
                                  5e-324,
                                  1.7976931348623157e308,
                                  2.2250738585072014e-308,
                                  0.1,
                                  1.0 / 3,
                                  -7.25,
                                  1e15,
                                  1e16,
                                  123.456};
    // Shares as the roulette wheel makes them: a candidate's chemical over the cone's, times 100.
    for (int n = 1; n <= 300; ++n)
        for (int k = 0; k <= n; k += 7)
            values.push_back(static_cast<double>(k) / n * 100);
    std::mt19937_64 bits(12345);
    for (int i = 0; i < 20000; ++i) {
        const double value = BitCast<double>(bits());
        if (std::isfinite(value))
            values.push_back(value);
    }
    int longer = 0;
    for (const double value : values) {
        const std::string want = ToChars(value);
        const std::string got = ShortestTextByPrintf(value);
        ASSERT_EQ(std::strtod(got.c_str(), nullptr), value) << got;
        if (got == want)
            continue;
        // Only at a power of two, where the doubles below lie twice as close as those above,
        // may the formatter's closest digits need one digit more.
        int exponent = 0;
        EXPECT_EQ(std::frexp(std::abs(value), &exponent), 0.5) << want << " " << got;
        ++longer;
    }
    EXPECT_LT(longer, 10);
}

} // namespace
} // namespace ambrevil
