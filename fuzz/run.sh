#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer in
# their own build folder and runs each for a bounded time.
#   fuzz/run.sh [SECONDS_PER_TARGET]   (default 45)
# Environment: CXX (default clang++-14), FUZZ_BUILD (default build-fuzz beside this folder),
# FUZZ_JOBS (parallel fuzzing processes per target, default 1).
# Corpora grow in $FUZZ_BUILD/corpus/<target>; a crash leaves crash-* files there and fails.
set -euo pipefail
seconds=${1:-45}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${FUZZ_BUILD:-$root/build-fuzz}
cxx=${CXX:-clang++-14}
jobs=${FUZZ_JOBS:-1}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" -DAMBREVIL_SANITIZE=ON \
    -DAMBREVIL_BUILD_FUZZ=ON -DAMBREVIL_BUILD_TESTS=OFF -DAMBREVIL_BUILD_BENCH=OFF \
    -DAMBREVIL_BUILD_UI=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target options_fuzz world_fuzz state_fuzz

status=0
for target in options_fuzz world_fuzz state_fuzz; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    # Seeds for the parser: a few real command lines, options separated by newlines.
    if [ "$target" = options_fuzz ] && [ -z "$(ls -A "$corpus")" ]; then
        printf -- '--steps\n10\n--plain\n' >"$corpus/seed-plain"
        printf -- '--width\n4040\n--height\n4040\n--cell-size\n2\n--agents\n1000000\n' \
            >"$corpus/seed-large"
        printf -- '--evaporation\n0.25\n--method\nroulette\n--runs\n3\n--csv\nr{run}.csv\n' \
            >"$corpus/seed-batch"
    fi
    # Seeds for the state loader: small states the runner wrote, with and without pictures,
    # plain and gzip-compressed.
    if [ "$target" = state_fuzz ] && [ -z "$(ls -A "$corpus")" ]; then
        cp "$here/seeds/state/"* "$corpus/"
    fi
    echo "== $target: ${seconds}s"
    parallel=()
    [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
    # Run from the build folder: parallel jobs write their fuzz-N.log files into the current one.
    if ! (cd "$build" && "$build/fuzz/$target" -max_total_time="$seconds" "${parallel[@]}" \
        -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$corpus/" \
        "$corpus"); then
        echo "FAIL: $target found a problem; see $corpus/crash-*" >&2
        status=1
    fi
done
exit $status
