// SPDX-License-Identifier: MIT
// The rules' real arithmetic, computed in integers: rounding to integers, the extended format's
// operations, and the decimal conversion. Where long double is the x87 80-bit format, every
// operation is also checked against the hardware on many operands: the integer computation must
// give the hardware's bits, which is what makes a world the same on every machine.
#include "agents/angles.h"
#include "base/extended.h"
#include "base/round.h"
#include "simulation/step.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && (defined(__x86_64__) || defined(__i386__))
// The hardware tests at the end need a long double with a 64-bit significand and the x87 exponent
// range, on an x86 target. Where long double is only as wide as double, they are left out and the
// fixed tables alone check the arithmetic.
#define AMBREVIL_TEST_AGAINST_X87 1
#else
#define AMBREVIL_TEST_AGAINST_X87 0
#endif

namespace ambrevil {
namespace {

// A text that doesn't parse is recorded as a failure, but the test goes on with a zero value.
// Texts that must be refused therefore go to FromDecimal directly and not through this helper.
TExtended Decimal(const char* Text) {
    const std::optional<TExtended> value = TExtended::FromDecimal(Text);
    EXPECT_TRUE(value.has_value()) << Text;
    return value.value_or(TExtended());
}

TEST(Round, QuotientsGoToTheNearestTiesToEven) {
    const struct {
        int32_t N, D, Want;
    } cases[] = {{5, 2, 2},
                 {7, 2, 4},
                 {67, 2, 34},
                 {-5, 2, -2},
                 {-7, 2, -4},
                 {-1, 2, 0},
                 {1, 2, 0},
                 {3, 2, 2},
                 {404, 8, 50},
                 {404, 6, 67},
                 {404, 7, 58},
                 {404, 5, 81},
                 {9, 2, 4},
                 {INT32_MAX, 1, INT32_MAX},
                 {INT32_MAX, 2, 1073741824},
                 {INT32_MIN, 2, -1073741824},
                 {INT32_MIN, 1, INT32_MIN},
                 {INT32_MAX - 1, 4, 536870912},
                 {-3, 4, -1},
                 {-1, 4, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundQuotient(c.N, c.D), c.Want) << c.N << " / " << c.D;
}

TEST(Round, ExtendedValuesGoToTheNearestTiesToEven) {
    const struct {
        const char* Text;
        int64_t Want;
    } cases[] = {{"2.5", 2},
                 {"3.5", 4},
                 {"33.5", 34},
                 {"-2.5", -2},
                 {"-3.5", -4},
                 {"0.5", 0},
                 {"-0.5", 0},
                 {"1.5", 2},
                 {"0.49999999999999999999", 0},
                 {"2.500000000000000001", 3},
                 {"4611686018427387904.5", 4611686018427387904},
                 {"9223372036854775807", INT64_MAX},
                 {"1e30", INT64_MAX},
                 {"-1e30", INT64_MIN},
                 {"-9223372036854775808", INT64_MIN},
                 {"1e-4000", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Decimal(c.Text).RoundToInteger(), c.Want) << c.Text;
}

TEST(Round, SquareRootsOfWholeNumbers) {
    const struct {
        int64_t Value, Want;
    } cases[] = {{0, 0}, {1, 1},  {2, 1},  {3, 2},  {5, 2},       {6, 2},
                 {7, 3}, {12, 3}, {13, 4}, {25, 5}, {80802, 284}, {2 * 201 * 201, 284}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundSquareRoot(c.Value), c.Want) << c.Value;
    // Around every half: k^2 + k is below k + 0.5, k^2 + k + 1 above.
    for (const int64_t k :
         {int64_t{1}, int64_t{2}, int64_t{46340}, int64_t{1} << 29, (int64_t{1} << 30) - 1}) {
        // (k + 0.5)^2 is k^2 + k + 0.25, so a whole number never has a root exactly on a half and
        // no tie rule is needed. The largest k puts the squares near 2^60, where a double can no
        // longer tell the two neighbouring arguments apart.
        EXPECT_EQ(RoundSquareRoot(k * k + k), k) << k;
        EXPECT_EQ(RoundSquareRoot(k * k + k + 1), k + 1) << k;
        // For k = 1 the argument would be 0, whose root is 0 and not k.
        if (k > 1) {
            EXPECT_EQ(RoundSquareRoot(k * k - 1), k) << k;
        }
    }
}

// The expected doubles are compared exactly, with no tolerance. The last pair is again one third,
// since 3 x 2147483647 = 6442450941, but with a total that needs more than 32 bits.
TEST(Extended, SharesOfSmallTotals) {
    EXPECT_EQ(PortableShare(1, 3), 33.333333333333336);
    EXPECT_EQ(PortableShare(2, 3), 66.66666666666667);
    EXPECT_EQ(PortableShare(1, 1), 100.0);
    EXPECT_EQ(PortableShare(10, 100), 10.0);
    EXPECT_EQ(ExtendedShare(1, 3), PortableShare(1, 3));
    EXPECT_EQ(ExtendedShare(2147483647, 6442450941), PortableShare(2147483647, 6442450941));
}

TEST(Extended, DecimalTexts) {
    EXPECT_EQ(Decimal("0.5"), TExtended::Quotient(1, 2));
    EXPECT_EQ(Decimal("5."), TExtended::FromInteger(5));
    EXPECT_EQ(Decimal(".25"), TExtended::Quotient(1, 4));
    EXPECT_EQ(Decimal("+0001.2500"), TExtended::Quotient(5, 4));
    EXPECT_EQ(Decimal("-1e-3"), TExtended::Quotient(-1, 1000));
    EXPECT_EQ(Decimal("1E2"), TExtended::FromInteger(100));
    EXPECT_EQ(Decimal("12.5e-1"), TExtended::Quotient(5, 4));
    // A zero stays zero whatever its exponent, so this text is accepted although 1e5000 below is
    // refused.
    EXPECT_TRUE(Decimal("0e999999999999").IsZero());
    EXPECT_TRUE(Decimal("-0").IsZero());
    // 0.1 is not a binary fraction: its nearest 64-bit significand, 0xCCCCCCCCCCCCCCCD x 2^-67.
    EXPECT_EQ(Decimal("0.1").Significand(), 0xCCCCCCCCCCCCCCCDu);
    EXPECT_EQ(Decimal("0.1").Exponent(), -67);
    // Several of these would pass a C library parser such as strtold: leading space, hexadecimal,
    // inf and nan. The two with exponents of 5000 lie outside the extended range, whereas the
    // rounding test above accepts 1e-4000.
    for (const char* bad : {"", ".", "e5", "1e", "1e+", "1.2.3", " 1", "1 ", "0x10", "inf", "nan",
                            "1,5", "--1", "+-1", "1e5000", "1e-5000", "5-", "1e5.5"})
        EXPECT_FALSE(TExtended::FromDecimal(bad).has_value()) << "'" << bad << "'";
    // Digits before the point past 128 bits: a half more than a large whole number rounds to it.
    for (const char* whole :
         {"340282366920938463463374607431768211456", "10000000000000000000000000000000000000000",
          "123456789012345678901234567890123456789012345678901234567890"}) {
        const TExtended plain = Decimal(whole);
        EXPECT_EQ(Decimal((std::string(whole) + ".5").c_str()), plain) << whole;
        // Guards against a wrapped or truncated significand, which could make both parses agree on
        // the same wrong small value.
        EXPECT_GT(Compare(plain, TExtended::FromInteger(INT64_MAX)), 0) << whole;
    }
    // From 2^65 on, neighbouring values are 4 apart. 2^65 + 1.5 is below the midpoint and 2^65 + 2
    // is a tie to the even significand, so both texts give 2^65.
    EXPECT_EQ(Decimal("36893488147419103233.5"), Decimal("36893488147419103234")) << "2^65 + 1.5";
    // The limit counts significant digits, not characters: 1000 sevens pass, one more is refused,
    // and zeros appended after them cost nothing.
    std::string longest(1002, '7'); // 0.777...: 1000 significant digits
    longest[0] = '0';
    longest[1] = '.';
    EXPECT_TRUE(TExtended::FromDecimal(longest).has_value());
    EXPECT_FALSE(TExtended::FromDecimal(longest + "7").has_value());
    EXPECT_TRUE(TExtended::FromDecimal(longest + "000000").has_value()) << "trailing zeros";
}

// The amount is ten times the rate, rounded with ties to even: 0.45 gives 4.5 and so 4, 0.55 gives
// 5.5 and so 6. Since 0.45 has no exact binary form, a product even slightly above 4.5 would
// wrongly give 5.
TEST(Extended, EvaporationAmountsAtDecimalTies) {
    // Position p / 100 for the positions whose tenfold lies on a half.
    const struct {
        const char* Rate;
        int32_t Amount;
    } cases[] = {{"0.05", 0}, {"0.15", 2}, {"0.25", 2}, {"0.35", 4},  {"0.45", 4}, {"0.55", 6},
                 {"0.65", 6}, {"0.75", 8}, {"0.85", 8}, {"0.95", 10}, {"1", 10},   {"0", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(EvaporationAmount(Decimal(c.Rate)), c.Amount) << c.Rate;
}

TEST(Extended, SumsRoundOnceAndCancelExactly) {
    const TExtended one = TExtended::FromInteger(1);
    const TExtended half = TExtended::Quotient(1, 2);
    const TExtended ulpHalf = TExtended::FromDouble(std::ldexp(1.0, -64)); // half of 1's ulp
    EXPECT_EQ(one + ulpHalf, one) << "a tie goes to the even significand";
    // The exact sum would be 1 + 2^-63, which is representable. Evaluated from the left, each
    // addition is a tie that falls back to 1, so an implementation that kept extra bits between
    // operations would fail here.
    EXPECT_EQ(one + ulpHalf + ulpHalf, one) << "rounded after each addition";
    const TExtended beyondHalf = TExtended::FromDouble(std::ldexp(1.0, -64) + std::ldexp(1.0, -90));
    EXPECT_EQ(Compare(one + beyondHalf, one), 1) << "past the tie: up";
    EXPECT_TRUE((half + TExtended::Quotient(-1, 2)).IsZero());
    EXPECT_EQ(TExtended::FromInteger(100) + TExtended::FromInteger(-99), one);
    // The exponents are about 2000 binary places apart, far more than any machine word, so
    // aligning the small operand has to cope with a shift past its whole width.
    EXPECT_EQ(TExtended::FromDouble(1e300) + TExtended::FromDouble(-1e-300),
              TExtended::FromDouble(1e300));
    EXPECT_EQ(Compare(TExtended::FromDouble(-2), TExtended::FromDouble(-1)), -1);
    // Negative zero compares equal to the default value, so zero counts as one value whatever its
    // sign.
    EXPECT_EQ(Compare(TExtended(), TExtended::FromDouble(-0.0)), 0);
}

TEST(Extended, DoublesRoundTripAndRoundAtTheEdgesOfTheirRange) {
    for (const double d : {1.0, -1.0, 0.1, 1e-310, std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                           -123.456, 33.333333333333336})
        EXPECT_EQ(TExtended::FromDouble(d).ToDouble(), d) << d;
    // The product is still in range as an extended value; it overflows to infinity only when
    // narrowed to double.
    const TExtended twice =
        TExtended::FromDouble(std::numeric_limits<double>::max()) * TExtended::FromInteger(2);
    EXPECT_EQ(twice.ToDouble(), std::numeric_limits<double>::infinity());
    // Half the smallest denormal is a tie, to the even 0; a hair more rounds up to it.
    const TExtended tiny = TExtended::FromDouble(std::numeric_limits<double>::denorm_min());
    EXPECT_EQ((tiny * TExtended::Quotient(1, 2)).ToDouble(), 0.0);
    EXPECT_EQ((tiny * TExtended::Quotient(3, 4)).ToDouble(),
              std::numeric_limits<double>::denorm_min());
    // 1 + 2^-53 is a tie between 1 and its successor: to the even 1.
    EXPECT_EQ((TExtended::FromInteger(1) + TExtended::FromDouble(std::ldexp(1.0, -53))).ToDouble(),
              1.0);
}

#if AMBREVIL_TEST_AGAINST_X87

// Takes finite values whose two halves fit the range of a double. It relies on the addition and
// multiplication under test, which is why ConversionsRoundTrip checks it on its own.
TExtended FromLongDouble(long double Value) {
    // Zero has no leading one bit, so the scaling below can't give it a full 64-bit significand.
    if (Value == 0)
        return TExtended();
    int exponent = 0;
    const long double fraction = std::frexp(std::fabs(Value), &exponent); // 0.5 .. 1
    // The fraction has at most 64 significant bits, so scaling by 2^64 gives a whole number from
    // 2^63 up to below 2^64 and the cast drops nothing.
    const auto significand = static_cast<uint64_t>(std::ldexp(fraction, 64));
    // significand x 2^(exponent - 64): build it from two exact pieces.
    const TExtended high =
        TExtended::FromDouble(std::ldexp(static_cast<double>(significand >> 32), exponent - 32));
    const TExtended low = TExtended::FromDouble(
        std::ldexp(static_cast<double>(significand & 0xFFFFFFFFu), exponent - 64));
    // Each half has at most 32 bits and is exact as a double. Together they span 64 bits, so this
    // addition is exact too.
    const TExtended magnitude = high + low;
    return Value < 0 ? magnitude * TExtended::FromInteger(-1) : magnitude;
}

// Exact for the values used here: a 64-bit significand fits the long double's own, and ldexp
// changes only the exponent.
long double ToLongDouble(TExtended Value) {
    const long double magnitude =
        std::ldexp(static_cast<long double>(Value.Significand()), Value.Exponent());
    return Value.Negative() ? -magnitude : magnitude;
}

// Operands of many magnitudes, with runs of ones and zeros in their bits, where rounding ties
// and carries hide.
class TOperands {
public:
    // A fixed seed gives the same operands on every run, so a failure can be reproduced.
    explicit TOperands(uint32_t Seed) : Engine(Seed) {}
    int64_t Integer() {
        const int bits = static_cast<int>(Engine() % 63) + 1;
        // The shift leaves between 1 and 63 bits, so the value is at most INT64_MAX and negating
        // it can't overflow. Zero can come out, which callers that divide must handle.
        auto v = static_cast<int64_t>(Bits() >> (64 - bits));
        return (Engine() & 1) != 0 ? -v : v;
    }
    long double Real() {
        // Setting the top bit keeps the significand at its full 64 bits and the operand away from
        // zero, so callers may divide by it.
        const auto significand = static_cast<long double>(Bits() | (uint64_t{1} << 63));
        // Magnitudes run from 2^-80 to just under 2^80: the -63 offsets the significand's own
        // size.
        const int exponent = static_cast<int>(Engine() % 160) - 80 - 63;
        const long double v = std::ldexp(significand, exponent);
        return (Engine() & 1) != 0 ? -v : v;
    }

private:
    uint64_t Bits() {
        uint64_t v = (static_cast<uint64_t>(Engine()) << 32) | Engine();
        // Half of the draws keep their random bits unchanged; the rest get a run of 0 to 63 equal
        // bits at the bottom.
        switch (Engine() % 4) {
        case 0:
            v |= (uint64_t{1} << (Engine() % 64)) - 1; // a run of ones at the bottom
            break;
        case 1:
            v &= ~((uint64_t{1} << (Engine() % 64)) - 1); // zeros at the bottom
            break;
        default:
            break;
        }
        return v;
    }
    std::mt19937 Engine;
};

TEST(ExtendedAgainstX87, ConversionsRoundTrip) {
    TOperands operands(1);
    for (int i = 0; i < 20000; ++i) {
        const long double v = operands.Real();
        ASSERT_EQ(ToLongDouble(FromLongDouble(v)), v);
    }
}

TEST(ExtendedAgainstX87, QuotientsOfIntegers) {
    TOperands operands(2);
    for (int i = 0; i < 200000; ++i) {
        const int64_t a = operands.Integer();
        int64_t b = operands.Integer();
        if (b == 0)
            b = 3;
        // Both conversions are exact, as 64 bits hold any int64_t magnitude, so the division is
        // the only rounding being compared.
        const long double want = static_cast<long double>(a) / static_cast<long double>(b);
        ASSERT_EQ(ToLongDouble(TExtended::Quotient(a, b)), want) << a << " / " << b;
    }
}

TEST(ExtendedAgainstX87, ProductsSumsDoublesAndRoundings) {
    TOperands operands(3);
    for (int i = 0; i < 200000; ++i) {
        const long double x = operands.Real();
        // Every third y comes from a product and a quotient, which stretches its magnitude to as
        // much as 2^240. That is still well inside the range of a double, as FromLongDouble needs.
        const long double y = i % 3 == 0 ? -x * operands.Real() / operands.Real() : operands.Real();
        const TExtended ex = FromLongDouble(x);
        const TExtended ey = FromLongDouble(y);
        ASSERT_EQ(ToLongDouble(ex * ey), x * y) << i;
        ASSERT_EQ(ToLongDouble(ex + ey), x + y) << i;
        ASSERT_EQ(Compare(ex, ey), x < y ? -1 : x > y ? 1 : 0) << i;
        ASSERT_EQ(ex.ToDouble(), static_cast<double>(x)) << i;
        // Rescales x to between 2^40 and 2^41 in magnitude, which leaves 23 of its 64 bits as a
        // fraction to round and stays far from saturation.
        const long double whole = std::ldexp(x, -static_cast<int>(std::ilogb(x)) + 40);
        ASSERT_EQ(FromLongDouble(whole).RoundToInteger(), std::llrint(whole)) << i;
    }
}

TEST(ExtendedAgainstX87, SharesOfEveryCone) {
    // The order of operations is part of the rule: divide, round, multiply by 100, round, then
    // narrow to double. Multiplying first could give other bits.
    for (int64_t total = 1; total <= 400; ++total)
        for (int64_t c = 0; c <= total; ++c)
            ASSERT_EQ(PortableShare(c, total),
                      static_cast<double>(static_cast<long double>(c) /
                                          static_cast<long double>(total) * 100.0L))
                << c << " of " << total;
    std::mt19937_64 engine(4);
    for (int i = 0; i < 200000; ++i) {
        const auto total = static_cast<int64_t>(engine() % (int64_t{8} * INT32_MAX)) + 1;
        const auto c = static_cast<int64_t>(engine() % static_cast<uint64_t>(total + 1));
        ASSERT_EQ(PortableShare(c, total),
                  static_cast<double>(static_cast<long double>(c) /
                                      static_cast<long double>(total) * 100.0L))
            << c << " of " << total;
    }
}

TEST(ExtendedAgainstX87, DecimalTextsAndTheEvaporationAmount) {
    std::mt19937 engine(5);
    for (int i = 0; i < 30000; ++i) {
        std::string text = std::to_string(engine() % 1000000);
        // The point may land anywhere, including before the first digit or after the last, so
        // forms such as .123 and 123. are covered.
        if (engine() % 2 != 0)
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(engine() % (text.size() + 1)),
                        '.');
        if (engine() % 3 == 0)
            text.append(1, 'e').append(std::to_string(static_cast<int>(engine() % 80) - 40));
        const long double want = std::strtold(text.c_str(), nullptr);
        ASSERT_EQ(ToLongDouble(Decimal(text.c_str())), want) << text;
    }
    for (int p = 0; p <= 10000; ++p) {
        char text[32];
        // Fifteen digits turn the quotient back into the short decimal it stands for, such as
        // 0.35, so the rate is parsed from text and not from the double's own error.
        std::snprintf(text, sizeof text, "%.15g", p / 10000.0);
        const long double rate = std::strtold(text, nullptr);
        ASSERT_EQ(EvaporationAmount(Decimal(text)), std::llrint(rate * 10.0L)) << text;
    }
}

TEST(AnglesAgainstX87, RandomWalkSteps) {
    // Pi with ten digits is slightly too large, and that decides the halves: at 60 degrees the
    // cosine falls just below 0.5 and rounds to 0, at 30 degrees the sine lies just above it and
    // rounds to 1.
    const long double degToRad = 3.141592654L / 180.0L;
    const auto direct = [degToRad](int32_t h) {
        // The angle is narrowed to double before the cosine and sine are taken in long double;
        // StepForHeading has to reproduce that extra rounding.
        const auto angle = static_cast<double>(h * degToRad);
        return TCellOffset{
            static_cast<int32_t>(std::llrint(std::cos(static_cast<long double>(angle)))),
            static_cast<int32_t>(std::llrint(std::sin(static_cast<long double>(angle))))};
    };
    for (int32_t h = -100000; h <= 100000; ++h)
        ASSERT_EQ(StepForHeading(h), direct(h)) << h;
    std::mt19937 engine(6);
    for (int i = 0; i < 100000; ++i) {
        // Covers all of int32_t, negatives included. The error of the ten-digit pi grows with the
        // heading, to about 0.28 degrees near 2^31, so reducing modulo 360 alone would not match.
        const auto h = static_cast<int32_t>(engine());
        ASSERT_EQ(StepForHeading(h), direct(h)) << h;
    }
}

TEST(AnglesAgainstX87, HeadingsTowardOffsets) {
    const long double radToDeg = 180.0L / 3.141592654L;
    const auto direct = [radToDeg](int32_t dx, int32_t dy) {
        return static_cast<int32_t>(std::llrint(
            std::atan2(static_cast<long double>(dy), static_cast<long double>(dx)) * radToDeg));
    };
    // Every offset the table of headings holds, and many beyond it.
    for (int32_t dx = -256; dx <= 256; ++dx)
        for (int32_t dy = -256; dy <= 256; ++dy)
            ASSERT_EQ(DegreesToward(dx, dy), direct(dx, dy)) << dx << "," << dy;
    std::mt19937 engine(7);
    for (int i = 0; i < 300000; ++i) {
        // The remainder is cast to signed before the subtraction, giving -32000 to 32000; in
        // unsigned arithmetic the lower half would wrap.
        const int32_t dx = static_cast<int32_t>(engine() % 64001) - 32000;
        const int32_t dy = static_cast<int32_t>(engine() % 64001) - 32000;
        ASSERT_EQ(DegreesToward(dx, dy), direct(dx, dy)) << dx << "," << dy;
    }
}

TEST(RoundAgainstX87, QuotientsAndRoots) {
    std::mt19937 engine(8);
    for (int i = 0; i < 200000; ++i) {
        const auto n = static_cast<int32_t>(engine());
        // Even rounds use divisors from 1 to 40, where exact ties are frequent; odd rounds reach
        // up to INT32_MAX, where quotients are mostly small. Adding 1 keeps the divisor from being
        // zero.
        const auto d = static_cast<int32_t>(engine() % (i % 2 == 0 ? 40 : INT32_MAX)) + 1;
        ASSERT_EQ(RoundQuotient(n, d),
                  std::llrint(static_cast<long double>(n) / static_cast<long double>(d)))
            << n << " / " << d;
        // The product stays below 2^44, so it is never negative and converts to long double
        // exactly.
        const int64_t v = static_cast<int64_t>(engine()) * (engine() % 4096);
        ASSERT_EQ(RoundSquareRoot(v), std::llrint(std::sqrt(static_cast<long double>(v)))) << v;
    }
}

#endif

} // namespace
} // namespace ambrevil
