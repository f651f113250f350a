#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds the runner and the core's tests for 64-bit ARM (the preset arm64 of
# CMakePresets.json) and runs them under qemu-aarch64:
# every run of tests/cli/pinned_runs.txt must print the same summary as on x86-64, and the core's
# tests must pass. Installs the cross compiler, the arm64 libraries and the emulator if missing
# (Debian 12, as root or through sudo; run tools/install-deps.sh first for cmake and make).
#   tools/cross-arm.sh
#   AMBREVIL_ARM_CMAKE_ARGS="-DAMBREVIL_PORTABLE_ARITHMETIC=ON" tools/cross-arm.sh
# AMBREVIL_ARM_CMAKE_ARGS: extra CMake arguments, separated by blanks.
# AMBREVIL_ARM_RUN_TIMEOUT / AMBREVIL_ARM_TEST_TIMEOUT: seconds allowed for one pinned run (60)
# and for the core's tests (180); the emulator runs several times slower than the host.
# Exits non-zero if the build fails, a pinned run differs, or a test fails or runs out of time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=tools/lib.sh
source "$root/tools/lib.sh"
build=$root/build-arm64
pinned=$root/tests/cli/pinned_runs.txt
emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
run_timeout=${AMBREVIL_ARM_RUN_TIMEOUT:-60}
test_timeout=${AMBREVIL_ARM_TEST_TIMEOUT:-180}
read -r -a extra_cmake_args <<<"${AMBREVIL_ARM_CMAKE_ARGS:-}"
started=$SECONDS

elapsed() { echo "$((SECONDS - started)) s"; }

echo "== Cross compiler, arm64 libraries and emulator"
packages=(g++-aarch64-linux-gnu libpng-dev:arm64 libgtest-dev:arm64 qemu-user)
if ! grep -qx arm64 <<<"$(dpkg --print-foreign-architectures)"; then
  echo "Adding the arm64 architecture to dpkg"
  as_root dpkg --add-architecture arm64
  apt_get update
  # Without arm64 package lists apt would only say that the packages cannot be located.
  if ! grep -q 'Candidate: [0-9]' <<<"$(apt-cache policy libpng-dev:arm64)"; then
    echo "The package mirror offers no arm64 packages (no candidate for libpng-dev:arm64 after" \
      "apt-get update); check /etc/apt/sources.list.d for an 'Architectures:' limit." >&2
    exit 1
  fi
fi
need_packages "${packages[@]}"

echo "== Build for arm64 in build-arm64 ($(elapsed))"
# A fresh cache each time, so that options given in an earlier run do not linger unseen; the
# objects stay and are rebuilt only where the flags change.
cmake --preset arm64 --fresh "${extra_cmake_args[@]}" >/dev/null
cmake --build --preset arm64 -j"$(nproc)"
sim=$build/src/cli/ambrevil-sim
core_tests=$build/tests/core/core_tests
# A build folder left configured for the host would otherwise fail later, and less plainly.
for program in "$sim" "$core_tests"; do
  if ! grep -q 'Machine: *AArch64' <<<"$(readelf -h "$program")"; then
    echo "$program is not a 64-bit ARM program" >&2
    exit 1
  fi
done

# qemu-user 7.2 on newer kernels hangs when a dynamically linked program starts a thread; the
# preset links these programs statically, and this makes sure that the threads run.
thread_counts=(1 3)
if ! timeout -s KILL 30 "${emulator[@]}" "$sim" --threads 2 --steps 1 --randomize-seed 1 \
  </dev/null >/dev/null 2>&1; then
  echo "${emulator[*]} starts no thread of $sim (is it linked statically?): the step on several" \
    "threads cannot be compared on arm64" >&2
  exit 1
fi

echo "== Pinned runs under ${emulator[*]} ($(elapsed))"
matched=0
differing=0
line_number=0
output=$(mktemp)
errors=$(mktemp)
test_log=$(mktemp)
trap 'rm -f "$output" "$errors" "$test_log"' EXIT
while IFS= read -r line <&3; do
  line_number=$((line_number + 1))
  [[ -z "$line" || "$line" == \#* ]] && continue
  if [[ "$line" != *$'\t'* ]]; then
    echo "MALFORMED: line $line_number of $pinned has no tab between arguments and summary"
    differing=$((differing + 1))
    continue
  fi
  arguments=${line%%$'\t'*}
  want=${line#*$'\t'}
  read -r -a argv <<<"$arguments"
  # On one thread and on several: the same world.
  for threads in "${thread_counts[@]}"; do
    run_started=$SECONDS
    status=0
    timeout "$run_timeout" "${emulator[@]}" "$sim" "${argv[@]}" --threads "$threads" </dev/null \
      >"$output" 2>"$errors" || status=$?
    got=$(cat "$output")
    if [ "$status" = 0 ] && [ "$got" = "$want" ]; then
      matched=$((matched + 1))
      echo "match     ($((SECONDS - run_started)) s) $arguments --threads $threads"
    else
      differing=$((differing + 1))
      echo "MISMATCH  ($((SECONDS - run_started)) s) $arguments --threads $threads"
      [ "$status" = 0 ] || echo "    exit status $status$([ "$status" = 124 ] && echo ", out of time")"
      echo "    expected: $want"
      echo "    got:      $got"
      [ -s "$errors" ] && sed 's/^/    stderr:   /' "$errors"
    fi
  done
done 3<"$pinned"
echo "pinned runs: $matched match, $differing differ"

echo "== Core tests under ${emulator[*]} ($(elapsed))"
tests_status=0
timeout "$test_timeout" "${emulator[@]}" "$core_tests" --gtest_brief=1 </dev/null |
  tee "$test_log" || tests_status=$?
if [ "$tests_status" = 0 ] && ! "$root/tools/gtest-ran.sh" "$test_log" "the core tests"; then
  tests_status=1
elif [ "$tests_status" = 124 ]; then
  echo "core tests: out of time after $test_timeout s"
elif [ "$tests_status" != 0 ]; then
  echo "core tests: failed (exit status $tests_status)"
else
  echo "core tests: passed"
fi

echo "== Done in $(elapsed)"
[ "$differing" = 0 ] && [ "$matched" -gt 0 ] && [ "$tests_status" = 0 ]
