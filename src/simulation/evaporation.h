// SPDX-License-Identifier: MIT
// Evaporation of a run of cells, each taking its painting state as TCell::Draw does: a cell above
// the amount plus the margin loses the amount; one whose chemical moved by 5 or more since its
// last painting takes its new gray level and painted chemical. The cells are independent, so
// several go at once in vector instructions, the widest the processor has (chosen when the
// program starts).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ambrevil {

inline constexpr int32_t kDisplayThreshold = 50;
inline constexpr int32_t kEvaporationMargin = 2;

// A run of more cells than this (a grid's, with its agents) does not fit the nearer caches: there
// the step spares their memory. Evaporation only reads a block of cells it leaves as they are,
// and an agent's visit to the cell it enters is put off while that cell's line is requested.
inline constexpr std::size_t kLargeGridCells = 128 * 1024;

// On a large grid, an agent's visit to the cell it enters is put off by this many agents, its
// cell's line requested meanwhile, and a cell that an agent leaves without marks is not written.
// The cells an agent senses are not requested ahead: on this step's memory that made the largest
// worlds slower.
inline constexpr int32_t kVisitLag = 8;

// Inlined always: GCC takes a function that only requests memory for one without effects, and
// drops the calls to it.
[[gnu::always_inline]] inline void PrefetchForWriting(const void* Address) {
#if defined(__GNUC__)
    __builtin_prefetch(Address, 1);
#else
    (void)Address;
#endif
}

// Evaporates Count cells of the arrays by Amount (0 .. 10). With Repaint, sets Repaint[i] to 1
// for each cell i that takes a new painting, else 0.
void EvaporateRun(int32_t* Chemical, int32_t* Drawn, uint8_t* Gray, std::size_t Count,
                  int32_t Amount, uint8_t* Repaint);
// The same, noting instead: Noted[i] becomes Step for each cell i that takes a new painting and
// keeps its value for the others.
void EvaporateRunNoting(int32_t* Chemical, int32_t* Drawn, uint8_t* Gray, std::size_t Count,
                        int32_t Amount, uint16_t* Noted, uint16_t Step);

} // namespace ambrevil
