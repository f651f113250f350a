// SPDX-License-Identifier: MIT
// ShortestText(Value): a double as the shortest decimal text that reads back as the same double,
// as std::to_chars(first, last, Value) writes it: plain or with an exponent, whichever is shorter
// (plain on a tie), in the C locale. For standard libraries whose std::to_chars takes no double
// (the WebAssembly toolchain's libc++ among them), the same form comes from the C formatter at
// the fewest significant digits that read back exactly; at a power of two, where the doubles
// around are not evenly spaced, that may be one digit more than std::to_chars writes, and it
// reads back as the same double all the same.
#pragma once

#include <string>
#if __has_include(<version>)
#include <version>
#endif

#if defined(__cpp_lib_to_chars)
#include <charconv>
#endif
#include <cstdio>
#include <cstdlib>

namespace ambrevil {

// The form std::to_chars gives, made with the C formatter (see above).
inline std::string ShortestTextByPrintf(double Value) {
    if (Value != Value)
        return "nan";
    if (Value - Value != 0) // infinite
        return Value < 0 ? "-inf" : "inf";
    char scientific[40];
    int digits = 1;
    for (; digits < 17; ++digits) {
        std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, Value);
        if (std::strtod(scientific, nullptr) == Value)
            break;
    }
    std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, Value);
    // scientific: [-]d[.ddd]e(+|-)xx
    std::string text = scientific;
    const std::size_t e = text.find('e');
    const bool negative = text[0] == '-';
    std::string mantissa;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (text[i] != '.')
            mantissa += text[i];
    const int exponent = std::atoi(text.c_str() + e + 1);
    if (Value == 0)
        return negative ? "-0" : "0";
    // The plain form of the same digits.
    std::string plain = negative ? "-" : "";
    const int count = static_cast<int>(mantissa.size());
    if (exponent >= 0) {
        const auto whole = static_cast<std::size_t>(exponent + 1);
        if (exponent + 1 >= count) {
            // A whole number: its exact digits, as the plain form writes them (as many as the
            // shortest digits with zeros after them).
            char exact[400];
            std::snprintf(exact, sizeof exact, "%.0f", Value < 0 ? -Value : Value);
            plain += exact;
        } else {
            plain.append(mantissa, 0, whole);
            plain += '.';
            plain.append(mantissa, whole);
        }
    } else {
        plain += "0.";
        plain.append(static_cast<std::size_t>(-exponent - 1), '0');
        plain += mantissa;
    }
    return plain.size() <= text.size() ? plain : text;
}

inline std::string ShortestText(double Value) {
#if defined(__cpp_lib_to_chars)
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, Value).ptr);
#else
    return ShortestTextByPrintf(Value);
#endif
}

} // namespace ambrevil
