// SPDX-License-Identifier: MIT
// Neighbour offsets and the eight sectors of a cell's neighbourhood.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ambrevil {

// Offset to a neighbour cell: DX and DY are each -1, 0 or 1, never both 0.
struct TCellOffset {
    int32_t DX = 0;
    int32_t DY = 0;
    friend bool operator==(const TCellOffset&, const TCellOffset&) = default;
};

// Sector number 1 .. 8 to offset; index 0 is unused so that sector numbers index directly.
inline constexpr std::array<TCellOffset, 9> DirectionOffsets{
    {{0, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}}};

// At most eight neighbour offsets in four bits each ((DX + 1) | (DY + 1) << 2): what an agent
// sensed stays small, as a step writes it for every agent. Items are read by value.
class TOffsetList {
public:
    class TIterator {
    public:
        TIterator(const TOffsetList& AList, std::size_t AIndex) : List(&AList), Index(AIndex) {}
        TCellOffset operator*() const { return (*List)[Index]; }
        TIterator& operator++() {
            ++Index;
            return *this;
        }
        friend bool operator==(const TIterator& a, const TIterator& b) {
            return a.Index == b.Index;
        }

    private:
        const TOffsetList* List;
        std::size_t Index;
    };

    static constexpr std::size_t kCapacity = 8;

    // An offset's four-bit code, and back.
    static constexpr uint32_t CodeOf(const TCellOffset& Offset) {
        return static_cast<uint32_t>((Offset.DX + 1) | ((Offset.DY + 1) << 2));
    }
    static constexpr TCellOffset OffsetOf(uint32_t Code) {
        return {static_cast<int32_t>(Code & 3u) - 1, static_cast<int32_t>(Code >> 2) - 1};
    }

    std::size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    static constexpr std::size_t capacity() { return kCapacity; }
    void clear() {
        Count = 0;
        Packed = 0;
    }
    // Appends; a full list keeps its eight offsets and ignores the rest.
    void push_back(const TCellOffset& Value) {
        if (Count == kCapacity)
            return;
        Packed = (Packed & ~(0xFu << (4 * Count))) | (CodeOf(Value) << (4 * Count));
        ++Count;
    }
    TCellOffset operator[](std::size_t i) const { return OffsetOf((Packed >> (4 * i)) & 0xFu); }
    TIterator begin() const { return {*this, 0}; }
    TIterator end() const { return {*this, Count}; }

    // The whole list at once: Codes holds the offsets' codes, four bits each, the first lowest.
    void Assign(uint32_t Codes, uint8_t Size) {
        Packed = Codes;
        Count = Size < kCapacity ? Size : uint8_t{kCapacity};
    }

private:
    uint32_t Packed = 0;
    uint8_t Count = 0;
};

} // namespace ambrevil
