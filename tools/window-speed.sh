#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the window on a virtual X display for a fixed time, several times, and reports the steps
# per second it reached (from its step label) and their median.
# Usage: tools/window-speed.sh [build-dir] [seconds] [runs] [cellsize,agents]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-5}"
runs="${3:-5}"
setup="${4:-}"
program="$build/tools/ambrevil-window-tool"
[[ -x "$program" ]] || { echo "no window tool at $program; build first" >&2; exit 1; }
ms=$((seconds * 1000))
rates=()
for ((i = 1; i <= runs; i++)); do
  args=(--report-ms "$ms")
  [[ -n "$setup" ]] && args+=(--setup "$setup")
  line=$(timeout $((seconds + 60)) xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "${args[@]}" \
    2>/dev/null | grep '^steps ')
  steps=$(awk '{print $2}' <<<"$line")
  # The label shows the count before the last step's increment.
  rate=$(awk -v s="$steps" -v ms="$ms" 'BEGIN { printf "%.0f", (s + 1) * 1000 / ms }')
  rates+=("$rate")
  echo "run $i: $((steps + 1)) steps in ${seconds} s = $rate steps/s"
done
median=$(printf '%s\n' "${rates[@]}" | sort -n | awk '{ a[NR] = $1 } END {
  print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
echo "median: $median steps/s (${setup:-defaults})"
