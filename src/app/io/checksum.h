// SPDX-License-Identifier: MIT
// Checks of text: a CRC-32 for a line of a record, a 64-bit digest for a longer identity. They
// tell damage and edits, not forgery.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ambrevil::app {

// The CRC-32 (as zlib and gzip reckon it) of Text, continuing from Crc (0 to begin).
uint32_t Crc32(std::string_view Text, uint32_t Crc = 0);

// A 64-bit digest of Text (FNV-1a), the same on every machine.
uint64_t Digest64(std::string_view Text);

// Value as Digits lower-case hex digits, zeros first.
std::string HexDigits(uint64_t Value, int Digits);

} // namespace ambrevil::app
