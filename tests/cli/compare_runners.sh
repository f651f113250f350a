#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two builds of the runner must compute the same worlds: for every pinned run, byte-identical
# state dumps and pictures. Used to hold a build with other arithmetic against the default one.
# Usage: tests/cli/compare_runners.sh RUNNER_A RUNNER_B
set -euo pipefail
a=$1
b=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
compared=0
differed=0
while IFS=$'\t' read -r args _; do
    [[ -z "$args" || "$args" == \#* ]] && continue
    for side in a b; do
        runner=$a
        [ $side = b ] && runner=$b
        # shellcheck disable=SC2086 # the arguments are meant to split
        "$runner" $args --quiet --dump "$work/$side.json" --png "$work/$side.png" >/dev/null 2>&1
    done
    compared=$((compared + 1))
    if ! cmp -s "$work/a.json" "$work/b.json" || ! cmp -s "$work/a.png" "$work/b.png"; then
        echo "DIFFER: $args"
        differed=$((differed + 1))
    fi
done <"$here/pinned_runs.txt"
echo "$compared runs compared, $differed differed"
[ "$differed" = 0 ] && [ "$compared" -gt 0 ]
