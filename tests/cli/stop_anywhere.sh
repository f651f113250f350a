#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A sweep stopped anywhere ends as if it never was: the same command (always with --continue, as
# a requeued cluster job runs it) is stopped by SIGTERM or SIGKILL one to three times, while it
# runs and while it goes on, at points spread over the record's growth; then run to its end. Its
# summary, series, long table, states and frames must be the uninterrupted sweep's, byte for
# byte, with no record, temporary or hidden part left.
#   tests/cli/stop_anywhere.sh SIM
set -Eeuo pipefail
trap 'last=$?; [ "$BASH_SUBSHELL" != 0 ] || echo "stopped at line $LINENO (exit $last): $BASH_COMMAND" >&2' ERR
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

check() { # name, condition result
    if [ "$2" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $1"; fi
}

# 3 worlds on 2 threads, each with a checkpoint every 1000 of its 20000 steps: the record grows by
# about 60 lines, a few milliseconds apart.
sweep() { # folder: the command, in the array command
    command=("$sim" --quiet --steps 20000 --agents 100 --width 200 --height 200 --mark 10,30,50
        --randomize-seed 5 --jobs 2 --checkpoint-every 1000 --csv-every 100
        --csv "$1/c-{world}.csv" --dump "$1/s-{world}.json" --series "$1/all.csv"
        --png-every 3000 --png "$1/f-{world}-{step}.png" --summary "$1/s.csv" --continue)
}

lines() { # the record's whole lines so far
    if [ -e "$1" ]; then wc -l <"$1"; else echo 0; fi
}

mkdir "$work/whole"
sweep "$work/whole"
"${command[@]}" >/dev/null
check "the uninterrupted sweep leaves no record" "$([ ! -e "$work/whole/s.csv.progress" ]; echo $?)"

# Stop k of a scenario comes once the record has grown by this many lines since the run began:
# spread from the first worlds' checkpoints to the last world's.
growth=(3 17 9 31 5 24 12 40 2 20 7 35)
scenario=0
for signal in TERM KILL; do
    for stops in 1 2 3; do
        folder=$work/$signal-$stops
        mkdir "$folder"
        sweep "$folder"
        landed=0
        for ((k = 0; k < stops; k++)); do
            want=${growth[$(((scenario * 3 + k) % ${#growth[@]}))]}
            before=$(lines "$folder/s.csv.progress")
            "${command[@]}" >/dev/null 2>&1 &
            pid=$!
            for _ in $(seq 2000); do
                [ "$(lines "$folder/s.csv.progress")" -ge $((before + want)) ] && break
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.005
            done
            kill -"$signal" "$pid" 2>/dev/null || true
            code=0
            { wait "$pid"; } 2>/dev/null || code=$?
            [ "$code" = $((128 + $(kill -l "$signal"))) ] && landed=$((landed + 1))
        done
        "${command[@]}" >"$folder.out" 2>&1 || echo "the last run failed: $(cat "$folder.out")"
        name="SIG$signal x$stops (the stops landed: $landed of $stops)"
        check "$name: the stops landed while it ran" "$([ "$landed" = "$stops" ]; echo $?)"
        differs=$(cd "$work/whole" && for file in *; do
            cmp -s "$file" "$folder/$file" || echo "$file"
        done)
        check "$name: the summary, series, table, states and frames of the whole sweep${differs:+ (differ: $differs)}" \
            "$([ -z "$differs" ] && [ "$(ls "$folder" | wc -l)" = "$(ls "$work/whole" | wc -l)" ]; echo $?)"
        check "$name: no record, temporary or hidden part left" \
            "$([ -z "$(ls -A "$folder" | grep -E '^\.|\.progress$')" ]; echo $?)"
        scenario=$((scenario + 1))
    done
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
