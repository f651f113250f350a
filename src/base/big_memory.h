// SPDX-License-Identifier: MIT
// Memory for a world's largest arrays: the grid's fields, the agents and what they sensed. A
// block of at least kHugePageBytes is mapped from the kernel directly, already zero, aligned to a
// huge page and marked for huge pages: a world of millions of cells and agents then takes a few
// hundred page faults to set up instead of tens of thousands, and its step misses the address
// cache less. Where the kernel keeps huge pages off it gets ordinary ones; where there is no such
// mapping (other systems, the browser), and for smaller blocks, the heap gives zeroed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace ambrevil {

namespace big_memory {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Bytes of zeroed memory, aligned for any value; throws std::bad_alloc when there is none.
void* Allocate(std::size_t Bytes);
// Gives back a block of Allocate(Bytes).
void Release(void* Block, std::size_t Bytes) noexcept;
// The bytes asked for in the blocks mapped directly and not given back: memory that the heap's
// own accounts do not show.
std::size_t MappedBytes() noexcept;

} // namespace big_memory

// Releases an array made by MakeBigArray; knows its size.
struct TBigArrayRelease {
    std::size_t Bytes = 0;
    void operator()(void* Block) const noexcept { big_memory::Release(Block, Bytes); }
};

// An array of Count values, every byte zero.
template <typename T> using TBigArray = std::unique_ptr<T[], TBigArrayRelease>;

// Count values of T, each as its value-initialisation leaves it: T must be a type whose
// value-initialisation is all zero bytes (numbers, flags, aggregates of them).
template <typename T> TBigArray<T> MakeBigArray(std::size_t Count) {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);
    if (Count > SIZE_MAX / sizeof(T))
        throw std::bad_alloc();
    const std::size_t bytes = Count * sizeof(T);
    return TBigArray<T>(static_cast<T*>(big_memory::Allocate(bytes)), TBigArrayRelease{bytes});
}

// The same memory for a std::vector: a vector of millions of agents is first written, by its
// own constructor, on huge pages.
template <typename T> struct TBigAllocator {
    using value_type = T;
    TBigAllocator() = default;
    template <typename U> explicit TBigAllocator(const TBigAllocator<U>&) noexcept {}
    T* allocate(std::size_t Count) {
        if (Count > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(big_memory::Allocate(Count * sizeof(T)));
    }
    void deallocate(T* Block, std::size_t Count) noexcept {
        big_memory::Release(Block, Count * sizeof(T));
    }
    friend bool operator==(const TBigAllocator&, const TBigAllocator&) = default;
};

} // namespace ambrevil
