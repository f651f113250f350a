// SPDX-License-Identifier: MIT
// A text given a few bytes at a time, so that every value in it is cut somewhere: what a reader
// makes of it must not depend on where its reads end.
#pragma once

#include "app/io/byte_source.h"

#include <algorithm>
#include <string>

namespace ambrevil::app {

class TTrickleSource final : public TByteSource {
public:
    TTrickleSource(std::string AText, std::size_t AStep) : Text(std::move(AText)), Step(AStep) {
        Start = Cursor = Limit = Text.data();
    }
    bool Refill() override {
        // Keeps what is unread at hand, as every source does, and adds Step bytes.
        const char* end = Text.data() + Text.size();
        if (Limit == end)
            return false;
        Limit = std::min(Limit + Step, end);
        return true;
    }

private:
    std::string Text;
    std::size_t Step;
};

} // namespace ambrevil::app
