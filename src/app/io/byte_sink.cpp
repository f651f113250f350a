// SPDX-License-Identifier: MIT
#include "app/io/byte_sink.h"

#include <cstring>

namespace ambrevil::app {
namespace {

// Large enough that handing on costs little against formatting, small beside any world.
constexpr std::size_t kBufferBytes = 1 << 20;

} // namespace

TByteSink::TByteSink()
    : Buffer(std::make_unique<char[]>(kBufferBytes)), Cursor(Buffer.get()),
      Limit(Buffer.get() + kBufferBytes) {}

void TByteSink::HandOn() {
    // The stop check precedes Take, so on a stop the buffered bytes are not passed on.
    if (ShouldStop && ShouldStop())
        throw TSinkStopped("stopped");
    const std::size_t size = static_cast<std::size_t>(Cursor - Buffer.get());
    // The buffer counts as empty before Take runs, so bytes whose Take throws are not offered
    // again by a later hand-over.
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
    // Even with an empty buffer this asks ShouldStop, so a stop also prevents End.
    HandOn();
    End();
}

} // namespace ambrevil::app
