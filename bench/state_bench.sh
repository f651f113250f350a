#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times saving and resuming a state on the largest world the runner builds, as whole processes:
# a run of 5 steps without a state file, the same run with --dump, and a resume of that state
# for 5 more steps, plain and gzip-compressed. Each command runs ROUNDS times, in turn, and the
# medians of wall time and peak resident size (GNU time's "Maximum resident set size") are
# printed with their ratio to the run without a state file.
#   bench/state_bench.sh RUNNER [ROUNDS] [FOLDER] [-- WORLD OPTIONS...]
# RUNNER is an ambrevil-sim; ROUNDS defaults to 3; the states are written in FOLDER (default: a
# temporary folder, removed at the end), which should be on the disk a real run would use. The
# world defaults to 2020 x 2020 cells with 1,000,000 agents (about 250 MB; keep one such
# measurement running at a time). Needs GNU time (Debian: apt-get install time).
set -euo pipefail
runner=$1
rounds=${2:-3}
folder=${3:-}
shift $(($# < 3 ? $# : 3))
world=(--width 4040 --height 4040 --cell-size 2 --agents 1000000 --randomize-seed 1)
if [ "${1:-}" = -- ]; then
    shift
    world=("$@")
fi
[ -x /usr/bin/time ] || {
    echo "needs GNU time: apt-get install time" >&2
    exit 2
}
if [ -z "$folder" ]; then
    folder=$(mktemp -d)
    trap 'rm -rf "$folder"' EXIT
fi
mkdir -p "$folder"

# name|command: each in turn, round by round, so that drift of the machine's speed spreads over
# every command alike. A resume reads the state its own round's dump wrote.
commands=(
    "run|${world[*]} --steps 5"
    "dump|${world[*]} --steps 5 --dump $folder/state.json"
    "resume|--resume $folder/state.json --steps 5"
    "dump .gz|${world[*]} --steps 5 --dump $folder/state.json.gz"
    "resume .gz|--resume $folder/state.json.gz --steps 5"
)
declare -A walls rss
for ((round = 1; round <= rounds; ++round)); do
    for entry in "${commands[@]}"; do
        name=${entry%%|*}
        # shellcheck disable=SC2086 # the options are meant to split
        /usr/bin/time -f '%e %M' -o "$folder/time" "$runner" ${entry#*|} --quiet >/dev/null
        read -r wall kb <"$folder/time"
        walls[$name]+="$wall "
        rss[$name]+="$kb "
    done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
base_wall=$(median <<<"${walls[run]}")
base_rss=$(median <<<"${rss[run]}")
size=$(stat -c %s "$folder/state.json")
gz_size=$(stat -c %s "$folder/state.json.gz")
echo "world: ${world[*]}; $rounds rounds; state $((size / 1000000)) MB, .gz $((gz_size / 1000000)) MB"
printf '%-11s %10s %8s %12s %8s\n' command "wall (s)" ratio "max RSS (MB)" ratio
for entry in "${commands[@]}"; do
    name=${entry%%|*}
    wall=$(median <<<"${walls[$name]}")
    kb=$(median <<<"${rss[$name]}")
    awk -v n="$name" -v w="$wall" -v k="$kb" -v bw="$base_wall" -v bk="$base_rss" \
        'BEGIN { printf "%-11s %10.2f %8.2f %12.0f %8.2f\n", n, w, w / bw, k / 1024, k / bk }'
done
