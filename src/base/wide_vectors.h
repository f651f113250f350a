// SPDX-License-Identifier: MIT
// For the few loops over whole rows of cells or pixels that the compiler runs several values at
// once: on x86-64 such a function is also built for AVX2, twice as wide as the SSE2 every such
// processor has, and the first call takes the copy the processor runs (target_clones, GCC's), with
// what it calls inlined into each copy. ThreadSanitizer instruments the function that chooses the
// copy, which the loader calls before the sanitizer's run time is set up: its builds keep one copy.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) &&       \
    !defined(__SANITIZE_THREAD__)
#define AMBREVIL_WIDEST_VECTORS __attribute__((target_clones("avx2", "default"), flatten))
#else
#define AMBREVIL_WIDEST_VECTORS
#endif

// Arrays that do not overlap: the compiler then need not check that they do not.
#if defined(__GNUC__)
#define AMBREVIL_RESTRICT __restrict__
#else
#define AMBREVIL_RESTRICT
#endif
