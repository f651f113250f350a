// SPDX-License-Identifier: MIT
// Where a long text comes from as it is read: a window of bytes that a reader walks through and
// refills, from memory here, from an open file or through gzip decompression of another source
// elsewhere (state_file.cpp, gzip_stream.h). A read error or damaged compressed data throws
// TSourceError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ambrevil::app {

class TSourceError : public std::runtime_error {
public:
    // SystemError: the errno of a failed read, 0 for data that cannot be decompressed.
    TSourceError(const std::string& Why, int ASystemError)
        : std::runtime_error(Why), SystemError(ASystemError) {}
    int SystemError;
};

class TByteSource {
public:
    TByteSource() = default;
    TByteSource(const TByteSource&) = delete;
    TByteSource& operator=(const TByteSource&) = delete;
    virtual ~TByteSource() = default;

    // The bytes at hand, from Cursor (the next unread) to Limit. A reader moves Cursor on.
    const char* Cursor = nullptr;
    const char* Limit = nullptr;

    // Brings more bytes after the unread ones, which stay at hand; false when the input has no
    // more.
    virtual bool Refill() = 0;
    // Makes at least Count bytes (at most a few) unread at hand, if the input holds them.
    bool Ensure(std::size_t Count);
    // How many bytes of the input come before At, a place among the bytes at hand.
    uint64_t Offset(const char* At) const { return Base + static_cast<uint64_t>(At - Start); }

protected:
    // For a source that refills a buffer of its own: moves the unread bytes to the front of
    // Buffer, which then holds the bytes at hand, and returns where new bytes go.
    char* KeepUnread(char* Buffer);

    const char* Start = nullptr; // where the bytes at hand begin, at Base in the input
    uint64_t Base = 0;
};

// The bytes of a text in memory, which must outlive the source.
class TMemorySource final : public TByteSource {
public:
    explicit TMemorySource(std::string_view Text);
    bool Refill() override { return false; }
};

} // namespace ambrevil::app
