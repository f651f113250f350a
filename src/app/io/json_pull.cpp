// SPDX-License-Identifier: MIT
#include "app/io/json_pull.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ambrevil::app {
namespace {

// Deeper nesting than any state has is refused rather than followed (skipping recurses).
constexpr std::size_t kMaxDepth = 512;
// A value shown in a message: at most this many characters.
constexpr std::size_t kShownChars = 40;

// OR-ing with 0x20 folds upper case onto lower case, so 'C' and 'c' both give 12. Any other
// character gives -1, which ReadHex4 turns into a syntax error.
int HexDigit(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if ((C | 0x20) >= 'a' && (C | 0x20) <= 'f')
        return (C | 0x20) - 'a' + 10;
    return -1;
}

// The end of the JSON number that starts at P, if it ends before Limit; else nullptr (bad
// syntax or too near the end of the bytes at hand: the careful reader decides).
const char* NumberEnd(const char* P, const char* Limit, bool& Whole) {
    // The lambda sees P by reference, so each call tests the character that P has reached by then,
    // and Limit counts as no digit.
    const auto digit = [&] { return P < Limit && *P >= '0' && *P <= '9'; };
    Whole = true;
    if (P < Limit && *P == '-')
        ++P;
    if (!digit())
        return nullptr;
    // A leading zero stands alone, as JSON demands: for "012" the number ends after the 0, and the
    // 1 is left for the next read to refuse.
    if (*P++ != '0')
        while (digit())
            ++P;
    if (P < Limit && *P == '.') {
        Whole = false;
        ++P;
        if (!digit())
            return nullptr;
        while (digit())
            ++P;
    }
    if (P < Limit && (*P | 0x20) == 'e') {
        Whole = false;
        ++P;
        if (P < Limit && (*P == '+' || *P == '-'))
            ++P;
        if (!digit())
            return nullptr;
        while (digit())
            ++P;
    }
    // A number that touches Limit may go on in bytes not yet read ("12" now, "5" after a refill),
    // so its end is known only when another byte follows it.
    return P < Limit ? P : nullptr;
}

// The double nearest to the number First .. Last (JSON syntax, checked), false when it lies
// outside the doubles.
bool ParseReal(const char* First, const char* Last, double& Value) {
#if defined(__cpp_lib_to_chars)
    // Both checks are needed: from_chars reports an out-of-range value in ec, but stops without an
    // error at the first character it cannot use, which only ptr shows.
    const auto result = std::from_chars(First, Last, Value);
    return result.ec == std::errc() && result.ptr == Last;
#else
    // A standard library without std::from_chars of a double (the WebAssembly toolchain's).
    return ParseRealByStrtod(First, Last, Value);
#endif
}

} // namespace

// Returns false, with Value untouched, unless the whole text is one number within range. The copy
// into a string gives strtod the terminating zero it needs.
bool ParseRealByStrtod(const char* First, const char* Last, double& Value) {
    // The C reader, in the C locale that such a program keeps. It says ERANGE for a subnormal
    // result too, which is a double all the same: only a value beyond the largest double, or one
    // that rounds to zero from digits that are not all zero, is out of range, as for from_chars.
    const std::string text(First, Last);
    // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE would
    // otherwise spoil a good result.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        return false;
    // With ERANGE set, 1e400 comes back infinite and 1e-400 as zero, and both are refused, while a
    // subnormal such as 1e-310 passes. A plain 0 sets no ERANGE and passes too.
    if (errno == ERANGE && (std::isinf(value) || value == 0))
        return false;
    Value = value;
    return true;
}

// Does not return, so callers carry on after it as if their check had held. The message counts
// bytes from 1.
void TJsonPull::Fail(const std::string& What) {
    // Running out of the bytes at hand is the end of the input only if a refill brings nothing.
    // The refill may move the window, so the offset is taken after it.
    const bool atEnd = Source.Cursor == Source.Limit && !Source.Refill();
    throw TJsonSyntaxError("parse error at byte " +
                           std::to_string(Source.Offset(Source.Cursor) + 1) + ": " +
                           (atEnd ? "unexpected end of input; " : "") + What);
}

// Skips white space across as many refills as it takes and returns the next byte without consuming
// it. At the end of the input it returns 0 with Cursor equal to Limit; a zero byte in the input
// also returns 0, but leaves Cursor before Limit.
char TJsonPull::PeekSlowly() {
    for (;;) {
        while (Source.Cursor < Source.Limit && IsSpace(*Source.Cursor))
            ++Source.Cursor;
        if (Source.Cursor < Source.Limit)
            return *Source.Cursor;
        if (!Source.Refill())
            return 0;
    }
}

// Tells the kind of the next value from its first byte alone and leaves Cursor on that byte, where
// Boolean, ReadNumber and SkipValue pick it up. The rest of the value is checked only when it is
// read.
EJsonValue TJsonPull::Next() {
    switch (PeekByte()) {
    case '{':
        return EJsonValue::Object;
    case '[':
        return EJsonValue::Array;
    case '"':
        return EJsonValue::String;
    case 't':
    case 'f':
        return EJsonValue::Boolean;
    case 'n':
        return EJsonValue::Null;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return EJsonValue::Number;
    default:
        Fail("expected a value");
    }
}

// Expects Cursor on the opening bracket, which the caller has checked. The depth is tested before
// the push, so 512 levels may be open and the next is refused; this also bounds the recursion of
// SkipValue.
void TJsonPull::Enter(bool IsObject) {
    if (Open.size() >= kMaxDepth)
        Fail("nested more than " + std::to_string(kMaxDepth) + " deep");
    Open.push_back({IsObject, false});
    ++Source.Cursor;
}

// After this the caller asks Key for each member and reads or skips its value, until Key returns
// false and has closed the object.
void TJsonPull::BeginObject() {
    if (PeekByte() != '{')
        Fail("expected an object");
    Enter(true);
}

void TJsonPull::BeginArray() {
    if (PeekByte() != '[')
        Fail("expected a list");
    Enter(false);
}

// Needs an object as the innermost open level. Consumes the comma, the key and the colon and
// leaves the value to the caller, or consumes the '}' and returns false. Name points into KeyText,
// so the next call, also one for a nested object, overwrites it.
bool TJsonPull::Key(std::string_view& Name) {
    char c = PeekByte();
    Level& top = Open.back();
    if (top.HasElements) {
        // After a comma only a key will do, so {"a":1,} is refused here, while {} passes through
        // the branch for an object without elements.
        if (c == ',') {
            ++Source.Cursor;
            c = PeekByte();
            if (c != '"')
                Fail("expected a key");
        } else if (c != '}') {
            Fail("expected ',' or '}'");
        }
    } else if (c != '"' && c != '}') {
        Fail("expected a key or '}'");
    }
    if (c == '}') {
        ++Source.Cursor;
        Open.pop_back();
        return false;
    }
    top.HasElements = true;
    KeyLength = 0;
    // A key can arrive in several pieces, cut at refills and escapes, so it is gathered in
    // KeyText. Characters past kMaxKey are consumed but not kept, and KeyLength cannot exceed
    // kMaxKey, so the subtraction does not wrap.
    ReadString(
        [](void* Context, const char* Data, std::size_t Size) {
            auto* self = static_cast<TJsonPull*>(Context);
            const std::size_t part = std::min(Size, kMaxKey - self->KeyLength);
            std::copy(Data, Data + part, self->KeyText + self->KeyLength);
            self->KeyLength += part;
        },
        this);
    if (PeekByte() != ':')
        Fail("expected ':'");
    ++Source.Cursor;
    Name = std::string_view(KeyText, KeyLength);
    return true;
}

// Expects Cursor on the opening quote and consumes up to and including the closing one. Piece gets
// the decoded text in order, in any number of parts, none for "". It must copy what it keeps,
// since a later refill may reuse the buffer.
void TJsonPull::ReadString(TPieceFunction Piece, void* Context) {
    ++Source.Cursor; // the opening quote
    for (;;) {
        if (Source.Cursor == Source.Limit && !Source.Refill())
            Fail("expected '\"'");
        // The plain run of printable ASCII, handed over as it lies in the buffer.
        const char* const run = Source.Cursor;
        const char* at = run;
        while (at < Source.Limit) {
            const auto c = static_cast<unsigned char>(*at);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++at;
        }
        // Cursor moves past the run before the next refill, so those bytes no longer count as
        // unread and need not be kept in the buffer.
        Source.Cursor = at;
        if (at > run)
            Piece(Context, run, static_cast<std::size_t>(at - run));
        if (at == Source.Limit)
            continue;
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"') {
            ++Source.Cursor;
            return;
        }
        if (c < 0x20)
            Fail("a control character in a string");
        char bytes[4];
        // Only a backslash or a byte from 0x80 up gets here. Either reader yields at most four
        // bytes, the longest UTF-8 form, and may refill, after which the pointers run and at are
        // stale; the loop takes them afresh.
        const std::size_t size = c == '\\' ? ReadEscape(bytes) : ReadMultibyte(bytes);
        Piece(Context, bytes, size);
    }
}

namespace {

// Code (at most U+10FFFF) in UTF-8 in Bytes; returns how many.
std::size_t Utf8(uint32_t Code, char* Bytes) {
    if (Code < 0x80) {
        Bytes[0] = static_cast<char>(Code);
        return 1;
    }
    if (Code < 0x800) {
        Bytes[0] = static_cast<char>(0xC0 | (Code >> 6));
        Bytes[1] = static_cast<char>(0x80 | (Code & 0x3F));
        return 2;
    }
    // U+20AC, for example, takes this branch: its top 4 bits give E2, the middle 6 give 82 and the
    // low 6 give AC. Surrogates do not arrive here, since ReadEscape refuses or combines them.
    if (Code < 0x10000) {
        Bytes[0] = static_cast<char>(0xE0 | (Code >> 12));
        Bytes[1] = static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Bytes[2] = static_cast<char>(0x80 | (Code & 0x3F));
        return 3;
    }
    Bytes[0] = static_cast<char>(0xF0 | (Code >> 18));
    Bytes[1] = static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Bytes[2] = static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Bytes[3] = static_cast<char>(0x80 | (Code & 0x3F));
    return 4;
}

} // namespace

std::size_t TJsonPull::ReadEscape(char* Bytes) {
    ++Source.Cursor; // the backslash
    const char e = Here();
    // Pairs of the letter after the backslash and the byte it stands for, hence the step of 2.
    const char* const simple = "\"\"\\\\//b\bf\fn\nr\rt\t";
    for (const char* s = simple; *s != 0; s += 2)
        if (*s == e) {
            ++Source.Cursor;
            Bytes[0] = s[1];
            return 1;
        }
    if (e != 'u')
        Fail("an unknown escape in a string");
    ++Source.Cursor;
    uint32_t code = ReadHex4();
    // A low surrogate is valid only as the second half of a pair, which is read below; one that
    // comes first has no partner.
    if (code >= 0xDC00 && code <= 0xDFFF)
        Fail("a lone low surrogate in a string");
    if (code >= 0xD800 && code <= 0xDBFF) {
        if (Here() != '\\')
            Fail("a high surrogate without its low surrogate");
        ++Source.Cursor;
        if (Here() != 'u')
            Fail("a high surrogate without its low surrogate");
        ++Source.Cursor;
        const uint32_t low = ReadHex4();
        if (low < 0xDC00 || low > 0xDFFF)
            Fail("a high surrogate without its low surrogate");
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    return Utf8(code, Bytes);
}

uint32_t TJsonPull::ReadHex4() {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
        const int d = HexDigit(Here());
        if (d < 0)
            Fail("expected four hexadecimal digits after \\u");
        ++Source.Cursor;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return value;
}

// A character of several bytes in UTF-8: its lead byte, then 1 to 3 continuation bytes, the first
// of them in a narrower range for some leads (no overlong forms, no surrogates, nothing above
// U+10FFFF).
std::size_t TJsonPull::ReadMultibyte(char* Bytes) {
    const auto c = static_cast<unsigned char>(Here());
    int more = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // The leads C0 and C1 could only begin overlong forms and those above F4 only codes past
    // U+10FFFF, so they fall through to the failure, as does a continuation byte in first place.
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        // E0 80 would begin an overlong form and ED A0 a surrogate, so the second byte is held to
        // A0 and up, or to 9F and below.
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        // F0 80 would be overlong and F4 90 would pass U+10FFFF.
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        Fail("a string that is not UTF-8");
    }
    std::size_t size = 0;
    Bytes[size++] = static_cast<char>(c);
    ++Source.Cursor;
    for (int k = 0; k < more; ++k) {
        const auto next = static_cast<unsigned char>(Here());
        if (next < low || next > high)
            Fail("a string that is not UTF-8");
        Bytes[size++] = static_cast<char>(next);
        ++Source.Cursor;
        // Only the first continuation byte has the narrower range; later ones may be anything from
        // 80 to BF.
        low = 0x80;
        high = 0xBF;
    }
    return size;
}

// Compares byte by byte, so the word may straddle a refill. What follows it is not examined: the x
// of "truex" is left for the next read.
void TJsonPull::ReadLiteral(std::string_view Word) {
    for (const char c : Word) {
        if (Here() != c)
            Fail("expected a value");
        ++Source.Cursor;
    }
}

// Leaves the value as Digits x 10^Exponent, without leading zeros: 0.0250 becomes "250" with
// exponent -4. A zero has empty Digits. Whole is false once a point or an exponent appears, even
// for 1.0.
void TJsonPull::ReadNumber(TNumber& Number) {
    Number = TNumber();
    const auto take = [this] {
        const char c = *Source.Cursor++;
        Show(std::string_view(&c, 1));
        return c;
    };
    if (Here() == '-') {
        Number.Negative = true;
        take();
    }
    const auto addDigit = [&Number](char D, bool Fraction) {
        // Leading zeros are not stored, but one after the point still shifts the digits that
        // follow, so it lowers the exponent.
        if (Number.Digits.empty() && D == '0') {
            Number.Exponent -= Fraction ? 1 : 0;
        } else if (Number.Digits.size() < TNumber::kMaxDigits) {
            Number.Digits.push_back(D);
            Number.Exponent -= Fraction ? 1 : 0;
        } else {
            // With the store full, a dropped whole digit still scales the number by ten, and a
            // dropped fraction digit changes nothing but Sticky. If kMaxDigits were 3, 12345 would
            // become "123" with exponent 2 and Sticky set.
            Number.Sticky = Number.Sticky || D != '0';
            Number.Exponent += Fraction ? 0 : 1;
        }
    };
    char c = Here();
    if (c == '0') {
        take();
    } else if (c >= '1' && c <= '9') {
        while (IsDigit(Here()))
            addDigit(take(), false);
    } else {
        Fail("expected a digit");
    }
    if (Here() == '.') {
        Number.Whole = false;
        take();
        if (!IsDigit(Here()))
            Fail("expected a digit after '.'");
        while (IsDigit(Here()))
            addDigit(take(), true);
    }
    c = Here();
    if ((c == 'e' || c == 'E')) {
        Number.Whole = false;
        take();
        bool negative = false;
        c = Here();
        if ((c == '+' || c == '-')) {
            negative = c == '-';
            take();
        }
        if (!IsDigit(Here()))
            Fail("expected a digit in the exponent");
        int64_t exponent = 0;
        constexpr int64_t kLargest = 1'000'000'000'000; // far past any double's range
        // The cap applies at every digit, so the product stays far inside 64 bits however long the
        // exponent is, and all its digits are still consumed.
        while (IsDigit(Here()))
            exponent = std::min(exponent * 10 + (take() - '0'), kLargest);
        Number.Exponent += negative ? -exponent : exponent;
    }
}

// A value of another kind is consumed whole, so the caller can go on with the next element after a
// false; Shown then gives its text for a message.
bool TJsonPull::NumberOrSkip(TNumber& Number) {
    ShownText.clear();
    if (Next() != EJsonValue::Number) {
        SkipValue();
        return false;
    }
    ReadNumber(Number);
    return true;
}

// On false the value has been consumed and Value is untouched. Numbers written with a point or an
// exponent are refused even when whole, such as 1.0 or 1e3.
bool TJsonPull::IntegerSlowly(int64_t Min, int64_t Max, int64_t& Value) {
    TNumber number;
    if (!NumberOrSkip(number))
        return false;
    // Whole numbers of up to 19 digits fit in 64 bits unsigned; more are out of any range.
    if (!number.Whole || number.Digits.size() > 19 || number.Exponent != 0)
        return false;
    uint64_t magnitude = 0;
    for (const char d : number.Digits)
        magnitude = magnitude * 10 + static_cast<uint64_t>(d - '0');
    // The negative side reaches one further: 9223372036854775808 is accepted only with a minus
    // sign.
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + (number.Negative ? 1 : 0))
        return false;
    // Negating while unsigned makes that lowest value come out right, where negating a signed
    // 64-bit number would overflow.
    const int64_t v =
        number.Negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    if (v < Min || v > Max)
        return false;
    Value = v;
    return true;
}

bool TJsonPull::Real(double& Value) {
    // A number that lies wholly in the bytes at hand, and is short, is read in place.
    bool whole = false;
    // White space before the number makes NumberEnd return nullptr, and the slower path below then
    // skips it. Cursor moves only on success, so that path can read the same number again from its
    // start.
    const char* end = NumberEnd(Source.Cursor, Source.Limit, whole);
    if (end != nullptr && end - Source.Cursor <= 32) {
        double value = 0;
        if (ParseReal(Source.Cursor, end, value)) {
            Source.Cursor = end;
            Value = value;
            return true;
        }
    }
    TNumber number;
    if (!NumberOrSkip(number))
        return false;
    // A zero of any spelling, such as 0.00 or 0e5, has no digits to parse; the sign is kept, so -0
    // gives negative zero.
    if (number.Digits.empty()) {
        Value = number.Negative ? -0.0 : 0.0;
        return true;
    }
    // Digits x 10^Exponent, with a last digit 1 standing for whatever non-zero digits were
    // dropped: enough for the nearest double. Past these exponents every value of at most
    // kMaxDigits digits is out of a double's range either way.
    std::string text = number.Digits;
    int64_t exponent = number.Exponent;
    // The extra 1 matters when the kept digits lie exactly halfway between two doubles: it tips
    // the rounding up, as the dropped digits would. Lowering the exponent makes up for the added
    // place.
    if (number.Sticky) {
        text.push_back('1');
        --exponent;
    }
    exponent = std::clamp<int64_t>(exponent, -100'000, 100'000);
    text += 'e' + std::to_string(exponent);
    double magnitude = 0;
    if (!ParseReal(text.data(), text.data() + text.size(), magnitude))
        return false;
    Value = number.Negative ? -magnitude : magnitude;
    return true;
}

// Writes the number without an exponent or needless zeros, so 1.50, 15e-1 and 1.5 all give "1.5".
// Returns false for a negative number, one with dropped digits or one longer than MaxChars; any
// zero, also -0, gives "0".
bool TJsonPull::PlainDecimal(std::size_t MaxChars, std::string& Text) {
    TNumber number;
    if (!NumberOrSkip(number) || number.Sticky)
        return false;
    std::string& digits = number.Digits;
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++number.Exponent;
    }
    if (digits.empty()) {
        Text.assign(1, '0');
        return true;
    }
    if (number.Negative)
        return false;
    // Digits x 10^Exponent: the point falls Point digits into them (before them when negative).
    const auto count = static_cast<int64_t>(digits.size());
    // 2500 is "25" with exponent 2, so point is 4 and 4 characters are needed. 2.5 has point 1 and
    // needs 3. 0.025 has point -1 and needs 2 + 2 + 1 = 5.
    const int64_t point = count + number.Exponent;
    const int64_t chars = point >= count ? point : point > 0 ? count + 1 : count + 2 - point;
    // Checked before anything is built, so a short input such as 1e999999999 cannot ask for a huge
    // string.
    if (chars > static_cast<int64_t>(MaxChars))
        return false;
    Text.clear();
    if (point <= 0)
        Text.append("0.").append(static_cast<std::size_t>(-point), '0');
    // Runs past the digits when point is larger, filling with zeros. When point equals count the
    // loop ends before reaching it, so a whole number gets no trailing point.
    for (int64_t i = 0; i < std::max(count, point); ++i) {
        if (i == point && point > 0)
            Text += '.';
        Text += i < count ? digits[static_cast<std::size_t>(i)] : '0';
    }
    return true;
}

bool TJsonPull::Boolean(bool& Value) {
    ShownText.clear();
    if (Next() != EJsonValue::Boolean) {
        SkipValue();
        return false;
    }
    // The first letter settles the value, and ReadLiteral then checks the whole word, so "tru" is
    // a syntax error and not a false return.
    Value = *Source.Cursor == 't';
    ReadLiteral(Value ? "true" : "false");
    return true;
}

void TJsonPull::Skip() {
    // Cleared here and not in SkipValue, which calls itself for nested values and must add to the
    // same text.
    ShownText.clear();
    SkipValue();
}

// Reads one value with the full syntax checks and notes it, without its white space, through Show.
// Strings are noted decoded, not as they were escaped.
void TJsonPull::SkipValue() {
    const auto show = [](void* Context, const char* Data, std::size_t Size) {
        static_cast<TJsonPull*>(Context)->Show(std::string_view(Data, Size));
    };
    switch (Next()) {
    case EJsonValue::Object: {
        Enter(true);
        Show("{");
        std::string_view key;
        for (bool first = true; Key(key); first = false) {
            Show(first ? "\"" : ",\"");
            // The key has to be noted before its value is skipped, since a nested object's keys
            // overwrite the buffer it points into.
            Show(key);
            Show("\":");
            SkipValue();
        }
        Show("}");
        return;
    }
    case EJsonValue::Array:
        Enter(false);
        Show("[");
        for (bool first = true; More(); first = false) {
            if (!first)
                Show(",");
            SkipValue();
        }
        Show("]");
        return;
    case EJsonValue::String:
        Show("\"");
        ReadString(show, this);
        Show("\"");
        return;
    case EJsonValue::Number: {
        // The result is dropped: ReadNumber notes the characters itself as it takes them.
        TNumber number;
        ReadNumber(number);
        return;
    }
    case EJsonValue::Boolean: {
        const bool value = *Source.Cursor == 't';
        ReadLiteral(value ? "true" : "false");
        Show(value ? "true" : "false");
        return;
    }
    case EJsonValue::Null:
        ReadLiteral("null");
        Show("null");
        return;
    }
}

void TJsonPull::Show(std::string_view Text) {
    // Keeps at most 41 characters, one more than are shown, so that Shown can tell a cut text from
    // one of exactly 40. A long skipped value therefore costs no more memory than that.
    if (ShownText.size() <= kShownChars)
        ShownText.append(Text.substr(0, kShownChars + 1 - ShownText.size()));
}

std::string TJsonPull::Shown() const {
    // A cut text becomes 37 characters and "...", 40 in all.
    std::string text =
        ShownText.size() > kShownChars ? ShownText.substr(0, kShownChars - 3) + "..." : ShownText;
    for (char& c : text)
        c = (c >= 32 && c < 127) ? c : '?';
    return text;
}

void TJsonPull::End() {
    // Called only to skip white space. Its result is ignored because 0 could also be a zero byte
    // in the input; the place of Cursor tells the two apart.
    PeekByte();
    if (Source.Cursor != Source.Limit)
        Fail("expected the end of the input");
}

} // namespace ambrevil::app
