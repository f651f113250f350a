#include "app/byte_sink.h"

#include <zlib.h>

#include <cstring>

namespace ambrevil::app {
namespace {

// Large enough that handing on costs little against formatting, small beside any world.
constexpr std::size_t kBufferBytes = 1 << 20;

// gzip's fastest level: a state is mostly short numbers, which it already packs about six to
// one, and higher levels cost several times the time for a few percent.
constexpr int kGzipLevel = 1;

} // namespace

TByteSink::TByteSink()
    : Buffer(std::make_unique<char[]>(kBufferBytes)), Cursor(Buffer.get()),
      Limit(Buffer.get() + kBufferBytes) {}

void TByteSink::HandOn() {
    if (ShouldStop && ShouldStop())
        throw TSinkStopped("stopped");
    const std::size_t size = static_cast<std::size_t>(Cursor - Buffer.get());
    Cursor = Buffer.get();
    if (size > 0)
        Take(Buffer.get(), size);
}

void TByteSink::Write(const char* Data, std::size_t Size) {
    while (Size > 0) {
        if (Cursor == Limit)
            HandOn();
        const std::size_t part = std::min(Size, static_cast<std::size_t>(Limit - Cursor));
        std::memcpy(Cursor, Data, part);
        Cursor += part;
        Data += part;
        Size -= part;
    }
}

void TByteSink::Finish() {
    HandOn();
    End();
}

void TFileSink::Take(const char* Data, std::size_t Size) {
    File.Write(Data, Size);
    if (File.Failed())
        throw TSinkStopped("the write failed");
}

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

bool IsGzipName(std::string_view Path) {
    return Path.ends_with(".gz");
}

} // namespace ambrevil::app
