// SPDX-License-Identifier: MIT
#include "app/io/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ambrevil::app {
namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kDigits, built at compile time. Bytes outside the alphabet, '=' among them, map
// to -1.
constexpr auto kValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kDigits[i])] = static_cast<int8_t>(i);
    return values;
}();

} // namespace

std::string EncodeBase64(std::string_view Data) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((Data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < Data.size(); i += 3) {
        const std::size_t n = Data.size() - i < 3 ? Data.size() - i : 3;
        uint32_t bits = 0;
        for (std::size_t k = 0; k < 3; ++k)
            bits = (bits << 8) | (k < n ? static_cast<unsigned char>(Data[i + k]) : 0u);
        // A group of n bytes needs n + 1 digits, and '=' fills the rest. The single byte 0x4D
        // gives bits 0x4D0000, digits 19 and 16, hence "TQ==".
        for (std::size_t k = 0; k < 4; ++k)
            out.push_back(k <= n ? kDigits[(bits >> (18 - 6 * k)) & 63u] : '=');
    }
    return out;
}

void TBase64Encoder::Write(const char* Data, std::size_t Size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(Data);
    // Tops up a group left incomplete by an earlier call. With nothing held it is passed over, and
    // whole groups are encoded straight from Data.
    while (Size > 0 && HeldCount > 0 && HeldCount < 3) {
        Held[HeldCount++] = *bytes++;
        --Size;
    }
    const auto group = [](const unsigned char* In, char* Text) {
        const uint32_t bits = (uint32_t{In[0]} << 16) | (uint32_t{In[1]} << 8) | In[2];
        for (int k = 0; k < 4; ++k)
            Text[k] = kDigits[(bits >> (18 - 6 * k)) & 63u];
    };
    // The held group precedes the rest of Data in the output, so it goes out first.
    if (HeldCount == 3) {
        char* at = Out.Reserve(4);
        group(Held, at);
        Out.Commit(at + 4);
        HeldCount = 0;
    }
    // Whole groups, many at a time.
    while (Size >= 3) {
        const std::size_t groups = std::min<std::size_t>(Size / 3, TByteSink::kMaxReserve / 4);
        char* at = Out.Reserve(groups * 4);
        for (std::size_t g = 0; g < groups; ++g, bytes += 3, at += 4)
            group(bytes, at);
        Out.Commit(at);
        Size -= groups * 3;
    }
    // At most two bytes are left here, and Held is empty whenever there are any, so they cannot
    // overrun it.
    while (Size > 0) {
        Held[HeldCount++] = *bytes++;
        --Size;
    }
}

void TBase64Encoder::Finish() {
    if (HeldCount == 0)
        return;
    // One or two bytes are held here, so the group is padded. Padding closes the text: further
    // bytes belong in a new one.
    const std::string last =
        EncodeBase64(std::string_view(reinterpret_cast<const char*>(Held), HeldCount));
    Out.Write(last);
    HeldCount = 0;
}

bool TBase64Decoder::Push(std::string_view Text, std::string& Out) {
    for (const char c : Text) {
        if (!Good)
            return false;
        if (Ended) {
            Good = false;
            return false;
        }
        // '=' can stand only third or fourth in a group. Earlier it falls through to the table,
        // whose -1 refuses it.
        if (c == '=' && Count >= 2) {
            ++Padding;
            Bits <<= 6;
        } else {
            const int8_t value = kValues[static_cast<unsigned char>(c)];
            if (value < 0 || Padding != 0) {
                Good = false;
                return false;
            }
            Bits = (Bits << 6) | static_cast<uint32_t>(value);
        }
        if (++Count == 4) {
            // Each '=' takes one byte off the group: "TQ==" has Padding 2 and yields the single
            // byte 0x4D.
            for (std::size_t k = 0; k < 3 - Padding; ++k)
                Out.push_back(static_cast<char>((Bits >> (16 - 8 * k)) & 0xFFu));
            Ended = Padding != 0;
            Bits = 0;
            Count = 0;
        }
    }
    return Good;
}

} // namespace ambrevil::app
