// SPDX-License-Identifier: MIT
#include "base/big_memory.h"

#include <atomic>
#include <cstdlib>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#define AMBREVIL_MAPS_HUGE_PAGES 1
#else
#define AMBREVIL_MAPS_HUGE_PAGES 0
#endif

namespace ambrevil::big_memory {

namespace {

// Worlds are built and released on several threads at once.
std::atomic<std::size_t> Mapped{0};

} // namespace

std::size_t MappedBytes() noexcept {
    return Mapped.load(std::memory_order_relaxed);
}

#if AMBREVIL_MAPS_HUGE_PAGES
namespace {

// A whole number of huge pages, so that the block's end shares its page with nothing else.
std::size_t MappedSize(std::size_t Bytes) {
    return (Bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

} // namespace
#endif

void* Allocate(std::size_t Bytes) {
#if AMBREVIL_MAPS_HUGE_PAGES
    if (Bytes >= kHugePageBytes && Bytes <= SIZE_MAX - 2 * kHugePageBytes) {
        // Mapped with a huge page to spare, then trimmed to a huge page's boundary either side:
        // the kernel backs only aligned huge pages with huge pages.
        const std::size_t size = MappedSize(Bytes);
        void* const map = mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(map);
        const std::uintptr_t aligned =
            (start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        if (aligned != start)
            munmap(map, aligned - start);
        if (const std::size_t tail = start + kHugePageBytes - aligned; tail != 0)
            munmap(reinterpret_cast<void*>(aligned + size), tail);
        // Only advice: a kernel without huge pages, or with them switched off, refuses it and
        // the block stays ordinary memory.
        madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
        Mapped.fetch_add(Bytes, std::memory_order_relaxed);
        return reinterpret_cast<void*>(aligned);
    }
#endif
    void* const block = std::calloc(Bytes == 0 ? 1 : Bytes, 1);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void Release(void* Block, [[maybe_unused]] std::size_t Bytes) noexcept {
    if (Block == nullptr)
        return;
#if AMBREVIL_MAPS_HUGE_PAGES
    if (Bytes >= kHugePageBytes && Bytes <= SIZE_MAX - 2 * kHugePageBytes) {
        munmap(Block, MappedSize(Bytes));
        Mapped.fetch_sub(Bytes, std::memory_order_relaxed);
        return;
    }
#endif
    std::free(Block);
}

} // namespace ambrevil::big_memory
