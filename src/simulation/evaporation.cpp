// SPDX-License-Identifier: MIT
#include "simulation/evaporation.h"

#include "world/cell.h"

#include <cstring>

// Vectors of the compilers' extension (GCC, Clang, Emscripten); elsewhere the cells go one by one.
#if defined(__GNUC__)
#define AMBREVIL_EVAPORATES_LANES 1
#else
#define AMBREVIL_EVAPORATES_LANES 0
#endif

// On x86-64 the lanes are built twice, for AVX2 and for the SSE2 every such processor has, and
// the first call takes the one the processor runs; GCC builds the copies (target_clones). Every
// rule is inlined into each copy (flatten), so no vector passes between functions built for
// different instruction sets (whose ways of passing wide vectors differ).
#if AMBREVIL_EVAPORATES_LANES && defined(__x86_64__) && defined(__linux__) && !defined(__clang__)
#define AMBREVIL_WIDEST_LANES __attribute__((target_clones("avx2", "default"), flatten))
#else
#define AMBREVIL_WIDEST_LANES __attribute__((flatten))
#endif

namespace ambrevil {
namespace {

// One cell, or a lane of cells: evaporates, and repaints where the chemical moved by 5 or more,
// setting Repaint to the mask of those that do. (Vectors pass by reference only: a wide vector
// by value would be passed differently by the two builds of the lanes.)
template <typename T>
void Evaporate(T& Chemical, T& Drawn, T& Gray, T& Repaint, int32_t Amount, int32_t Floor) {
    using namespace cell_rules;
    const T after = Chemical - (Amount & MaskOf(Chemical > Floor));
    const T repaint = RepaintMask(Drawn, after);
    Chemical = after;
    Drawn = Choose(repaint, after, Drawn);
    Gray = Choose(repaint, GrayLevelFor(after, kDisplayThreshold), Gray);
    Repaint = repaint;
}

// Cells From .. Count - 1, one by one.
template <bool Flags>
void EvaporateEach(int32_t* Chemical, int32_t* Drawn, uint8_t* Gray, std::size_t From,
                   std::size_t Count, int32_t Amount, uint8_t* Repaint) {
    const int32_t floor = Amount + kEvaporationMargin;
    for (std::size_t i = From; i < Count; ++i) {
        int32_t gray = Gray[i];
        int32_t repaint = 0;
        Evaporate(Chemical[i], Drawn[i], gray, repaint, Amount, floor);
        Gray[i] = static_cast<uint8_t>(gray);
        if constexpr (Flags)
            Repaint[i] = static_cast<uint8_t>(repaint & 1);
    }
}

#if AMBREVIL_EVAPORATES_LANES

constexpr std::size_t kLanes = 8;
typedef int32_t TLanes __attribute__((vector_size(4 * kLanes)));
typedef uint8_t TByteLanes __attribute__((vector_size(kLanes)));

// The cells eight at a time, then the rest one by one.
template <bool Flags>
void EvaporateLanes(int32_t* Chemical, int32_t* Drawn, uint8_t* Gray, std::size_t Count,
                    int32_t Amount, uint8_t* Repaint) {
    const int32_t floor = Amount + kEvaporationMargin;
    std::size_t i = 0;
    for (; i + kLanes <= Count; i += kLanes) {
        TLanes chemical;
        TLanes drawn;
        TByteLanes grayBytes;
        std::memcpy(&chemical, Chemical + i, sizeof chemical);
        std::memcpy(&drawn, Drawn + i, sizeof drawn);
        std::memcpy(&grayBytes, Gray + i, sizeof grayBytes);
        TLanes gray = __builtin_convertvector(grayBytes, TLanes);
        TLanes repaint;
        Evaporate(chemical, drawn, gray, repaint, Amount, floor);
        grayBytes = __builtin_convertvector(gray, TByteLanes);
        std::memcpy(Chemical + i, &chemical, sizeof chemical);
        std::memcpy(Drawn + i, &drawn, sizeof drawn);
        std::memcpy(Gray + i, &grayBytes, sizeof grayBytes);
        if constexpr (Flags) {
            const TByteLanes flags = __builtin_convertvector(repaint & 1, TByteLanes);
            std::memcpy(Repaint + i, &flags, sizeof flags);
        }
    }
    EvaporateEach<Flags>(Chemical, Drawn, Gray, i, Count, Amount, Repaint);
}

AMBREVIL_WIDEST_LANES
void EvaporateWidest(int32_t* Chemical, int32_t* Drawn, uint8_t* Gray, std::size_t Count,
                     int32_t Amount, uint8_t* Repaint) {
    if (Repaint != nullptr)
        EvaporateLanes<true>(Chemical, Drawn, Gray, Count, Amount, Repaint);
    else
        EvaporateLanes<false>(Chemical, Drawn, Gray, Count, Amount, nullptr);
}

#else

void EvaporateWidest(int32_t* Chemical, int32_t* Drawn, uint8_t* Gray, std::size_t Count,
                     int32_t Amount, uint8_t* Repaint) {
    if (Repaint != nullptr)
        EvaporateEach<true>(Chemical, Drawn, Gray, 0, Count, Amount, Repaint);
    else
        EvaporateEach<false>(Chemical, Drawn, Gray, 0, Count, Amount, nullptr);
}

#endif

} // namespace

void EvaporateRun(int32_t* Chemical, int32_t* Drawn, uint8_t* Gray, std::size_t Count,
                  int32_t Amount, uint8_t* Repaint) {
    EvaporateWidest(Chemical, Drawn, Gray, Count, Amount, Repaint);
}

} // namespace ambrevil
