#!/usr/bin/env bash
# End-to-end checks of ambrevil-sim's command line: exit codes, messages, files, and runs whose
# outcome is pinned by their seeds (the same figures in every build: Debug, Release, sanitizers).
set -u
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

check() { # name, condition result
    if [ "$2" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $1"; fi
}

expect_error() { # name, expected stderr fragment, args...
    local name=$1 want=$2
    shift 2
    "$sim" "$@" >"$work/out" 2>"$work/err"
    local code=$?
    [ "$code" = 2 ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -qF -- "$want" "$work/err"
    check "$name (exit $code: $(cat "$work/err"))" $?
}

expect_error unknown "unknown option '--nope'" --nope
expect_error range "--agents: expected a whole number from 1 to 1000000, got '0'" --agents 0
expect_error missing "--steps: missing value" --steps
expect_error folder "--dump: cannot write '$work/no/such/s.json'" --steps 1 --dump "$work/no/such/s.json"
check "no file left in a missing folder" "$([ ! -e "$work/no" ]; echo $?)"
mkdir "$work/ro" && chmod 500 "$work/ro"
if [ "$(id -u)" != 0 ]; then
    expect_error readonly "--dump: cannot write" --steps 1 --dump "$work/ro/s.json"
fi
expect_error directory "--dump: cannot write '$work'" --steps 1 --dump "$work"
check "no temporary left beside the target" "$([ -z "$(ls -A "$work" | grep -v '^ro$\|^out$\|^err$')" ]; echo $?)"

"$sim" --help >"$work/help"
check "help exits 0 and lists --dump" "$(grep -q -- '--dump FILE' "$work/help"; echo $?)"

"$sim" --steps 0 --randomize-seed 1 --dump "$work/s.json"
check "first world's origins" "$(grep -qF '"origins":[[0,2],[57,13],[18,45],[21,10],[24,28],[5,31],[4,56],[4,19],[61,24],[51,21]]' "$work/s.json"; echo $?)"

"$sim" --steps 300 --randomize-seed 9 --dump "$work/a.json"
"$sim" --steps 300 --randomize-seed 9 --dump "$work/b.json"
check "same seeds, byte-identical dumps" "$(cmp -s "$work/a.json" "$work/b.json"; echo $?)"

pinned() { # name, expected summary, args...
    local name=$1 want=$2
    shift 2
    local got
    got=$("$sim" "$@")
    [ "$got" = "$want" ]
    check "$name: got '$got'" $?
}
pinned "default world" \
    "steps 1000, searching 19, carrying 181, total chemical 4394935, hash 84f15aed57d69b20" \
    --randomize-seed 1
pinned "plain world" \
    "steps 1000, searching 200, carrying 0, total chemical 4087339, hash 721b79a64975a76f" \
    --randomize-seed 1 --plain
pinned "large roulette world" \
    "steps 200, searching 2859, carrying 7141, total chemical 36110440, hash c1536eab5a1aef7a" \
    --randomize-seed 1 --knows-center --method roulette --cell-size 2 --agents 10000 --steps 200

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
