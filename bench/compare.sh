#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds a benchmark program of an earlier commit beside the current tree's and runs the two in
# turn, benchmark by benchmark and round by round, the order swapped every round, so that both see
# the same machine even as its speed drifts; prints each benchmark's median steps per second for
# both and the median of the paired ratios (new / old).
# Usage: bench/compare.sh OLD_COMMIT [ROUNDS] [FILTER] [PROGRAM]
#   ROUNDS   rounds of old-then-new runs (default 5)
#   FILTER   a --benchmark_filter regular expression (default: all)
#   PROGRAM  step_bench (default) or large_world_bench
# With BENCH_CPU set (a CPU number), every run is held to that CPU (taskset): on a virtual
# machine whose CPUs run at different speeds, old and new then meet the same one.
# Builds in build-compare/ beside this folder with the preset release (without the window, the
# tests and the Python module); the old commit is exported there, not checked out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
old=${1:?usage: bench/compare.sh OLD_COMMIT [ROUNDS] [FILTER] [PROGRAM]}
rounds=${2:-5}
filter=${3:-.}
program=${4:-step_bench}
work=$root/build-compare
sha=$(git -C "$root" rev-parse --short "$old^{commit}")
jobs=$(nproc)

build() { # source folder, build folder
    # Warnings are not errors here: an older tree may not build without one under a newer compiler.
    cmake -S "$1" --preset release -B "$2" -DAMBREVIL_BUILD_TESTS=OFF -DAMBREVIL_BUILD_UI=OFF \
        -DAMBREVIL_BUILD_PYTHON=OFF -DAMBREVIL_WARNINGS_AS_ERRORS=OFF >/dev/null
    cmake --build "$2" -j"$jobs" --target "$program" >/dev/null
}

mkdir -p "$work"
if [ ! -d "$work/src-$sha" ]; then
    mkdir "$work/src-$sha.part"
    git -C "$root" archive "$sha" | tar -x -C "$work/src-$sha.part"
    mv "$work/src-$sha.part" "$work/src-$sha"
fi
# Both trees build with this tree's presets, so that old and new differ in their code alone.
cp "$root/CMakePresets.json" "$work/src-$sha/"
echo "building $program at $sha and at the current tree" >&2
build "$work/src-$sha" "$work/build-$sha"
build "$root" "$work/build-new"

pin=()
if [ -n "${BENCH_CPU:-}" ]; then
    pin=(taskset -c "$BENCH_CPU")
fi

results=$work/results-$sha
rm -rf "$results"
mkdir -p "$results"
mapfile -t names < <("$work/build-new/bench/$program" --benchmark_list_tests \
    --benchmark_filter="$filter")
for ((r = 1; r <= rounds; r++)); do
    order=(old new)
    ((r % 2 == 0)) && order=(new old)
    for i in "${!names[@]}"; do
        # The name as a regular expression matching only itself ('/' and ':' need no escape).
        exact="^$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"${names[$i]}")\$"
        for side in "${order[@]}"; do
            if [ "$side" = old ]; then dir=$work/build-$sha; else dir=$work/build-new; fi
            "${pin[@]}" "$dir/bench/$program" --benchmark_filter="$exact" --benchmark_format=json \
                --benchmark_min_time=0.3 >"$results/$side-$r-$i.json" 2>/dev/null
        done
    done
    echo "round $r of $rounds done" >&2
done

python3 - "$results" "$sha" <<'PYTHON'
import json, pathlib, statistics, sys
folder, sha = pathlib.Path(sys.argv[1]), sys.argv[2]
runs = {}  # (name, round) -> {side: rate}
order = []
for path in sorted(folder.glob("*.json")):
    side, rnd, _ = path.stem.split("-")
    for b in json.loads(path.read_text())["benchmarks"]:
        name = b["name"]
        if name not in order:
            order.append(name)
        rate = b.get("steps_per_s") or 1e9 / b["real_time"]
        runs.setdefault((name, rnd), {})[side] = rate
print(f"{'benchmark':<58} {sha + ' steps/s':>14} {'new steps/s':>14} {'new/old':>8}")
for name in order:
    pairs = [v for (n, _), v in runs.items() if n == name and len(v) == 2]
    if not pairs:
        continue
    old = statistics.median(p["old"] for p in pairs)
    new = statistics.median(p["new"] for p in pairs)
    ratio = statistics.median(p["new"] / p["old"] for p in pairs)
    print(f"{name:<58} {old:>14,.1f} {new:>14,.1f} {ratio:>8.2f}")
PYTHON
