#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The speed table of docs/performance.md: the steps per second of each world of step_bench and
# large_world_bench (medians of ROUNDS repetitions), with the machine they ran on, as Markdown.
#   bench/table.sh [BUILD] [ROUNDS]          (build and 5 by default; a Release build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-5}
for program in step_bench large_world_bench; do
  [ -x "$build/bench/$program" ] || {
    echo "table.sh: no $build/bench/$program (a Release build with the benchmarks)" >&2
    exit 2
  }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
options=(--benchmark_repetitions="$rounds" --benchmark_report_aggregates_only=true
  --benchmark_format=json)
"$build/bench/step_bench" "${options[@]}" >"$work/step.json"
"$build/bench/large_world_bench" --benchmark_filter=LargeWorld "${options[@]}" >"$work/large.json"
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
echo "$(nproc) cores of ${cpu:-an unknown processor}, $(uname -m), Release build," \
  "medians of $rounds repetitions:"
echo
python3 - "$work/step.json" "$work/large.json" <<'EOF'
import json
import re
import sys

def world(name):
    if name.startswith("LargeWorld"):
        return "2020 x 2020 cells, 1,000,000 agents, setup mode", "discarded"
    fields = dict(re.findall(r"(\w+):(\d+)", name))
    cells = {"6": "67 x 67", "2": "202 x 202"}[fields["cell"]]
    mode = "setup mode (hill climbing)" if fields["setup"] == "1" else "plain (roulette wheel)"
    drawing = "raster layers" if fields["paint"] == "1" else "discarded"
    return f"{cells} cells, {fields['agents']} agents, {mode}", drawing

print("| World | Drawing | Steps per second |")
print("|---|---|---:|")
for path in sys.argv[1:]:
    for run in json.load(open(path))["benchmarks"]:
        if run.get("aggregate_name") == "median":
            described, drawing = world(run["run_name"])
            print(f"| {described} | {drawing} | {run['steps_per_s']:,.0f} |")
EOF
