// SPDX-License-Identifier: MIT
#include "app/io/byte_source.h"

#include <cstring>

namespace ambrevil::app {

bool TByteSource::Ensure(std::size_t Count) {
    // One Refill may bring fewer bytes than are missing, hence the loop. On false, the bytes that
    // did arrive remain unread at hand.
    while (static_cast<std::size_t>(Limit - Cursor) < Count)
        if (!Refill())
            return false;
    return true;
}

char* TByteSource::KeepUnread(char* Buffer) {
    const std::size_t unread = static_cast<std::size_t>(Limit - Cursor);
    if (Start != nullptr)
        Base += static_cast<uint64_t>(Cursor - Start);
    // The old and new places may overlap within the same buffer, which memmove allows and memcpy
    // does not.
    if (unread > 0 && Cursor != Buffer)
        std::memmove(Buffer, Cursor, unread);
    Start = Cursor = Buffer;
    Limit = Buffer + unread;
    return Buffer + unread;
}

TMemorySource::TMemorySource(std::string_view Text) {
    Start = Cursor = Text.data();
    Limit = Text.data() + Text.size();
}

} // namespace ambrevil::app
