#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: the Release build, then the
# fuzzers for a bounded time, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/tools/install-deps.sh"
export QT_QPA_PLATFORM=offscreen

echo "== Release build and tests"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DAMBREVIL_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

if [ -x "$root/fuzz/run.sh" ]; then
  echo "== Fuzzers (bounded)"
  "$root/fuzz/run.sh" "${AMBREVIL_FUZZ_SECONDS:-30}"
fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DAMBREVIL_SANITIZE=ON \
  -DAMBREVIL_BUILD_BENCH=OFF -DAMBREVIL_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$root/build-sanitize" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs"
