// SPDX-License-Identifier: MIT
#include "app/io/json_pull.h"
#include "trickle_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ambrevil::app {
namespace {

// What reading Text as one JSON document gives: "" when it is one, else the syntax error. Read
// whole and a byte at a time, which must agree.
std::string Syntax(const std::string& Text) {
    std::string found[2];
    for (const int k : {0, 1}) {
        TTrickleSource source(Text, k == 0 ? Text.size() + 1 : 1);
        TJsonPull json(source);
        try {
            json.Skip();
            json.End();
        } catch (const TJsonSyntaxError& error) {
            found[k] = error.what();
        }
    }
    EXPECT_EQ(found[0], found[1]) << Text;
    return found[0];
}

TEST(JsonPull, StrictSyntax) {
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const struct {
        std::string Text;
        const char* Want; // "" for a document, else its error
    } cases[] = {
        {"0", ""},
        {"-0.5e+3", ""},
        {" [ 1 , 2 ]\n", ""},
        {R"({"a":[1,{"b":null}],"c":true,"d":false,"":"x"})", ""},
        {R"("\u00e9\ud83d\ude00 \"\\\/\b\f\n\r\t")", ""},
        {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", ""},
        {"", "parse error at byte 1: unexpected end of input; expected a value"},
        {"[1,]", "parse error at byte 4: expected a value"},
        {R"({"a":1,})", "parse error at byte 8: expected a key"},
        {R"({"a" 1})", "parse error at byte 6: expected ':'"},
        {"{1:2}", "parse error at byte 2: expected a key or '}'"},
        {"[1 2]", "parse error at byte 4: expected ',' or ']'"},
        {"01", "parse error at byte 2: expected the end of the input"},
        {"1.", "parse error at byte 3: unexpected end of input; expected a digit after '.'"},
        {".5", "expected a value"},
        {"-", "expected a digit"},
        {"1e", "expected a digit in the exponent"},
        {"+1", "expected a value"},
        {"tru", "expected a value"},
        {"NaN", "expected a value"},
        {R"("\x")", "an unknown escape"},
        {R"("\u12")", "four hexadecimal digits"},
        {"\"abc", "unexpected end of input; expected '\"'"},
        {"\"a\x01\"", "a control character"},
        {"\"\xc3\"", "not UTF-8"},
        {"\"\xc0\xaf\"", "not UTF-8"},         // an overlong '/'
        {"\"\xed\xa0\x80\"", "not UTF-8"},     // a surrogate
        {"\"\xf4\x90\x80\x80\"", "not UTF-8"}, // past U+10FFFF
        {R"("\ud800")", "a high surrogate without its low surrogate"},
        {R"("\udc00")", "a lone low surrogate"},
        {"[1] 2", "parse error at byte 5: expected the end of the input"},
        {deep, "nested more than 512 deep"},
    };
    for (const auto& c : cases) {
        const std::string why = Syntax(c.Text);
        if (*c.Want == 0)
            EXPECT_EQ(why, "") << c.Text;
        else
            EXPECT_NE(why.find(c.Want), std::string::npos) << c.Text << ": " << why;
    }
}

// Text as the first entry of a list with more after it (so that values may be read in place),
// given whole or a byte at a time; Json stands at that entry.
struct TFirstOfList {
    TFirstOfList(const std::string& Text, std::size_t Step)
        : Source("[" + Text + "," + std::string(30, ' ') + "0]", Step), Json(Source) {
        Json.BeginArray();
        EXPECT_TRUE(Json.More());
    }
    TTrickleSource Source;
    TJsonPull Json;
};

// Whole numbers are exact or refused, never wrapped; whatever is refused is shown as written.
TEST(JsonPull, WholeNumbersAreExactOrRefused) {
    constexpr int64_t kLeast = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    const struct {
        std::string Text;
        int64_t Min, Max;
        bool Read;
        int64_t Value;
        const char* Shown;
    } cases[] = {
        {"0", 0, 0, true, 0, ""},
        {"-0", 0, 0, true, 0, ""},
        {"9223372036854775807", kLeast, kMost, true, kMost, ""},
        {"-9223372036854775808", kLeast, kMost, true, kLeast, ""},
        {"9223372036854775808", kLeast, kMost, false, 0, "9223372036854775808"},
        {"18446744073709551617", kLeast, kMost, false, 0, "18446744073709551617"},
        {"123456789012345678901234567890", kLeast, kMost, false, 0,
         "123456789012345678901234567890"},
        {"4294967296", 0, 4294967295, false, 0, "4294967296"},
        {"7", 8, 9, false, 0, "7"},
        {"1.0", kLeast, kMost, false, 0, "1.0"},
        {"1e2", kLeast, kMost, false, 0, "1e2"},
        {R"("5")", kLeast, kMost, false, 0, R"("5")"},
        {"[1,[2,{\"a\":true}],null]", kLeast, kMost, false, 0, "[1,[2,{\"a\":true}],null]"},
        {"[" + std::string(60, '1') + "]", kLeast, kMost, false, 0,
         "[111111111111111111111111111111111111..."},
    };
    for (const auto& c : cases) {
        for (const std::size_t step : {c.Text.size() + 30, std::size_t{1}}) {
            TFirstOfList list(c.Text, step);
            TJsonPull& json = list.Json;
            int64_t value = -1;
            EXPECT_EQ(json.Integer(c.Min, c.Max, value), c.Read) << c.Text << " by " << step;
            if (c.Read)
                EXPECT_EQ(value, c.Value) << c.Text;
            else
                EXPECT_EQ(json.Shown(), c.Shown) << c.Text << " by " << step;
            EXPECT_TRUE(json.More()) << c.Text; // what was refused was read past all the same
        }
    }
}

// Reals are the double nearest to their decimal value, or refused when they lie outside the
// doubles.
TEST(JsonPull, RealsAreTheNearestDouble) {
    const struct {
        std::string Text;
        bool Read;
        double Value;
    } cases[] = {
        {"0.1", true, 0.1},
        {"-0.0", true, -0.0},
        {"100", true, 100.0},
        {"20.35928143712575", true, 20.35928143712575},
        {"0.000000000000000000000000000001e30", true, 1.0},
        {"1" + std::string(400, '0') + "e-400", true, 1.0},
        {"1.7976931348623157e308", true, 1.7976931348623157e308},
        {"1e400", false, 0},
        {"-1e400", false, 0},
        {"1e99999999999999999999999", false, 0},
        // Subnormal doubles are doubles; only what rounds to zero from non-zero digits is not.
        {"1e-320", true, 1e-320},
        {"-4.9e-324", true, -4.9e-324},
        {"2.2250738585072011e-308", true, 2.2250738585072011e-308},
        {"0e-400", true, 0.0},
        {"2e-324", false, 0},
        {"1e-400", false, 0},
        {R"("1")", false, 0},
    };
    for (const auto& c : cases) {
        for (const std::size_t step : {c.Text.size() + 30, std::size_t{1}}) {
            TFirstOfList list(c.Text, step);
            TJsonPull& json = list.Json;
            double value = 0;
            EXPECT_EQ(json.Real(value), c.Read) << c.Text << " by " << step;
            if (c.Read) {
                EXPECT_EQ(value, c.Value) << c.Text;
                EXPECT_EQ(std::signbit(value), std::signbit(c.Value)) << c.Text;
            }
            EXPECT_TRUE(json.More()) << c.Text;
        }
        // The reader of builds without std::from_chars (the web page's) reads the same.
        if (c.Text.front() != '"') {
            double value = 0;
            EXPECT_EQ(ParseRealByStrtod(c.Text.data(), c.Text.data() + c.Text.size(), value),
                      c.Read)
                << c.Text << " by strtod";
            if (c.Read) {
                EXPECT_EQ(value, c.Value) << c.Text << " by strtod";
            }
        }
    }
}

// A decimal is written out digit for digit, its exponent worked in, and refused past its length.
TEST(JsonPull, PlainDecimalsKeepEveryDigit) {
    const struct {
        std::string Text;
        bool Read;
        std::string Value;
    } cases[] = {
        {"0.05", true, "0.05"},
        {"0.050", true, "0.05"},
        {"5e-2", true, "0.05"},
        {"0.05000000000000000000000001", true, "0.05000000000000000000000001"},
        {"1", true, "1"},
        {"1.0", true, "1"},
        {"25E1", true, "250"},
        {"0", true, "0"},
        {"-0.0", true, "0"},
        {"0e99999", true, "0"},
        {"-0.5", false, ""},
        {"1e30", false, ""},  // 31 digits, past the 30 allowed
        {"1e-29", false, ""}, // "0." and 29 digits
        {"1e-28", true, "0.0000000000000000000000000001"},
        {"1e-99999999999999999999", false, ""},
        {R"("0.5")", false, ""},
        {"true", false, ""},
    };
    for (const auto& c : cases) {
        for (const std::size_t step : {c.Text.size() + 30, std::size_t{1}}) {
            TFirstOfList list(c.Text, step);
            std::string value = "unread";
            EXPECT_EQ(list.Json.PlainDecimal(30, value), c.Read) << c.Text << " by " << step;
            if (c.Read) {
                EXPECT_EQ(value, c.Value) << c.Text;
            }
            EXPECT_TRUE(list.Json.More()) << c.Text << ": the value is consumed";
        }
    }
}

} // namespace
} // namespace ambrevil::app
