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

expect_error png-folder "--png: cannot write '$work/none/w.png': the folder '$work/none/' does not exist" \
    --steps 1 --png "$work/none/w.png"
expect_error csv-dir "--csv: cannot write '$work': it is a folder" --steps 1 --csv "$work"
expect_error summary-folder "--summary: cannot write" --runs 2 --summary "$work/none/s.csv"
expect_error needs-run "--csv: with --runs above 1 the name must hold {run}" --runs 2 --csv c.csv
expect_error needs-step "--png: with --png-every the name must hold {step}" --png w.png --png-every 5
expect_error too-big "--jobs: expected a whole number from 1 to 1024, got '99999999999'" --jobs 99999999999
expect_error memory "more than the" --width 4040 --height 4040 --cell-size 2 --agents 1000000 \
    --runs 1000 --jobs 1000
check "no file left by the refusals" "$([ ! -e "$work/none" ] && [ -z "$(ls -A "$work" | grep '\.tmp$')" ]; echo $?)"

"$sim" --version >"$work/out"
check "version" "$(grep -qx 'ambrevil-sim [0-9.]*' "$work/out"; echo $?)"

# Without --randomize-seed the clock's seed is printed, and repeats the run.
"$sim" --steps 50 >"$work/clock" 2>"$work/err"
seed=$(sed -n 's/^ambrevil-sim: randomize seed \([0-9]*\) .*/\1/p' "$work/err")
"$sim" --steps 50 --randomize-seed "$seed" >"$work/again" 2>/dev/null
check "a clock seed is printed and repeats the run ($seed)" \
    "$([ -n "$seed" ] && cmp -s "$work/clock" "$work/again"; echo $?)"

# A batch's runs are the runs made alone with seeds V + r; the summary has one row per run.
mkdir "$work/batch"
"$sim" --steps 80 --runs 2 --jobs 2 --randomize-seed 7 --csv "$work/batch/c-{run}.csv" \
    --png "$work/batch/w-{run}.png" --summary "$work/batch/s.csv" >"$work/batch/out" 2>"$work/err"
check "batch quiet on a non-terminal stderr" "$([ ! -s "$work/err" ]; echo $?)"
for r in 0 1; do
    "$sim" --steps 80 --randomize-seed $((7 + r)) --csv "$work/alone.csv" --png "$work/alone.png" \
        >"$work/alone.out"
    check "run $r's series equal alone" "$(cmp -s "$work/batch/c-$r.csv" "$work/alone.csv"; echo $?)"
    check "run $r's picture equal alone" "$(cmp -s "$work/batch/w-$r.png" "$work/alone.png"; echo $?)"
    check "run $r's summary equal alone" \
        "$(grep -qxF "run $r: $(cat "$work/alone.out")" "$work/batch/out"; echo $?)"
done
check "summary rows" "$([ "$(cut -d, -f1,3,4 "$work/batch/s.csv" | tr '\n' ' ')" = \
    "run,randomize_seed,steps 0,7,80 1,8,80 " ]; echo $?)"

# A progress bar only on a terminal, and not with --quiet.
if script -qec true /dev/null >/dev/null 2>&1; then
    script -qec "$sim --steps 3000 --randomize-seed 1" /dev/null >"$work/tty" 2>&1
    check "progress bar on a terminal" "$(grep -q 'steps/s' "$work/tty"; echo $?)"
    script -qec "$sim --steps 300 --randomize-seed 1 --quiet" /dev/null >"$work/tty" 2>&1
    check "--quiet silences it" "$(! grep -q 'steps/s' "$work/tty"; echo $?)"
fi

# Ctrl-C: the frames written so far stay, the series and unfinished runs leave nothing.
mkdir "$work/stop"
"$sim" --steps 2000000 --randomize-seed 1 --png-every 100 --png "$work/stop/f-{step}.png" \
    --csv "$work/stop/c.csv" >/dev/null 2>"$work/err" &
pid=$!
for _ in $(seq 100); do [ -e "$work/stop/f-0000200.png" ] && break; sleep 0.1; done
kill -INT $pid
wait $pid
code=$?
check "SIGINT exits 130 (got $code)" "$([ "$code" = 130 ]; echo $?)"
check "SIGINT says what it kept" "$(grep -q 'stopped by SIGINT' "$work/err"; echo $?)"
check "completed frames kept" "$([ -s "$work/stop/f-0000000.png" ] && [ -s "$work/stop/f-0000200.png" ]; echo $?)"
check "no series, no temporary" "$([ -z "$(ls -A "$work/stop" | grep -v '^f-[0-9]*\.png$')" ]; echo $?)"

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
