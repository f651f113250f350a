#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer in
# their own build folder (the preset fuzz of CMakePresets.json) and runs each for a bounded time.
#   fuzz/run.sh [SECONDS] [TARGET=SECONDS ...]
# SECONDS is every target's time (default 45); TARGET=SECONDS gives one target its own. Given
# only TARGET=SECONDS, only those targets run: fuzz/run.sh state_fuzz=1800 options_fuzz=60.
# Targets: options_fuzz, world_fuzz, state_fuzz.
# Environment: CXX (default clang++), FUZZ_BUILD (default build-fuzz beside this folder),
# FUZZ_JOBS (parallel fuzzing processes per target, default 1), FUZZ_TIMEOUT (seconds one input
# may take before it counts as a hang, default 10; give more on a busy machine, where a nice'd
# fuzzer can wait that long for a core), FUZZ_TOGETHER=1 (run the targets
# side by side instead of one after another; each one's output then goes to
# $FUZZ_BUILD/<target>.log).
# Corpora grow in $FUZZ_BUILD/corpus/<target>; a crash leaves crash-* files there and fails.
# Seeds and dictionaries are made afresh on each run in $FUZZ_BUILD/seeds/<target> and
# $FUZZ_BUILD/<target>.dict: for the state loader from the states in seeds/state, with fields
# left out and reordered (state_seeds.py); for the option parser from the settings table
# (options_dictionary). The world fuzzer reads its input as numbers, not text: it has neither.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${FUZZ_BUILD:-$root/build-fuzz}
cxx=${CXX:-clang++}
jobs=${FUZZ_JOBS:-1}
timeout=${FUZZ_TIMEOUT:-10}
all=(options_fuzz world_fuzz state_fuzz)

seconds=45
declare -A own=()
for arg in "$@"; do
    if [[ $arg =~ ^[0-9]+$ ]]; then
        seconds=$arg
        bare=1
    elif [[ $arg =~ ^([a-z_]+)=([0-9]+)$ ]] && [[ " ${all[*]} " == *" ${BASH_REMATCH[1]} "* ]]; then
        own[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
    else
        echo "fuzz/run.sh: '$arg' is neither SECONDS nor TARGET=SECONDS (targets: ${all[*]})" >&2
        exit 2
    fi
done
targets=()
for target in "${all[@]}"; do
    if [ -n "${own[$target]:-}" ] || [ -n "${bare:-}" ] || [ ${#own[@]} -eq 0 ]; then
        targets+=("$target")
    fi
done

# The preset adds the C++ library's own checks, which catch what the sanitizers do not see: an
# empty std::optional read, an index past a vector's end.
cmake -S "$root" --preset fuzz -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" options_dictionary

# Makes Target's seeds and dictionary; prints the dictionary's option for libFuzzer, if any.
prepare() {
    local target=$1 seeds=$build/seeds/$1 dict=$build/$1.dict
    rm -rf "$seeds"
    mkdir -p "$seeds"
    case $target in
    options_fuzz)
        # A few real command lines, options separated by newlines.
        printf -- '--steps\n10\n--plain\n' >"$seeds/plain"
        printf -- '--width\n4040\n--height\n4040\n--cell-size\n2\n--agents\n1000000\n' \
            >"$seeds/large"
        printf -- '--evaporation\n0.25\n--method\nroulette\n--runs\n3\n--csv\nr{run}.csv\n' \
            >"$seeds/batch"
        "$build/fuzz/options_dictionary" >"$dict"
        echo "-dict=$dict"
        ;;
    state_fuzz)
        # The states themselves (gzip-compressed too), and each with one field left out or moved.
        cp "$here/seeds/state/"* "$seeds/"
        python3 "$here/state_seeds.py" "$seeds" "$dict"
        echo "-dict=$dict"
        ;;
    esac
}

# Fuzzes Target for its time; fails when it finds a problem.
fuzz() {
    local target=$1 time=${own[$1]:-$seconds} corpus=$build/corpus/$1 dict
    mkdir -p "$corpus"
    dict=$(prepare "$target")
    echo "== $target: ${time}s"
    local parallel=()
    [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
    # Run from the build folder: parallel jobs write their fuzz-N.log files into the current one.
    # New inputs go to the corpus, the first folder; the seeds are read, never written.
    if ! (cd "$build" && "$build/fuzz/$target" -max_total_time="$time" "${parallel[@]}" $dict \
        -print_final_stats=1 -timeout="$timeout" -rss_limit_mb=2048 -artifact_prefix="$corpus/" \
        "$corpus" "$build/seeds/$target") 2>&1 | tee "$build/$target.stats"; then
        echo "FAIL: $target found a problem; see $corpus/crash-*" >&2
        return 1
    fi
    # A fuzzer that ran no input tested nothing (parallel jobs keep their counts in fuzz-N.log).
    local ran
    ran=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$build/$target.stats" | tail -n 1)
    if [ "$jobs" = 1 ] && [ "${ran:-0}" = 0 ]; then
        echo "FAIL: $target ran no input" >&2
        return 1
    fi
}

status=0
if [ "${FUZZ_TOGETHER:-0}" = 1 ]; then
    pids=()
    for target in "${targets[@]}"; do
        fuzz "$target" >"$build/$target.log" 2>&1 &
        pids+=($!)
    done
    for i in "${!pids[@]}"; do
        # A failing target's whole log, for the report of what it found.
        if wait "${pids[$i]}"; then
            grep -E '^== |^stat::number_of_executed_units' "$build/${targets[$i]}.log"
        else
            status=1
            cat "$build/${targets[$i]}.log"
        fi
    done
else
    for target in "${targets[@]}"; do
        fuzz "$target" || status=1
    done
fi
exit $status
