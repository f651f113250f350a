/*
 * Supplies a reader with bytes through one window, Cursor to Limit, filled from memory, a file
 * descriptor or gzip data. The reader moves Cursor on, and Ensure calls Refill while too few bytes
 * are left. The file and gzip sources refill alike: Compact moves the unread bytes to the front of
 * their own buffer and new bytes go in behind them, while Start and Base move together so that
 * Offset stays right. The gzip source draws on another source and advances that one's Cursor past
 * the bytes it has consumed.
 */
#include "app/byte_source.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ambrevil::app {
namespace {

constexpr std::size_t kBufferBytes = 1 << 18;

// Moves the unread bytes of Source to the front of Buffer (its bytes at hand) and returns where
// new bytes go.
char* Compact(TByteSource& Source, char* Buffer, const char*& Start, uint64_t& Base) {
    const std::size_t unread = static_cast<std::size_t>(Source.Limit - Source.Cursor);
    // Start is null until the first refill, when nothing has been read. Later the bytes read since
    // Start go into Base: with Base 100 and 30 bytes read, the buffer's front stands for offset
    // 130.
    if (Start != nullptr)
        Base += static_cast<uint64_t>(Source.Cursor - Start);
    if (unread > 0 && Source.Cursor != Buffer)
        std::memmove(Buffer, Source.Cursor, unread);
    Start = Buffer;
    Source.Cursor = Buffer;
    Source.Limit = Buffer + unread;
    return Buffer + unread;
}

} // namespace

bool TByteSource::Ensure(std::size_t Count) {
    while (static_cast<std::size_t>(Limit - Cursor) < Count)
        if (!Refill())
            return false;
    return true;
}

TMemorySource::TMemorySource(std::string_view Text) {
    Start = Cursor = Text.data();
    Limit = Text.data() + Text.size();
}

TFileSource::TFileSource(int ADescriptor, bool AOwns)
    : Buffer(std::make_unique<char[]>(kBufferBytes)), Descriptor(ADescriptor), Owns(AOwns) {}

TFileSource::~TFileSource() {
    if (Owns)
        close(Descriptor);
}

bool TFileSource::Refill() {
    char* at = Compact(*this, Buffer.get(), Start, Base);
    const std::size_t room = kBufferBytes - static_cast<std::size_t>(at - Buffer.get());
    for (;;) {
        // A signal can interrupt read before a byte arrives; that is retried, being neither an
        // error nor the end.
        const ssize_t got = read(Descriptor, at, room);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw TSourceError(std::strerror(errno), errno);
        Limit = at + got;
        return got > 0;
    }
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
    char* at = Compact(*this, Buffer.get(), Start, Base);
    const std::size_t room = kBufferBytes - static_cast<std::size_t>(at - Buffer.get());
    z_stream& z = Stream->Z;
    z.next_out = reinterpret_cast<Bytef*>(at);
    z.avail_out = static_cast<uInt>(room);
    // One inflate call may consume input and yield nothing, as within a gzip header. Returning
    // then would look like the end of the data, so the loop goes on until a byte is out or the
    // input ends between members.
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
        // What inflate left unconsumed stays unread in In, so the start of a following member is
        // still there for Starts.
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

} // namespace ambrevil::app
