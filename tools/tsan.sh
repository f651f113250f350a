#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the runner's threads with ThreadSanitizer: builds the runner and the application layer's
# and the core's tests in build-tsan (the preset tsan of CMakePresets.json), then runs the batch
# tests (failing if the filter matches none), the step on several threads against the step on
# one, a world stepped on 4 threads, one real batch (4 worlds on 2 threads, with the progress
# bar's thread on a terminal that script gives it) and a batch stopped by Ctrl-C. Any report
# fails the script. Needs the packages of tools/install-deps.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=tools/lib.sh
source "$root/tools/lib.sh"
require_command script "Debian: bsdutils" # the terminal of the batch below
build=$root/build-tsan
# The preset lists the tests when they run, not when they are built: a ThreadSanitizer program
# may not start at all until it is launched as below, which the build's listing cannot do.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$(nproc)"

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
sim=$build/src/cli/ambrevil-sim
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Kernels with more address randomization than this compiler's ThreadSanitizer knows refuse to
# start it; it runs with randomization off.
launch=()
if ! "$sim" --version >/dev/null 2>"$out/probe"; then
  if grep -q 'unexpected memory mapping' "$out/probe"; then
    launch=(setarch "$(uname -m)" -R)
  else
    cat "$out/probe" >&2
    exit 1
  fi
fi

echo "== batch tests"
"${launch[@]}" "$build/tests/app/app_tests" --gtest_filter='RunFiles.*Batch*:RunFiles.AStoppedRun*:SweepJob.*' |
  tee "$out/batch-tests.log"
"$root/tools/gtest-ran.sh" "$out/batch-tests.log" "the batch tests"

echo "== the step on several threads against the step on one"
# The largest worlds are left to the other builds: here they would take minutes.
"${launch[@]}" "$build/tests/core/core_tests" --gtest_filter='ParallelStep*:-*2020*' |
  tee "$out/parallel-tests.log"
"$root/tools/gtest-ran.sh" "$out/parallel-tests.log" "the parallel step's tests"

echo "== a world on 4 threads, its agents' series and checkpoints read between the steps"
"${launch[@]}" "$sim" --threads 4 --plain --cell-size 2 --agents 20000 --steps 300 \
  --randomize-seed 1 --csv "$out/t.csv" --dump "$out/t.json" --checkpoint-every 100 \
  --png "$out/t-{step}.png" --png-every 150 >"$out/threads.log"

echo "== a batch of 4 runs on 2 threads"
batch=(--runs 4 --jobs 2 --randomize-seed 1 --steps 400 --csv "$out/c-{run}.csv"
  --png "$out/w-{run}.png" --summary "$out/s.csv")
# On a terminal, so that the progress bar's thread reads the counters while the runs write them:
# without one there is no such thread, and the check would be of less than it says.
script -qec "$(printf '%q ' "${launch[@]}" "$sim" "${batch[@]}")" /dev/null >"$out/batch.log" ||
  { cat "$out/batch.log"; exit 1; }
[ "$(wc -l <"$out/s.csv")" = 5 ] || { echo "tsan: the batch wrote no summary" >&2; exit 1; }

echo "== a batch stopped by Ctrl-C"
"${launch[@]}" "$sim" --runs 4 --jobs 2 --randomize-seed 1 --steps 100000000 \
  --csv "$out/stop-{run}.csv" &
pid=$!
sleep 3
kill -INT "$pid"
code=0
wait "$pid" || code=$?
if [ "$code" != 130 ]; then
  echo "tsan: the stopped batch exited $code, not 130" >&2
  exit 1
fi
echo "tsan: no reports"
