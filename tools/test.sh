#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test headless:
#   the Release build and its tests;
#   the web page, built with emscripten and tested in headless Chromium;
#   the portable arithmetic with a 64-bit long double, whose worlds must equal the Release build's;
#   the fuzzers for a bounded time;
#   the tests under AddressSanitizer and UndefinedBehaviorSanitizer;
#   the runner's batches under ThreadSanitizer;
#   the runner and the core's tests built for 64-bit ARM, under emulation;
#   the Debian package, installed, checked and removed again;
#   the Python package installed with pip from a clone, its examples, and removed again;
#   the example Slurm sweep on a one-node cluster set up for it.
# AMBREVIL_FUZZ_SECONDS sets the time per fuzzer (30).
set -euo pipefail
# No test reads the caller's input; a closed or interactive stdin must not change what they see.
exec </dev/null
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/tools/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
started=$SECONDS
stage() { echo "== $1 ($((SECONDS - started)) s so far)"; }

stage "Release build and tests"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DAMBREVIL_BUILD_PYTHON=ON -DAMBREVIL_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure --no-tests=error -j"$jobs"

stage "Web page in headless Chromium"
"$root/tools/web-test.sh" "$root/build"

stage "Portable arithmetic, long double as double"
cmake -S "$root" -B "$root/build-portable" -DCMAKE_BUILD_TYPE=Release \
  -DAMBREVIL_PORTABLE_ARITHMETIC=ON -DCMAKE_CXX_FLAGS=-mlong-double-64 \
  -DAMBREVIL_BUILD_UI=OFF -DAMBREVIL_BUILD_BENCH=OFF -DAMBREVIL_BUILD_PYTHON=OFF -DAMBREVIL_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$root/build-portable" -j"$jobs"
ctest --test-dir "$root/build-portable" --output-on-failure --no-tests=error -j"$jobs"
"$root/tests/cli/compare_runners.sh" "$root/build/src/cli/ambrevil-sim" \
  "$root/build-portable/src/cli/ambrevil-sim"

if [ -x "$root/fuzz/run.sh" ]; then
  stage "Fuzzers (bounded)"
  "$root/fuzz/run.sh" "${AMBREVIL_FUZZ_SECONDS:-30}"
fi

stage "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DAMBREVIL_SANITIZE=ON -DAMBREVIL_BUILD_PYTHON=ON \
  -DAMBREVIL_BUILD_BENCH=OFF -DAMBREVIL_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$root/build-sanitize" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure --no-tests=error -j"$jobs"

stage "ThreadSanitizer: the runner's batches"
"$root/tools/tsan.sh"

stage "64-bit ARM under emulation"
"$root/tools/cross-arm.sh"

stage "Debian package"
"$root/tools/package-test.sh" "$root/build"

stage "Python package: pip install from a clone, stubs, mypy, notebook, Dask sweep"
"$root/tools/python-test.sh" "$root/build"

stage "Slurm: the example sweep as a job array on a one-node cluster"
"$root/tools/slurm-test.sh" "$root/build"

stage "All passed"
