// SPDX-License-Identifier: MIT
#include "app/io/gzip_stream.h"

#include <zlib.h>

namespace ambrevil::app {
namespace {

// gzip's fastest level: a state is mostly short numbers, which it already packs about six to
// one, and higher levels cost several times the time for a few percent.
constexpr int kGzipLevel = 1;

constexpr std::size_t kBufferBytes = 1 << 18;

} // namespace

struct TGzipSink::TStream {
    z_stream Z{};
};

TGzipSink::TGzipSink(TByteSink& AOut) : Stream(std::make_unique<TStream>()), Out(AOut) {
    // Window bits 15 + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&Stream->Z, kGzipLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
}

TGzipSink::~TGzipSink() {
    deflateEnd(&Stream->Z);
}

void TGzipSink::Deflate(const char* Data, std::size_t Size, int Flush) {
    z_stream& z = Stream->Z;
    // zlib counts in 32 bits; the buffer handed in is never larger.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data));
    z.avail_in = static_cast<uInt>(Size);
    for (;;) {
        constexpr std::size_t kRoom = TByteSink::kMaxReserve;
        char* at = Out.Reserve(kRoom);
        z.next_out = reinterpret_cast<Bytef*>(at);
        z.avail_out = static_cast<uInt>(kRoom);
        const int status = deflate(&z, Flush);
        Out.Commit(at + (kRoom - z.avail_out));
        if (status == Z_STREAM_END)
            return;
        if (status != Z_OK && status != Z_BUF_ERROR)
            throw TSinkStopped("cannot compress");
        if (Flush == Z_NO_FLUSH && z.avail_in == 0 && z.avail_out != 0)
            return;
    }
}

void TGzipSink::Take(const char* Data, std::size_t Size) {
    Deflate(Data, Size, Z_NO_FLUSH);
}

void TGzipSink::End() {
    Deflate(nullptr, 0, Z_FINISH);
    Out.Finish();
}

struct TGzipSource::TStream {
    z_stream Z{};
};

TGzipSource::TGzipSource(TByteSource& AIn)
    : Stream(std::make_unique<TStream>()), Buffer(std::make_unique<char[]>(kBufferBytes)), In(AIn) {
    // Window bits 15 + 16: gzip's header and trailer, checked, around the deflate data.
    if (inflateInit2(&Stream->Z, 15 + 16) != Z_OK)
        throw std::bad_alloc();
}

TGzipSource::~TGzipSource() {
    inflateEnd(&Stream->Z);
}

bool TGzipSource::Starts(TByteSource& Source) {
    return Source.Ensure(2) && static_cast<unsigned char>(Source.Cursor[0]) == 0x1f &&
           static_cast<unsigned char>(Source.Cursor[1]) == 0x8b;
}

bool TGzipSource::Refill() {
    char* at = KeepUnread(Buffer.get());
    const std::size_t room = kBufferBytes - static_cast<std::size_t>(at - Buffer.get());
    z_stream& z = Stream->Z;
    z.next_out = reinterpret_cast<Bytef*>(at);
    z.avail_out = static_cast<uInt>(room);
    while (z.avail_out == room) {
        if (Ended) {
            // Another member may follow; anything else after the data is not gzip's.
            if (In.Cursor == In.Limit && !In.Refill())
                break;
            if (!Starts(In))
                throw TSourceError("data after the end of the gzip stream", 0);
            inflateReset(&z);
            Ended = false;
        }
        if (In.Cursor == In.Limit && !In.Refill())
            throw TSourceError("the gzip data ends early", 0);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.Cursor));
        z.avail_in = static_cast<uInt>(In.Limit - In.Cursor);
        const int status = inflate(&z, Z_NO_FLUSH);
        In.Cursor = In.Limit - z.avail_in;
        if (status == Z_STREAM_END)
            Ended = true;
        else if (status == Z_MEM_ERROR)
            throw std::bad_alloc();
        else if (status != Z_OK && status != Z_BUF_ERROR)
            throw TSourceError(std::string("damaged gzip data (") +
                                   (z.msg != nullptr ? z.msg : "unknown error") + ")",
                               0);
    }
    Limit = at + (room - z.avail_out);
    return z.avail_out != room;
}

bool IsGzipName(std::string_view Path) {
    return Path.ends_with(".gz");
}

} // namespace ambrevil::app
