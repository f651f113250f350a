// SPDX-License-Identifier: MIT
// Reals of the 80-bit extended format, computed in integers: a sign, a 64-bit significand and a
// binary exponent, every operation rounded to 64 significant bits, ties to even, as the extended
// format's arithmetic rounds. The rules that work in extended precision (the shares, the roulette
// wheel's running sum, the evaporation amount and the text it comes from) use this type, so they
// give the same result whatever `long double` is on the machine at hand.
//
// Unlike the hardware format, the exponent is not bounded to the format's range: there are no
// infinities and no denormals. The values the rules make lie far inside the range, where both
// agree; FromDecimal refuses texts outside it.
#pragma once

#include "base/bit_cast.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

#if !AMBREVIL_PORTABLE_ARITHMETIC
#include <cfloat>
static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384,
              "the native extended path needs the x87 80-bit long double; build with "
              "AMBREVIL_PORTABLE_ARITHMETIC=ON");
#endif

namespace ambrevil {

namespace extended_detail {

// An unsigned 128-bit value as two halves.
struct TWide {
    uint64_t Hi = 0;
    uint64_t Lo = 0;
};

// The full product of two 64-bit values.
constexpr TWide MultiplyWide(uint64_t A, uint64_t B) {
    const uint64_t aLo = A & 0xFFFFFFFFu;
    const uint64_t aHi = A >> 32;
    const uint64_t bLo = B & 0xFFFFFFFFu;
    const uint64_t bHi = B >> 32;
    const uint64_t ll = aLo * bLo;
    const uint64_t lh = aLo * bHi;
    const uint64_t hl = aHi * bLo;
    const uint64_t hh = aHi * bHi;
    const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xFFFFFFFFu)};
}

// Wide shifted left by Count (0 .. 63) bits.
constexpr TWide ShiftLeft(TWide Wide, int Count) {
    if (Count == 0)
        return Wide;
    return {(Wide.Hi << Count) | (Wide.Lo >> (64 - Count)), Wide.Lo << Count};
}

constexpr int BitLength(TWide Wide) {
    return Wide.Hi != 0 ? 128 - std::countl_zero(Wide.Hi) : 64 - std::countl_zero(Wide.Lo);
}

} // namespace extended_detail

class TExtended {
public:
    // Zero.
    constexpr TExtended() = default;

    static constexpr TExtended FromInteger(int64_t Value) {
        const bool negative = Value < 0;
        const uint64_t magnitude =
            negative ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
        return Rounded(negative, 0, magnitude, 0);
    }

    // The double's value, exactly; Value must be finite.
    static constexpr TExtended FromDouble(double Value) {
        const auto bits = BitCast<uint64_t>(Value);
        const bool negative = (bits >> 63) != 0;
        const auto biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
        const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
        if (biased == 0)
            return Rounded(negative, 0, fraction, -1074);
        return Rounded(negative, 0, fraction | (uint64_t{1} << 52), biased - 1075);
    }

    // Numerator / Denominator, rounded once; Denominator must not be 0.
    static constexpr TExtended Quotient(int64_t Numerator, int64_t Denominator);

    // The decimal in Text, rounded once: an optional sign, digits with at most one full stop
    // between or around them (at least one digit), and an optional exponent (e or E, an optional
    // sign, digits). Nothing else, not even blanks. Nothing when Text is not such a decimal, has
    // more than 1000 significant digits, or lies outside the 80-bit format's normal range.
    static std::optional<TExtended> FromDecimal(std::string_view Text);

    friend constexpr TExtended operator*(TExtended A, TExtended B) {
        if (A.IsZero() || B.IsZero())
            return {};
        const extended_detail::TWide product = extended_detail::MultiplyWide(A.Sig, B.Sig);
        return Rounded(A.Neg != B.Neg, product.Hi, product.Lo, A.Exp + B.Exp);
    }

    friend constexpr TExtended operator+(TExtended A, TExtended B);

    // -1, 0 or 1 as A is below, equal to or above B.
    friend constexpr int Compare(TExtended A, TExtended B);
    friend constexpr bool operator==(TExtended A, TExtended B) { return Compare(A, B) == 0; }

    // The nearest double, ties to even, as storing an extended value into a double rounds.
    constexpr double ToDouble() const;

    // The nearest integer, ties to even (2.5 gives 2, 3.5 gives 4, -2.5 gives -2); beyond the
    // 64-bit range, the range's end.
    constexpr int64_t RoundToInteger() const;

    constexpr bool IsZero() const { return Sig == 0; }
    constexpr bool Negative() const { return Neg; }
    // Value = (Negative ? -1 : 1) x Significand x 2^Exponent; the significand's top bit is set
    // unless the value is 0.
    constexpr uint64_t Significand() const { return Sig; }
    constexpr int32_t Exponent() const { return Exp; }

private:
    constexpr TExtended(bool Negative, uint64_t Significand, int32_t Exponent)
        : Sig(Significand), Exp(Exponent), Neg(Negative) {}

    // (Hi x 2^64 + Lo) x 2^Exponent rounded to 64 significant bits, ties to even. Bits that a
    // caller dropped must be folded into the lowest bit of Lo (a sticky bit) below at least two
    // bits under the 64 that are kept.
    static constexpr TExtended Rounded(bool Negative, uint64_t Hi, uint64_t Lo, int32_t Exponent) {
        if (Hi == 0 && Lo == 0)
            return {};
        if (Hi == 0) {
            Hi = Lo;
            Lo = 0;
            Exponent -= 64;
        }
        const int shift = std::countl_zero(Hi);
        if (shift != 0) {
            Hi = (Hi << shift) | (Lo >> (64 - shift));
            Lo <<= shift;
            Exponent -= shift;
        }
        const bool half = (Lo >> 63) != 0;
        const bool beyondHalf = (Lo << 1) != 0;
        if (half && (beyondHalf || (Hi & 1) != 0)) {
            ++Hi;
            if (Hi == 0) {
                Hi = uint64_t{1} << 63;
                ++Exponent;
            }
        }
        return {Negative, Hi, Exponent + 64};
    }

    uint64_t Sig = 0;
    int32_t Exp = 0;
    bool Neg = false;
};

constexpr TExtended TExtended::Quotient(int64_t Numerator, int64_t Denominator) {
    using extended_detail::TWide;
    const bool negative = (Numerator < 0) != (Denominator < 0);
    const uint64_t a =
        Numerator < 0 ? 0 - static_cast<uint64_t>(Numerator) : static_cast<uint64_t>(Numerator);
    const uint64_t b = Denominator < 0 ? 0 - static_cast<uint64_t>(Denominator)
                                       : static_cast<uint64_t>(Denominator);
    if (a == 0 || b == 0)
        return {};
    // The quotient's bits are produced until at least 66 are significant: the 64 kept, the
    // rounding bit and one more, into which a non-zero remainder is folded.
    TWide q{0, a / b};
    uint64_t r = a % b;
    int32_t exponent = 0;
    if (b < (uint64_t{1} << 40)) {
        // 24 bits at a time: the remainder stays below 2^40, so shifting it by 24 cannot overflow.
        while (extended_detail::BitLength(q) < 66) {
            r <<= 24;
            q = extended_detail::ShiftLeft(q, 24);
            q.Lo |= r / b;
            r %= b;
            exponent -= 24;
        }
    } else {
        while (extended_detail::BitLength(q) < 66) {
            const bool carry = (r >> 63) != 0;
            r <<= 1;
            q = extended_detail::ShiftLeft(q, 1);
            if (carry || r >= b) {
                r -= b;
                q.Lo |= 1;
            }
            --exponent;
        }
    }
    return Rounded(negative, q.Hi, q.Lo | (r != 0 ? 1 : 0), exponent);
}

constexpr int Compare(TExtended A, TExtended B) {
    if (A.IsZero() && B.IsZero())
        return 0;
    const int signA = A.IsZero() ? 0 : A.Neg ? -1 : 1;
    const int signB = B.IsZero() ? 0 : B.Neg ? -1 : 1;
    if (signA != signB)
        return signA < signB ? -1 : 1;
    // Same sign, both non-zero: normalised significands compare by exponent first.
    int magnitude = 0;
    if (A.Exp != B.Exp)
        magnitude = A.Exp < B.Exp ? -1 : 1;
    else if (A.Sig != B.Sig)
        magnitude = A.Sig < B.Sig ? -1 : 1;
    return signA * magnitude;
}

constexpr TExtended operator+(TExtended A, TExtended B) {
    if (A.IsZero())
        return B;
    if (B.IsZero())
        return A;
    // X: the operand of larger magnitude, Y the other, aligned to it in 128 bits.
    const bool aLarger = A.Exp > B.Exp || (A.Exp == B.Exp && A.Sig >= B.Sig);
    const TExtended x = aLarger ? A : B;
    const TExtended y = aLarger ? B : A;
    const int64_t distance = static_cast<int64_t>(x.Exp) - y.Exp;
    uint64_t yHi = 0;
    uint64_t yLo = 0;
    if (distance == 0) {
        yHi = y.Sig;
    } else if (distance < 64) {
        yHi = y.Sig >> distance;
        yLo = y.Sig << (64 - distance);
    } else if (distance == 64) {
        yLo = y.Sig;
    } else if (distance < 128) {
        yLo = (y.Sig >> (distance - 64)) | ((y.Sig << (128 - distance)) != 0 ? 1 : 0);
    } else {
        yLo = 1;
    }
    uint64_t hi = x.Sig;
    uint64_t lo = 0;
    int32_t exponent = x.Exp - 64;
    if (x.Neg == y.Neg) {
        lo = yLo;
        hi += yHi;
        const bool carry = hi < yHi;
        if (carry) {
            lo = (lo >> 1) | (hi << 63) | (lo & 1);
            hi = (hi >> 1) | (uint64_t{1} << 63);
            ++exponent;
        }
    } else {
        lo = 0 - yLo;
        hi = hi - yHi - (yLo != 0 ? 1 : 0);
    }
    return TExtended::Rounded(x.Neg, hi, lo, exponent);
}

constexpr double TExtended::ToDouble() const {
    if (IsZero())
        return Neg ? -0.0 : 0.0;
    const uint64_t sign = Neg ? uint64_t{1} << 63 : 0;
    int32_t top = Exp + 63; // the exponent of the leading bit
    if (top > 1023)
        return BitCast<double>(sign | (uint64_t{0x7FF} << 52));
    // Bits dropped: 11 for a normal double, more for a denormal one.
    const int32_t dropped = top >= -1022 ? 11 : 11 + (-1022 - top);
    uint64_t kept = 0;
    bool half = false;
    bool beyondHalf = false;
    if (dropped < 64) {
        kept = Sig >> dropped;
        half = ((Sig >> (dropped - 1)) & 1) != 0;
        beyondHalf = (Sig & ((uint64_t{1} << (dropped - 1)) - 1)) != 0;
    } else if (dropped == 64) {
        half = (Sig >> 63) != 0;
        beyondHalf = (Sig << 1) != 0;
    }
    if (half && (beyondHalf || (kept & 1) != 0))
        ++kept;
    if (top >= -1022) {
        if (kept == (uint64_t{1} << 53)) {
            kept >>= 1;
            ++top;
            if (top > 1023)
                return BitCast<double>(sign | (uint64_t{0x7FF} << 52));
        }
        const auto biased = static_cast<uint64_t>(top + 1023);
        return BitCast<double>(sign | (biased << 52) | (kept & ((uint64_t{1} << 52) - 1)));
    }
    // A denormal: its fraction field is the kept bits; one that rounds up to 2^52 becomes the
    // smallest normal number, which the same bits encode.
    return BitCast<double>(sign | kept);
}

constexpr int64_t TExtended::RoundToInteger() const {
    if (IsZero() || Exp <= -65)
        return 0;
    uint64_t whole = 0;
    if (Exp > 0) {
        // The significand's top bit is set, so the value is 2^64 or more.
        return Neg ? INT64_MIN : INT64_MAX;
    }
    if (Exp == 0) {
        whole = Sig;
    } else {
        const int32_t fractionBits = -Exp;
        whole = fractionBits == 64 ? 0 : Sig >> fractionBits;
        const uint64_t fraction = fractionBits == 64 ? Sig : Sig << (64 - fractionBits);
        const bool half = (fraction >> 63) != 0;
        const bool beyondHalf = (fraction << 1) != 0;
        if (half && (beyondHalf || (whole & 1) != 0))
            ++whole;
    }
    if (Neg)
        return whole >= (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(whole);
    return whole > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(whole);
}

// Chemical / Total x 100, the quotient and the product each rounded in extended precision, then
// rounded to a double: a candidate's share of the chemical in a cone. Computed in integers.
constexpr double PortableShare(int64_t Chemical, int64_t Total) {
    return (TExtended::Quotient(Chemical, Total) * TExtended::FromInteger(100)).ToDouble();
}

// The same share, by the fastest means that gives the same double: the x87 unit where long
// double is its 80-bit format and the build allows it, else the integer computation.
inline double ExtendedShare(int64_t Chemical, int64_t Total) {
#if AMBREVIL_PORTABLE_ARITHMETIC
    return PortableShare(Chemical, Total);
#else
    return static_cast<double>(static_cast<long double>(Chemical) /
                               static_cast<long double>(Total) * 100.0L);
#endif
}

} // namespace ambrevil
