#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A parameter sweep on one machine with GNU parallel: every evaporation rate x mark strength,
# each with several randomize seeds, one ambrevil-sim process per job (each world runs on one
# thread, so parallel keeps every core busy). Writes OUT/e<rate>-m<mark>-s<seed>.csv per job and
# OUT/results.csv with one row per job.
#
#   examples/sweep-parallel.sh [OUT]          (Debian: apt-get install parallel)
#   STEPS=5000 SEEDS=10 JOBS=8 AMBREVIL_SIM=/path/to/ambrevil-sim examples/sweep-parallel.sh out
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sim=${AMBREVIL_SIM:-$root/build/src/cli/ambrevil-sim}
out=${1:-sweep-out}
steps=${STEPS:-2000}
seeds=${SEEDS:-4}
rates=${RATES:-"0.2 0.5 0.8"}
marks=${MARKS:-"25 50 100"}
mkdir -p "$out"

# One job: its parameters become options; its seed makes it repeatable on its own.
job() { # sim steps out rate mark seed
    local sim=$1 steps=$2 out=$3 rate=$4 mark=$5 seed=$6
    local name="$out/e$rate-m$mark-s$seed"
    "$sim" --quiet --steps "$steps" --evaporation "$rate" --mark "$mark" \
        --randomize-seed "$seed" --csv "$name.csv" --summary "$name.summary" >/dev/null
}
export -f job

# shellcheck disable=SC2086 # the lists are meant to split into words
parallel --jobs "${JOBS:-100%}" --halt now,fail=1 --joblog "$out/jobs.log" \
    job "$sim" "$steps" "$out" {1} {2} {3} ::: $rates ::: $marks ::: $(seq 1 "$seeds")

# One row per job: the parameters, then the runner's summary row.
{
    first=$(ls "$out"/*.summary | head -n 1)
    echo "evaporation,mark,$(head -n 1 "$first")"
    for f in "$out"/*.summary; do
        params=$(basename "$f" .summary | sed 's/^e\(.*\)-m\(.*\)-s.*$/\1,\2/')
        echo "$params,$(tail -n 1 "$f")"
    done | sort -t, -k1,1n -k2,2n -k5,5n
} >"$out/results.csv.tmp"
mv "$out/results.csv.tmp" "$out/results.csv"
rm "$out"/*.summary
echo "$(($(wc -l <"$out/results.csv") - 1)) runs in $out/results.csv"
