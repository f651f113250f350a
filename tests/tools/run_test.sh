#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks tools/run.sh, the quick start, in a copy of its folder whose installer, cmake and window
# only note that they were called: without a display it builds the runner alone, names it and
# exits 1; with one (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) it builds both and opens the
# window.
#   tests/tools/run_test.sh [path/to/run.sh]
set -euo pipefail
script=$(realpath "${1:-$(dirname "$0")/../../tools/run.sh}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

root=$work/root
mkdir -p "$root/tools" "$root/build/src/ui" "$work/bin"
cp "$script" "$root/tools/run.sh"
printf '#!/bin/sh\necho install-deps >>"%s"\n' "$work/calls" >"$root/tools/install-deps.sh"
printf '#!/bin/sh\necho cmake "$@" >>"%s"\n' "$work/calls" >"$work/bin/cmake"
printf '#!/bin/sh\necho window >>"%s"\n' "$work/calls" >"$root/build/src/ui/ambrevil"
chmod +x "$root/tools/install-deps.sh" "$work/bin/cmake" "$root/build/src/ui/ambrevil"

# Runs the quick start with the display variables given as NAME=VALUE, the others unset; its
# exit code to $work/code, its standard error to $work/err.
quick_start() {
  : >"$work/calls"
  local code=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$work/bin:$PATH" "$@" \
    "$root/tools/run.sh" >/dev/null 2>"$work/err" || code=$?
  echo "$code" >"$work/code"
}

quick_start
[ "$(cat "$work/code")" = 1 ] || fail "without a display: exit $(cat "$work/code"), not 1"
grep -q "no display here" "$work/err" || fail "without a display: not said ($(cat "$work/err"))"
grep -qF "$root/build/src/cli/ambrevil-sim --randomize-seed 1" "$work/err" ||
  fail "without a display: the runner not named with its path"
grep -q -- "--target ambrevil-sim$" "$work/calls" || fail "without a display: the runner not built"
! grep -q "window\|--target ambrevil " "$work/calls" ||
  fail "without a display: the window built or opened: $(cat "$work/calls")"

for display in DISPLAY=:0 WAYLAND_DISPLAY=wayland-0 QT_QPA_PLATFORM=offscreen; do
  quick_start "$display"
  [ "$(cat "$work/code")" = 0 ] || fail "$display: exit $(cat "$work/code"): $(cat "$work/err")"
  grep -q -- "--target ambrevil ambrevil-sim$" "$work/calls" || fail "$display: not both built"
  [ "$(tail -1 "$work/calls")" = window ] || fail "$display: the window not opened last"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "run.sh: 4 cases passed"
