// SPDX-License-Identifier: MIT
// gzip compression for state files: a sink that compresses what it takes into another sink, and
// a source that decompresses the gzip data of another source as it is read.
#pragma once

#include "app/io/byte_sink.h"
#include "app/io/byte_source.h"

#include <memory>
#include <string_view>

namespace ambrevil::app {

// Compresses what it takes as one gzip member into another sink, which it finishes at the end.
class TGzipSink final : public TByteSink {
public:
    explicit TGzipSink(TByteSink& AOut);
    ~TGzipSink() override;

private:
    void Take(const char* Data, std::size_t Size) override;
    void End() override;
    void Deflate(const char* Data, std::size_t Size, int Flush);

    struct TStream;
    std::unique_ptr<TStream> Stream;
    TByteSink& Out;
};

// The decompressed bytes of the gzip data that In holds: one member or several one after the
// other, as gzip itself reads them. Damaged or cut data, or other data after it, throws
// TSourceError.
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

// Whether a file named Path is written gzip-compressed: its name ends in ".gz".
bool IsGzipName(std::string_view Path);

} // namespace ambrevil::app
