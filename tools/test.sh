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
# Each build is a preset of CMakePresets.json with a folder of its own (build, build-portable,
# build-sanitize, build-tsan, build-fuzz, build-web/cmake, build-arm64); `cmake --workflow
# --preset NAME` configures, builds and tests release, portable or sanitize as this script does.
# AMBREVIL_FUZZ_SECONDS sets the time per fuzzer (30); the fuzzers run side by side.
set -euo pipefail
# No test reads the caller's input; a closed or interactive stdin must not change what they see.
exec </dev/null
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The workflows of CMakePresets.json (configure, build, test) build and test on every core.
CMAKE_BUILD_PARALLEL_LEVEL=$(nproc)
CTEST_PARALLEL_LEVEL=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL
"$root/tools/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
started=$SECONDS
stage() { echo "== $1 ($((SECONDS - started)) s so far)"; }

stage "Release build and tests"
cmake --workflow --preset release

stage "Web page in headless Chromium"
"$root/tools/web-test.sh" "$root/build"

stage "Portable arithmetic, long double as double"
cmake --workflow --preset portable
"$root/tests/cli/compare_runners.sh" "$root/build/src/cli/ambrevil-sim" \
  "$root/build-portable/src/cli/ambrevil-sim"

stage "Fuzzers (bounded)"
FUZZ_TOGETHER=1 "$root/fuzz/run.sh" "${AMBREVIL_FUZZ_SECONDS:-30}"

stage "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake --workflow --preset sanitize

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
