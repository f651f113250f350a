// SPDX-License-Identifier: MIT
#include "simulation/evaporation.h"

#include "base/wide_vectors.h"
#include "world/cell.h"

#include <algorithm>

// The loop below is written for the compiler to run several cells at once, and it does so at
// -O3. At -O2 (distributions' builds) GCC vectorises only loops that need no code for a remainder,
// so this file asks it to weigh the remainder as -O3 does (CMakeLists.txt).
namespace ambrevil {
namespace {

// What the loop writes of the cells that take a new painting: nothing, a flag per cell, or the
// step's number per cell where it repaints.
enum class ERecord { None, Flags, Step };

template <ERecord Record>
[[gnu::always_inline]] inline void
EvaporateSpan(int32_t* AMBREVIL_RESTRICT Chemical, int32_t* AMBREVIL_RESTRICT Drawn,
              uint8_t* AMBREVIL_RESTRICT Gray, std::size_t Count, int32_t Amount, int32_t Floor,
              uint8_t* AMBREVIL_RESTRICT Repaint, uint16_t* AMBREVIL_RESTRICT Noted,
              uint16_t Step) {
    using cell_rules::Choose;
    using cell_rules::MaskOf;
    // WebAssembly's vectors are 128 bits. Four cells at a time (the compiler's own choice) spend
    // much of each round widening four gray levels and packing them back; sixteen fill a whole
    // vector of them, and the loop runs a seventh to a quarter faster in the browser. The body,
    // and so every cell, is the same either way.
#if defined(__wasm_simd128__)
#pragma clang loop vectorize_width(16) interleave_count(1)
#endif
    for (std::size_t i = 0; i < Count; ++i) {
        const int32_t before = Chemical[i];
        const int32_t after = before - (Amount & MaskOf(before > Floor));
        Chemical[i] = after;
        const int32_t painted = Drawn[i];
        const bool repaint = cell_rules::MovedSincePainted(painted, after);
        const int32_t mask = MaskOf(repaint);
        Drawn[i] = Choose(mask, after, painted);
        Gray[i] = static_cast<uint8_t>(
            Choose(mask, cell_rules::GrayFor(after, kDisplayThreshold), Gray[i]));
        if constexpr (Record == ERecord::Flags)
            Repaint[i] = repaint ? 1 : 0;
        if constexpr (Record == ERecord::Step)
            Noted[i] = static_cast<uint16_t>(Choose(mask, Step, Noted[i]));
    }
}

// Whether evaporating Count cells would change any of them: a cell above the floor loses
// chemical; one at or below it keeps its chemical, and its painting changes only if that chemical
// moved by 5 or more since it was painted.
[[gnu::noinline]] bool AnyChanges(const int32_t* AMBREVIL_RESTRICT Chemical,
                                  const int32_t* AMBREVIL_RESTRICT Drawn, std::size_t Count,
                                  int32_t Floor) {
    uint32_t any = 0;
    for (std::size_t i = 0; i < Count; ++i)
        any |= static_cast<uint32_t>(Chemical[i] > Floor) |
               static_cast<uint32_t>(cell_rules::MovedSincePainted(Drawn[i], Chemical[i]));
    return any != 0;
}

template <ERecord Record>
void EvaporateEach(int32_t* AMBREVIL_RESTRICT Chemical, int32_t* AMBREVIL_RESTRICT Drawn,
                   uint8_t* AMBREVIL_RESTRICT Gray, std::size_t Count, int32_t Amount,
                   uint8_t* AMBREVIL_RESTRICT Repaint, uint16_t* AMBREVIL_RESTRICT Noted,
                   uint16_t Step) {
    // The amount is at most 10 (a rate of at most 1): the floor fits 32 bits, and so does all
    // the arithmetic below.
    const int32_t floor = Amount + kEvaporationMargin;
    // Most of a large grid is bare and stays so: there, a block of cells that evaporation leaves
    // as they are is only read, so that its memory is not written back for nothing. Smaller
    // grids stay in the caches, where the look first costs more than it saves.
    constexpr std::size_t kBlock = 64;
    const bool blocks = Count > kLargeGridCells;
    // One copy of the loop for blocks and the rest alike: it is wide, and the page downloads it.
    for (std::size_t start = 0; start < Count;) {
        const std::size_t size = blocks ? std::min(kBlock, Count - start) : Count;
        if (blocks && size == kBlock &&
            !AnyChanges(Chemical + start, Drawn + start, kBlock, floor)) {
            if constexpr (Record == ERecord::Flags)
                std::fill_n(Repaint + start, kBlock, uint8_t{0});
        } else {
            EvaporateSpan<Record>(Chemical + start, Drawn + start, Gray + start, size, Amount,
                                  floor, Record == ERecord::Flags ? Repaint + start : nullptr,
                                  Record == ERecord::Step ? Noted + start : nullptr, Step);
        }
        start += size;
    }
}

AMBREVIL_WIDEST_VECTORS
void EvaporateWidest(int32_t* Chemical, int32_t* Drawn, uint8_t* Gray, std::size_t Count,
                     int32_t Amount, uint8_t* Repaint, uint16_t* Noted, uint16_t Step) {
    if (Noted != nullptr)
        EvaporateEach<ERecord::Step>(Chemical, Drawn, Gray, Count, Amount, nullptr, Noted, Step);
    else if (Repaint != nullptr)
        EvaporateEach<ERecord::Flags>(Chemical, Drawn, Gray, Count, Amount, Repaint, nullptr, 0);
    else
        EvaporateEach<ERecord::None>(Chemical, Drawn, Gray, Count, Amount, nullptr, nullptr, 0);
}

} // namespace

void EvaporateRun(int32_t* Chemical, int32_t* Drawn, uint8_t* Gray, std::size_t Count,
                  int32_t Amount, uint8_t* Repaint) {
    EvaporateWidest(Chemical, Drawn, Gray, Count, Amount, Repaint, nullptr, 0);
}

void EvaporateRunNoting(int32_t* Chemical, int32_t* Drawn, uint8_t* Gray, std::size_t Count,
                        int32_t Amount, uint16_t* Noted, uint16_t Step) {
    EvaporateWidest(Chemical, Drawn, Gray, Count, Amount, nullptr, Noted, Step);
}

} // namespace ambrevil
