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

// A list of at most N values stored in place: an agent's candidates and shares never allocate.
template <typename T, std::size_t N> class TSmallList {
public:
    std::size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    static constexpr std::size_t capacity() { return N; }
    void clear() { Count = 0; }
    // Appends; a full list keeps its N values and ignores the rest.
    void push_back(const T& Value) {
        if (Count < N)
            Items[Count++] = Value;
    }
    void resize(std::size_t Size) { Count = static_cast<uint8_t>(Size < N ? Size : N); }
    T& operator[](std::size_t i) { return Items[i]; }
    const T& operator[](std::size_t i) const { return Items[i]; }
    const T* begin() const { return Items.data(); }
    const T* end() const { return Items.data() + Count; }

private:
    std::array<T, N> Items{};
    uint8_t Count = 0;
};

} // namespace ambrevil
