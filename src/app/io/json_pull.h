// SPDX-License-Identifier: MIT
// A strict JSON reader (RFC 8259) that walks a document value by value as its bytes come, so
// that a reader of large arrays checks and stores each element without a document in memory.
// The caller asks for what it expects next (an object's keys, an array's elements, a whole
// number in a range, a real, a string in pieces) and skips what it does not know. Bad syntax
// throws TJsonSyntaxError naming the byte where it was found; a value of another kind than asked
// for is consumed and reported to the caller with its text, for its own message.
//
// Numbers keep every digit's meaning: a whole number is exact or out of range, never wrapped,
// and a real is the double nearest to its decimal value however many digits it has.
#pragma once

#include "app/io/byte_source.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ambrevil::app {

// The double nearest to the JSON number First .. Last by the C library's strtod, as the reader
// reads numbers where the standard library has no std::from_chars of a double (the web page's);
// false when it lies beyond the doubles or rounds to zero from a non-zero value. A test holds it
// to the reader's answers with std::from_chars.
bool ParseRealByStrtod(const char* First, const char* Last, double& Value);

class TJsonSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class EJsonValue : uint8_t { Object, Array, String, Number, Boolean, Null };

class TJsonPull {
public:
    explicit TJsonPull(TByteSource& ASource) : Source(ASource) {}

    // The kind of the next value, after any white space.
    EJsonValue Next();

    // Enters the object that comes next (Next() must have said Object).
    void BeginObject();
    // The next key of the innermost open object, or false at its end (which closes it). Its
    // value must be read or skipped before the next call. A key longer than kMaxKey bytes is
    // given cut to that length.
    bool Key(std::string_view& Name);
    static constexpr std::size_t kMaxKey = 64;

    // Enters the array that comes next (Next() must have said Array).
    void BeginArray();
    // Whether the innermost open array has another element; false at its end (which closes it).
    bool More() {
        const char c = PeekByte();
        Level& top = Open.back();
        if (top.HasElements) {
            if (c == ',') {
                ++Source.Cursor;
                return true;
            }
            if (c != ']')
                Fail("expected ',' or ']'");
        } else {
            top.HasElements = true;
            if (c != ']')
                return true;
        }
        ++Source.Cursor;
        Open.pop_back();
        return false;
    }

    // The next value as a whole number from Min to Max. When it is not one, it is consumed all
    // the same, Shown() gives its text, and the result is false.
    bool Integer(int64_t Min, int64_t Max, int64_t& Value) {
        // Most numbers are short and lie wholly in the bytes at hand: read them in place.
        const char* p = Source.Cursor;
        const bool negative = Source.Limit - p >= 24 && *p == '-';
        p += negative;
        if (Source.Limit - p >= 23 && IsDigit(*p)) {
            uint64_t v = static_cast<uint64_t>(*p - '0');
            const char* const first = p++;
            if (v != 0) // at most 18 digits here, which no 64-bit number overflows
                for (const char* const last = first + 18; p < last && IsDigit(*p); ++p)
                    v = v * 10 + static_cast<uint64_t>(*p - '0');
            if (!IsDigit(*p) && *p != '.' && (*p | 0x20) != 'e') {
                const int64_t signedValue =
                    negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
                if (signedValue >= Min && signedValue <= Max) {
                    Source.Cursor = p;
                    Value = signedValue;
                    return true;
                }
            }
        }
        return IntegerSlowly(Min, Max, Value);
    }
    // The next value as a real: false, with the value consumed, when it is not a number or is
    // too large for a double.
    bool Real(double& Value);
    // The next value as a number written out in plain decimal digits, its exponent worked in
    // ("5e-2" and "0.050" give "0.05", "-0.0" gives "0"), for a value that is read exactly as a
    // decimal. False, with the value consumed, when it is not a number, is below zero, or would
    // take more than MaxChars characters.
    bool PlainDecimal(std::size_t MaxChars, std::string& Text);
    // The next value as true or false; false, with the value consumed, when it is neither.
    bool Boolean(bool& Value);
    // The next value as a string, its bytes (escapes undone) given to Piece in order, piece by
    // piece; false, with the value consumed, when it is not a string.
    template <typename TPiece> bool String(TPiece&& Piece) {
        if (Next() != EJsonValue::String) {
            Skip();
            return false;
        }
        using TFunction = std::remove_reference_t<TPiece>;
        ReadString([](void* Context, const char* Data,
                      std::size_t Size) { (*static_cast<TFunction*>(Context))(Data, Size); },
                   const_cast<void*>(static_cast<const void*>(&Piece)));
        return true;
    }
    // Skips the next value; Shown() gives its text.
    void Skip();
    // The text of the last value that was not what the caller asked for: at most 40 printable
    // characters.
    std::string Shown() const;

    // After the document's one value: only white space may follow.
    void End();

    // Throws TJsonSyntaxError naming the byte at hand.
    [[noreturn]] void Fail(const std::string& What);

private:
    struct Level {
        bool IsObject;
        bool HasElements;
    };
    using TPieceFunction = void (*)(void*, const char*, std::size_t);

    static bool IsDigit(char C) { return C >= '0' && C <= '9'; }
    static bool IsSpace(char C) { return C == ' ' || C == '\n' || C == '\r' || C == '\t'; }

    // The next byte after any white space, unread; 0 at the end of the input.
    char PeekByte() {
        if (Source.Cursor < Source.Limit && !IsSpace(*Source.Cursor))
            return *Source.Cursor;
        return PeekSlowly();
    }
    char PeekSlowly();
    // The next byte, unread, without skipping white space; 0 at the end of the input.
    char Here() {
        if (Source.Cursor == Source.Limit && !Source.Refill())
            return 0;
        return *Source.Cursor;
    }
    void Enter(bool IsObject);
    bool IntegerSlowly(int64_t Min, int64_t Max, int64_t& Value);
    void ReadString(TPieceFunction Piece, void* Context);
    // The character an escape (at its backslash) stands for, in UTF-8 in Bytes; returns how many.
    std::size_t ReadEscape(char* Bytes);
    uint32_t ReadHex4();
    // A character of several bytes (at its lead byte), checked, copied to Bytes; returns how many.
    std::size_t ReadMultibyte(char* Bytes);
    void ReadLiteral(std::string_view Word);
    void SkipValue();
    void Show(std::string_view Text);

    // A number as written: its sign, up to kMaxDigits significant digits (and whether any digit
    // after them was not zero), the power of ten they are scaled by, and whether it was written
    // without a fraction or an exponent.
    struct TNumber {
        static constexpr std::size_t kMaxDigits = 800; // enough to round any double right
        bool Negative = false;
        bool Whole = true;
        bool Sticky = false;
        std::string Digits;
        int64_t Exponent = 0;
    };
    void ReadNumber(TNumber& Number);
    // Reads the next value as a number; false, with the value skipped, when it is none.
    bool NumberOrSkip(TNumber& Number);

    TByteSource& Source;
    std::vector<Level> Open;
    std::string ShownText;
    char KeyText[kMaxKey];
    std::size_t KeyLength = 0;
};

} // namespace ambrevil::app
