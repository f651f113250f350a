// SPDX-License-Identifier: MIT
#include "simulation/evaporation.h"

#include "base/wide_vectors.h"
#include "world/cell.h"

// The loop below is written for the compiler to run several cells at once, and it does so at
// -O3. At -O2 (distributions' builds) GCC vectorises only loops that need no code for a remainder,
// so this file asks it to weigh the remainder as -O3 does (CMakeLists.txt).
namespace ambrevil {
namespace {

// What the loop writes of the cells that take a new painting: nothing, a flag per cell, or the
// step's number per cell where it repaints.
enum class ERecord { None, Flags, Step };

template <ERecord Record>
void EvaporateEach(int32_t* AMBREVIL_RESTRICT Chemical, int32_t* AMBREVIL_RESTRICT Drawn,
                   uint8_t* AMBREVIL_RESTRICT Gray, std::size_t Count, int32_t Amount,
                   uint8_t* AMBREVIL_RESTRICT Repaint, uint16_t* AMBREVIL_RESTRICT Noted,
                   uint16_t Step) {
    using cell_rules::Choose;
    using cell_rules::MaskOf;
    // The amount is at most 10 (a rate of at most 1): the floor fits 32 bits, and so does all
    // the arithmetic below.
    const int32_t floor = Amount + kEvaporationMargin;
    // WebAssembly's vectors are 128 bits. Four cells at a time (the compiler's own choice) spend
    // much of each round widening four gray levels and packing them back; sixteen fill a whole
    // vector of them, and the loop runs a seventh to a quarter faster in the browser. The body,
    // and so every cell, is the same either way.
#if defined(__wasm_simd128__)
#pragma clang loop vectorize_width(16) interleave_count(1)
#endif
    for (std::size_t i = 0; i < Count; ++i) {
        const int32_t before = Chemical[i];
        const int32_t after = before - (Amount & MaskOf(before > floor));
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
