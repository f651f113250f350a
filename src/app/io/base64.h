// SPDX-License-Identifier: MIT
// Base64 (RFC 4648, with padding), for binary data inside the JSON state.
#pragma once

#include "app/io/byte_sink.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ambrevil::app {

std::string EncodeBase64(std::string_view Data);

// Base64 of bytes written piece by piece, handed to a sink as it is made.
class TBase64Encoder {
public:
    explicit TBase64Encoder(TByteSink& AOut) : Out(AOut) {}
    void Write(const char* Data, std::size_t Size);
    // Writes the last group, padded.
    void Finish();

private:
    TByteSink& Out;
    unsigned char Held[3] = {};
    std::size_t HeldCount = 0;
};

// Base64 read piece by piece: groups of four of its 64 characters, the last of them padded with
// one or two '=' when the bytes end short of a group; nothing else.
class TBase64Decoder {
public:
    // Appends the bytes that Text's characters complete to Out; false (and no more taken) when
    // they are not base64.
    bool Push(std::string_view Text, std::string& Out);
    // Whether the text ended after a whole group.
    bool Finish() const { return Good && Count == 0; }

private:
    uint32_t Bits = 0;
    std::size_t Count = 0;   // characters of the group so far
    std::size_t Padding = 0; // '=' seen: only '=' may follow, to the group's end, and nothing then
    bool Ended = false;      // a padded group is complete
    bool Good = true;
};

} // namespace ambrevil::app
