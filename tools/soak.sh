#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Long run without evaporation and with the strongest marks: the busiest cells' chemical must
# stop at the largest 32-bit value instead of overflowing, no cell may go negative, and the
# runner's memory must stay flat. Not part of CI (about a million steps).
#   tools/soak.sh [STEPS] [PATH_TO_AMBREVIL_SIM]
# STEPS defaults to 1000000; the runner defaults to build/src/cli/ambrevil-sim.
set -euo pipefail
steps=${1:-1000000}
root=$(cd "$(dirname "$0")/.." && pwd)
sim=${2:-$root/build/src/cli/ambrevil-sim}
interval=${SOAK_SAMPLE_SECONDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "soak: $steps steps, 202 x 202 cells, 10000 agents, evaporation 0, mark 100"
start=$(date +%s)
"$sim" --width 404 --height 404 --cell-size 2 --agents 10000 --evaporation 0 --mark 100 \
    --steps "$steps" --randomize-seed 1 --quiet --dump "$work/end.json" &
pid=$!
# Resident memory in kB, sampled while the run lasts.
while kill -0 "$pid" 2>/dev/null; do
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$rss" ] && echo "$(($(date +%s) - start)) $rss" >>"$work/rss"
    sleep "$interval"
done
wait "$pid"
seconds=$(($(date +%s) - start))

python3 - "$work/end.json" "$work/rss" "$seconds" <<'PY'
import json, sys
state = json.load(open(sys.argv[1]))
chemical = state["cells"]["chemical"]
bound = 2**31 - 1
samples = [tuple(map(int, line.split())) for line in open(sys.argv[2]) if line.strip()]
rss = [kb for _, kb in samples]
steps = state["step_count"]
print(f"steps {steps} in {sys.argv[3]} s")
print(f"chemical: max {max(chemical)}, min {min(chemical)}, total {sum(chemical)}, "
      f"cells at the bound {sum(c == bound for c in chemical)} of {len(chemical)}")
# Memory: the first sample may fall before the world is built; compare from the second on.
steady = rss[1:] or rss
if steady:
    print(f"resident memory: {len(rss)} samples, first {steady[0]} kB, last {steady[-1]} kB, "
          f"min {min(steady)} kB, max {max(steady)} kB")
ok = min(chemical) >= 0 and max(chemical) <= bound
ok = ok and (not steady or max(steady) - min(steady) <= max(1024, min(steady) // 100))
print("soak: " + ("passed" if ok else "FAILED"))
sys.exit(0 if ok else 1)
PY
