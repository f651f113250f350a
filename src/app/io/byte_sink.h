// SPDX-License-Identifier: MIT
// Where a long text goes as it is made: a buffer that the writer fills in place and that is
// handed on whole when full, to a string here, to an output file or through gzip compression
// elsewhere (state_file.h, gzip_stream.h). A sink that cannot go on (a failed write, a stop) ends
// the writing with TSinkStopped from the next hand-over, so that a writer need not check after
// every piece.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ambrevil::app {

// Thrown by a sink's hand-over when its output failed or a stop was asked for; Why() tells.
class TSinkStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TByteSink {
public:
    TByteSink();
    TByteSink(const TByteSink&) = delete;
    TByteSink& operator=(const TByteSink&) = delete;
    virtual ~TByteSink() = default;

    // The most bytes Reserve may be asked for.
    static constexpr std::size_t kMaxReserve = 4096;

    // A place for at least Size (at most kMaxReserve) bytes; the writer fills some of them and
    // gives the end of what it wrote to Commit.
    char* Reserve(std::size_t Size) {
        if (static_cast<std::size_t>(Limit - Cursor) < Size)
            HandOn();
        return Cursor;
    }
    void Commit(char* End) { Cursor = End; }

    void Put(char Byte) {
        *Reserve(1) = Byte;
        ++Cursor;
    }
    void Write(const char* Data, std::size_t Size);
    void Write(std::string_view Text) { Write(Text.data(), Text.size()); }

    // Hands on what is buffered and ends the output (a compressed stream's last block); throws
    // TSinkStopped as a hand-over does.
    void Finish();

    // Asked at every hand-over: true ends the writing with TSinkStopped("stopped").
    void StopWhen(std::function<bool()> Check) { ShouldStop = std::move(Check); }

protected:
    // Takes Size bytes; throws TSinkStopped when it cannot.
    virtual void Take(const char* Data, std::size_t Size) = 0;
    // Ends the output after the last Take.
    virtual void End() {}

private:
    void HandOn();

    std::unique_ptr<char[]> Buffer;
    char* Cursor;
    char* Limit;
    std::function<bool()> ShouldStop;
};

// Appends to a string.
class TStringSink final : public TByteSink {
public:
    explicit TStringSink(std::string& AOut) : Out(AOut) {}

private:
    void Take(const char* Data, std::size_t Size) override { Out.append(Data, Size); }
    std::string& Out;
};

} // namespace ambrevil::app
