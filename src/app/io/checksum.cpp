// SPDX-License-Identifier: MIT
#include "app/io/checksum.h"

#include <zlib.h>

#include <algorithm>

namespace ambrevil::app {

uint32_t Crc32(std::string_view Text, uint32_t Crc) {
    // zlib takes the length as a uInt: a text longer than that is taken in pieces.
    constexpr std::size_t kPiece = 1u << 30;
    for (std::size_t at = 0; at < Text.size(); at += kPiece) {
        const std::size_t size = std::min(kPiece, Text.size() - at);
        Crc = static_cast<uint32_t>(
            crc32(Crc, reinterpret_cast<const Bytef*>(Text.data() + at), static_cast<uInt>(size)));
    }
    return Crc;
}

uint64_t Digest64(std::string_view Text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : Text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string HexDigits(uint64_t Value, int Digits) {
    std::string text(static_cast<std::size_t>(Digits), '0');
    for (int i = Digits - 1; i >= 0 && Value != 0; --i, Value >>= 4)
        text[static_cast<std::size_t>(i)] = "0123456789abcdef"[Value & 15];
    return text;
}

} // namespace ambrevil::app
