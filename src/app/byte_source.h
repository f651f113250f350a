// Where a long text comes from as it is read: a window of bytes that a reader walks through and
// refills, from memory, from an open file (standard input too) or through gzip decompression of
// another source. A read error or damaged compressed data throws TSourceError.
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
    const char* Start = nullptr; // where the bytes at hand begin, at Base in the input
    uint64_t Base = 0;
};

// The bytes of a text in memory, which must outlive the source.
class TMemorySource final : public TByteSource {
public:
    explicit TMemorySource(std::string_view Text);
    bool Refill() override { return false; }
};

// A buffer refilled from a file descriptor (owned when Owns: closed with the source).
class TFileSource final : public TByteSource {
public:
    TFileSource(int ADescriptor, bool AOwns);
    ~TFileSource() override;
    bool Refill() override;

private:
    std::unique_ptr<char[]> Buffer;
    int Descriptor;
    bool Owns;
};

// The decompressed bytes of the gzip data that In holds: one member or several one after the
// other, as gzip itself reads them.
class TGzipSource final : public TByteSource {
public:
    explicit TGzipSource(TByteSource& AIn);
    ~TGzipSource() override;
    bool Refill() override;

    // Whether Source's next bytes begin gzip data (its two magic bytes).
    static bool Starts(TByteSource& Source);

private:
    struct TStream;
    std::unique_ptr<TStream> Stream;
    std::unique_ptr<char[]> Buffer;
    TByteSource& In;
    bool Ended = false;
};

} // namespace ambrevil::app
