// SPDX-License-Identifier: MIT
#include "base/extended.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ambrevil {
namespace {

// A non-negative integer of any size, 32 bits a limb, the lowest limb first, no leading zero
// limbs. Just what the decimal conversion needs.
class TBig {
public:
    // Zero is stored as an empty vector, which IsZero, BitLength and CompareBig rely on; 2^32 + 5
    // becomes the limbs {5, 1}.
    explicit TBig(uint64_t Value = 0) {
        while (Value != 0) {
            Limbs.push_back(static_cast<uint32_t>(Value));
            Value >>= 32;
        }
    }

    bool IsZero() const { return Limbs.empty(); }

    // Replaces the number by itself x Factor + Addend in one pass. A limb's product plus the carry
    // is at most (2^32 - 1)^2 + 2^32 - 1, which fits 64 bits. On zero the loop does nothing and a
    // non-zero Addend becomes the first limb. Factor must not be 0, which would leave zero limbs
    // on top.
    void MultiplyAdd(uint32_t Factor, uint32_t Addend) {
        uint64_t carry = Addend;
        for (uint32_t& limb : Limbs) {
            const uint64_t v = static_cast<uint64_t>(limb) * Factor + carry;
            limb = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0)
            Limbs.push_back(static_cast<uint32_t>(carry));
    }

    void ShiftLeft(int64_t Bits) {
        // Zero has to stay empty: inserting limbs into it would leave leading zero limbs.
        if (IsZero() || Bits == 0)
            return;
        const auto limbs = static_cast<std::size_t>(Bits / 32);
        const int bits = static_cast<int>(Bits % 32);
        Limbs.insert(Limbs.begin(), limbs, 0);
        // A whole-limb shift ends here, since the loop would otherwise shift a 32-bit limb by 32,
        // which is undefined. A shift by 37 inserts one zero limb and moves the rest by 5 bits.
        if (bits != 0) {
            uint32_t carry = 0;
            for (std::size_t i = limbs; i < Limbs.size(); ++i) {
                const uint32_t limb = Limbs[i];
                Limbs[i] = (limb << bits) | carry;
                carry = limb >> (32 - bits);
            }
            if (carry != 0)
                Limbs.push_back(carry);
        }
    }

    // Counts from the highest limb, which is never zero; {0, 1} gives 64 - 31 = 33.
    int64_t BitLength() const {
        if (IsZero())
            return 0;
        return static_cast<int64_t>(Limbs.size()) * 32 - std::countl_zero(Limbs.back());
    }

    bool Bit(int64_t Index) const {
        const auto limb = static_cast<std::size_t>(Index / 32);
        return limb < Limbs.size() && ((Limbs[limb] >> (Index % 32)) & 1) != 0;
    }

    // Whether any bit below Index is set.
    bool AnyBelow(int64_t Index) const {
        const auto limb = static_cast<std::size_t>(Index / 32);
        for (std::size_t i = 0; i < limb && i < Limbs.size(); ++i)
            if (Limbs[i] != 0)
                return true;
        const int bits = static_cast<int>(Index % 32);
        return limb < Limbs.size() && bits != 0 && (Limbs[limb] & ((1u << bits) - 1)) != 0;
    }

    // Gives -1, 0 or 1. Without leading zero limbs the longer number is the larger, so limbs are
    // compared only at equal length, from the top down.
    friend int CompareBig(const TBig& A, const TBig& B) {
        if (A.Limbs.size() != B.Limbs.size())
            return A.Limbs.size() < B.Limbs.size() ? -1 : 1;
        for (std::size_t i = A.Limbs.size(); i-- > 0;)
            if (A.Limbs[i] != B.Limbs[i])
                return A.Limbs[i] < B.Limbs[i] ? -1 : 1;
        return 0;
    }

    // this -= Other, with this >= Other.
    void Subtract(const TBig& Other) {
        int64_t borrow = 0;
        for (std::size_t i = 0; i < Limbs.size(); ++i) {
            int64_t v = static_cast<int64_t>(Limbs[i]) - borrow -
                        (i < Other.Limbs.size() ? static_cast<int64_t>(Other.Limbs[i]) : 0);
            // v lies between -2^32 and 2^32 - 1, so adding 2^32 once when it is negative brings it
            // back into a limb's range.
            borrow = v < 0 ? 1 : 0;
            Limbs[i] = static_cast<uint32_t>(v + (borrow << 32));
        }
        Trim();
    }

private:
    void Trim() {
        while (!Limbs.empty() && Limbs.back() == 0)
            Limbs.pop_back();
    }

    std::vector<uint32_t> Limbs;
};

TBig PowerOfTen(int64_t Exponent) {
    TBig power(1);
    for (int64_t i = 0; i < Exponent; ++i)
        power.MultiplyAdd(10, 0);
    return power;
}

// The top bits of Value as (Hi x 2^64 + Lo) x 2^Exponent, with the bits below folded into the
// lowest one.
struct TTopBits {
    uint64_t Hi = 0;
    uint64_t Lo = 0;
    int64_t Exponent = 0;
};

// A value of up to 128 bits is copied whole with exponent 0. One of 130 bits has low = 2: bits 129
// .. 2 land in 127 .. 0, and bits 1 and 0 survive only as the sticky bit, so that Rounded can tell
// an exact tie from a value just above it.
TTopBits TopBits(const TBig& Value) {
    const int64_t length = Value.BitLength();
    const int64_t low = std::max<int64_t>(length - 128, 0);
    TTopBits top;
    for (int64_t i = length - 1; i >= low; --i) {
        const int64_t position = i - low; // 0 .. 127
        if (Value.Bit(i)) {
            if (position >= 64)
                top.Hi |= uint64_t{1} << (position - 64);
            else
                top.Lo |= uint64_t{1} << position;
        }
    }
    if (Value.AnyBelow(low))
        top.Lo |= 1;
    top.Exponent = low;
    return top;
}

constexpr int kMaxSignificantDigits = 1000;
// Decimal exponents beyond these give values outside the 80-bit format's range whatever the
// digits (which are at most kMaxSignificantDigits).
constexpr int64_t kMaxDecimalExponent = 4940;
// Lowered by the digit count because many digits make up for a small exponent: 1000 digits x
// 10^-5940 can come close to 10^-4940.
constexpr int64_t kMinDecimalExponent = -4940 - kMaxSignificantDigits;
// The 80-bit format's normal range, as exponents of the leading bit.
constexpr int64_t kLargestTopExponent = 16383;
constexpr int64_t kSmallestTopExponent = -16382;

} // namespace

// Reads the text as an integer times a power of ten, then rounds once from exact big integers.
// "1.50e3" gives the digits 150 with two after the point; dropping the trailing zero leaves 15,
// and the exponent becomes 3 + 1 - 2 = 2.
std::optional<TExtended> TExtended::FromDecimal(std::string_view Text) {
    std::size_t i = 0;
    const std::size_t n = Text.size();
    bool negative = false;
    if (i < n && (Text[i] == '+' || Text[i] == '-')) {
        negative = Text[i] == '-';
        ++i;
    }
    std::string digits; // significant digits, leading zeros dropped
    int64_t fractionDigits = 0;
    bool anyDigit = false;
    bool point = false;
    for (; i < n; ++i) {
        const char c = Text[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (point)
                ++fractionDigits;
            // A dropped leading zero after the point still counts in fractionDigits: "0.05" leaves
            // the digit 5 and two fraction digits.
            if (!digits.empty() || c != '0')
                digits.push_back(c);
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    int64_t exponent = 0;
    if (i < n && (Text[i] == 'e' || Text[i] == 'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < n && (Text[i] == '+' || Text[i] == '-')) {
            exponentNegative = Text[i] == '-';
            ++i;
        }
        if (i == n)
            return std::nullopt;
        for (; i < n; ++i) {
            if (Text[i] < '0' || Text[i] > '9')
                return std::nullopt;
            // Far beyond any exponent that keeps a value in range; stop growing.
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (Text[i] - '0');
        }
        if (exponentNegative)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;
    // Trailing zeros only scale the value.
    std::size_t used = digits.size();
    while (used > 0 && digits[used - 1] == '0')
        --used;
    const int64_t trailing = static_cast<int64_t>(digits.size() - used);
    digits.resize(used);
    // Returned ahead of the exponent's range check, so "0e99999" is still zero. The sign is set
    // here because Rounded would lose it.
    if (digits.empty()) {
        TExtended zero;
        zero.Neg = negative;
        return zero;
    }
    if (digits.size() > static_cast<std::size_t>(kMaxSignificantDigits))
        return std::nullopt;
    exponent += trailing - fractionDigits;
    if (exponent > kMaxDecimalExponent || exponent < kMinDecimalExponent)
        return std::nullopt;

    TBig mantissa;
    for (const char c : digits)
        mantissa.MultiplyAdd(10, static_cast<uint32_t>(c - '0'));

    TTopBits top;
    if (exponent >= 0) {
        for (int64_t k = 0; k < exponent; ++k)
            mantissa.MultiplyAdd(10, 0);
        top = TopBits(mantissa);
    } else {
        // mantissa / 10^-exponent: enough quotient bits by long division, the remainder folded
        // into the lowest.
        const TBig divisor = PowerOfTen(-exponent);
        // Makes the dividend at least 68 bits longer than the divisor, so the quotient has at
        // least 68 bits: the 64 kept, the rounding bit and room below for the sticky one. For
        // "0.1", 1 and 10 have 1 and 4 bits, so the shift is 71.
        const int64_t shift = std::max<int64_t>(0, 68 + divisor.BitLength() - mantissa.BitLength());
        TBig dividend = mantissa;
        dividend.ShiftLeft(shift);
        TBig remainder;
        // The quotient has as many bits as the digits make it: many digits before the point
        // give more than 128.
        TBig quotient;
        // Binary long division, highest bit first. The remainder is below the divisor before each
        // step, so after doubling and taking in a bit it is below twice the divisor, and one
        // subtraction is enough.
        for (int64_t bit = dividend.BitLength() - 1; bit >= 0; --bit) {
            remainder.ShiftLeft(1);
            if (dividend.Bit(bit))
                remainder.MultiplyAdd(1, 1);
            quotient.ShiftLeft(1);
            if (CompareBig(remainder, divisor) >= 0) {
                remainder.Subtract(divisor);
                quotient.MultiplyAdd(1, 1);
            }
        }
        top = TopBits(quotient);
        top.Lo |= remainder.IsZero() ? 0 : 1;
        top.Exponent -= shift;
    }
    const TExtended value = Rounded(negative, top.Hi, top.Lo, static_cast<int32_t>(top.Exponent));
    // Checked after rounding, which can carry into the next power of two. The significand's top
    // bit is bit 63, so 1 is held as 2^63 x 2^-63 and its leading exponent is 0.
    const int64_t leading = static_cast<int64_t>(value.Exp) + 63;
    if (leading > kLargestTopExponent || leading < kSmallestTopExponent)
        return std::nullopt;
    return value;
}

} // namespace ambrevil
