#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end checks of ambrevil-sim's command line: exit codes, messages, where the outputs go
# (files, links, devices, pipes, standard output), stops by signal, and the runs whose outcome is
# pinned by their seeds in pinned_runs.txt (the same figures in every build: Debug, Release,
# sanitizers).
set -Eeuo pipefail
# A command outside the checks that fails ends the script: say which, so a failure is never silent.
# (Checks run their commands in subshells, where a failing command is an answer, not a stop.)
trap 'last=$?; [ "$BASH_SUBSHELL" != 0 ] || echo "stopped at line $LINENO (exit $last): $BASH_COMMAND" >&2' ERR
sim=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

check() { # name, condition result
    if [ "$2" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $1"; fi
}

expect_failure() { # name, exit code, expected stderr fragment, args...
    local name=$1 want_code=$2 want=$3 code=0
    shift 3
    "$sim" "$@" >"$work/out" 2>"$work/err" || code=$?
    check "$name (exit $code: $(cat "$work/err"))" "$([ "$code" = "$want_code" ] &&
        [ "$(wc -l <"$work/err")" = 1 ] && grep -qF -- "$want" "$work/err"; echo $?)"
}

expect_error() { # name, expected stderr fragment, args...: bad input, refused before any run
    local name=$1
    shift
    expect_failure "$name" 2 "$@"
}

status_of() { # file for the exit code, command...: runs it without failing, for pipelines
    local file=$1 code=0
    shift
    "$@" || code=$?
    echo "$code" >"$file"
}

# Runs a command and writes how it ended to the file $1: "signal N" when a signal ended it, else
# "exit N"; the command's pid goes to $1.pid as it starts (for commands run in the background).
ended() {
    local file=$1
    shift
    python3 -c '
import subprocess, sys
child = subprocess.Popen(sys.argv[2:])
with open(sys.argv[1] + ".pid", "w") as f:
    f.write(str(child.pid))
code = child.wait()
with open(sys.argv[1], "w") as f:
    f.write(f"signal {-code}" if code < 0 else f"exit {code}")
' "$file" "$@"
}

pid_of() { # file: the pid that ended wrote, once it is there
    for _ in $(seq 100); do [ -s "$1.pid" ] && break; sleep 0.05; done
    cat "$1.pid"
}

no_temporaries() { # folders...: 0 when none holds a hidden temporary
    [ -z "$(find "$@" -maxdepth 1 -name '.*.tmp')" ]
    echo $?
}

expect_error unknown "unknown option '--nope'" --nope
expect_error misspelt "unknown option '--evaporaton'; did you mean --evaporation?" \
    --evaporaton 0.2
expect_error value-before-option "--csv needs a FILE: a file name or '-'; '--steps' after it is" \
    --csv --steps 10
check "-h is --help" "$(cmp -s <("$sim" -h) <("$sim" --help); echo $?)"
expect_error range "--agents: expected a whole number from 1 to 1000000, got '0'" --agents 0
expect_error missing "--steps needs a value" --steps
expect_error folder "--dump: cannot write '$work/no/such/s.json'" --steps 1 --dump "$work/no/such/s.json"
check "no file left in a missing folder" "$([ ! -e "$work/no" ]; echo $?)"
# A folder the user may not write to. Permissions do not bind root, so as root the runner runs as
# nobody for this check (the work folder open to it, the folder itself read-only for all).
mkdir "$work/ro" && chmod 555 "$work/ro"
if [ "$(id -u)" = 0 ]; then
    chmod 755 "$work"
    sim_as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups "$sim")
else
    sim_as_user=("$sim")
fi
code=0
"${sim_as_user[@]}" --steps 1 --dump "$work/ro/s.json" >/dev/null 2>"$work/err" || code=$?
check "readonly folder refused (exit $code: $(cat "$work/err"))" "$([ "$code" = 2 ] &&
    grep -qF -- "--dump: cannot write '$work/ro/s.json': Permission denied" "$work/err"; echo $?)"
check "nothing written in a readonly folder" "$([ -z "$(ls -A "$work/ro")" ]; echo $?)"
expect_error directory "--dump: cannot write '$work'" --steps 1 --dump "$work"
check "no temporary left beside the target" "$([ -z "$(ls -A "$work" | grep -v '^ro$\|^out$\|^err$')" ]; echo $?)"

"$sim" --help >"$work/help"
check "help exits 0 and lists --dump" "$(grep -q -- '--dump FILE' "$work/help"; echo $?)"
check "help tells of '-'" "$(grep -q -- "FILE '-' is standard output" "$work/help"; echo $?)"

"$sim" --steps 0 --randomize-seed 1 --dump "$work/s.json" >"$work/dumped"
# The origins' values are checked against the shared table by the runner's unit tests.
check "the dump holds the origins" "$(grep -qF '"origins":[[' "$work/s.json"; echo $?)"
"$sim" --steps 0 --randomize-seed 1 >"$work/plain"
check "the summary line with --dump too" \
    "$(grep -qx 'steps 0, .*' "$work/dumped" && cmp -s "$work/dumped" "$work/plain"; echo $?)"

"$sim" --steps 300 --randomize-seed 9 --dump "$work/a.json" >/dev/null
"$sim" --steps 300 --randomize-seed 9 --dump "$work/b.json" >/dev/null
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

# A progress bar only on a terminal, and not with --quiet; no picture to a terminal. script gives
# the runner a terminal; it copies nothing when its own stdin is closed, hence /dev/null.
on_terminal() { script -qec "$*" /dev/null </dev/null >"$work/tty" 2>&1; }
# Without a terminal these checks would check nothing: that fails, naming what is missing.
on_terminal echo terminal || true
if ! grep -q terminal "$work/tty"; then
    check "script (Debian: bsdutils) gives a terminal: $(head -c 200 "$work/tty")" 1
else
    # Long enough for the bar's thread to be scheduled on a busy machine (a second or so).
    on_terminal "$sim --steps 100000 --randomize-seed 1"
    check "progress bar on a terminal" "$(grep -q 'steps/s' "$work/tty"; echo $?)"
    on_terminal "$sim --steps 300 --randomize-seed 1 --quiet"
    check "--quiet silences it" "$(! grep -q 'steps/s' "$work/tty"; echo $?)"
    on_terminal "$sim --steps 1 --randomize-seed 1 --png -" || true
    check "--png - refused on a terminal" \
        "$(grep -q -- '--png: standard output is a terminal' "$work/tty" && ! grep -q PNG "$work/tty"; echo $?)"
fi

# Where the outputs go. The reference: the same run's files written the usual way.
kinds=$work/kinds
mkdir "$kinds"
run=(--steps 40 --randomize-seed 3)
"$sim" "${run[@]}" --csv "$kinds/ref.csv" --png "$kinds/ref.png" >"$kinds/ref.out"
# Without --png: a world that keeps pictures writes them into its state too.
"$sim" "${run[@]}" --dump "$kinds/ref.dump" >/dev/null

# '-' is standard output, for any output; the summary line then goes to stderr.
for option in csv dump png; do
    "$sim" "${run[@]}" --"$option" - >"$kinds/std.$option" 2>"$work/err"
    check "--$option - writes standard output" "$(cmp -s "$kinds/std.$option" "$kinds/ref.$option"; echo $?)"
    check "--$option -: the summary on stderr" "$(cmp -s "$work/err" "$kinds/ref.out"; echo $?)"
done
"$sim" --steps 80 --runs 2 --jobs 2 --randomize-seed 7 --summary - >"$kinds/std.summary" 2>"$work/err"
check "--summary - writes standard output" "$(cmp -s "$kinds/std.summary" "$work/batch/s.csv"; echo $?)"
check "--summary -: the runs' lines on stderr" "$(cmp -s "$work/err" "$work/batch/out"; echo $?)"

status_of "$work/code" "$sim" "${run[@]}" --csv - 2>"$work/err" | head -3 >"$kinds/head"
check "--csv - | head (exit $(cat "$work/code"))" \
    "$([ "$(cat "$work/code")" = 0 ] && cmp -s "$kinds/head" <(head -3 "$kinds/ref.csv"); echo $?)"
status_of "$work/code" "$sim" "${run[@]}" --csv /dev/stdout 2>"$work/err" | cat >"$kinds/devstdout"
check "--csv /dev/stdout is standard output too, the summary on stderr" \
    "$(cmp -s "$kinds/devstdout" "$kinds/ref.csv" && cmp -s "$work/err" "$kinds/ref.out"; echo $?)"

# A reader that leaves stops the run at once, quietly, as it would any filter: ended by SIGPIPE,
# nothing written after it, no temporary.
mkdir "$kinds/gone"
ended "$work/code" "$sim" --steps 2000000 --randomize-seed 1 --csv - \
    --dump "$kinds/gone/d.json" 2>"$work/err" | head -1 >"$kinds/head"
check "a pipe's reader leaving ends the run by SIGPIPE (got $(cat "$work/code"))" \
    "$([ "$(cat "$work/code")" = "signal 13" ] && [ ! -s "$work/err" ]; echo $?)"
check "... after the rows it read, with no dump or temporary" \
    "$(cmp -s "$kinds/head" <(head -1 "$kinds/ref.csv") && [ -z "$(ls -A "$kinds/gone")" ]; echo $?)"

expect_error two-dashes "--dump, --csv: only one output can be '-' (standard output)" \
    --csv - --dump -
expect_error dash-frames "--png: with --png-every every frame needs a file of its own, so not '-'" \
    --png - --png-every 5
expect_error dash-runs "--csv: with --runs above 1 every run needs a file of its own, so not '-'" \
    --runs 2 --csv -

# A new file is created; an existing one is replaced by rename (a reader holding the old file
# still reads it whole); a link stays a link and the file it leads to is written, created if the
# link dangles.
echo old >"$kinds/old.csv"
exec 3<"$kinds/old.csv"
echo old >"$kinds/target.csv"
ln -s target.csv "$kinds/link.csv"
ln -s "$kinds/sub/created.csv" "$kinds/dangling.csv"
mkdir "$kinds/sub"
for name in new.csv old.csv link.csv dangling.csv; do
    "$sim" "${run[@]}" --csv "$kinds/$name" >"$work/out"
    check "--csv $name: the summary on stdout" "$(cmp -s "$work/out" "$kinds/ref.out"; echo $?)"
done
check "new file written" "$(cmp -s "$kinds/new.csv" "$kinds/ref.csv"; echo $?)"
check "existing file replaced" "$(cmp -s "$kinds/old.csv" "$kinds/ref.csv"; echo $?)"
check "... by rename: the old file's reader still reads it" "$(read -r line <&3 && [ "$line" = old ]; echo $?)"
exec 3<&-
check "link kept, its target written" "$([ -L "$kinds/link.csv" ] &&
    [ "$(readlink "$kinds/link.csv")" = target.csv ] && cmp -s "$kinds/target.csv" "$kinds/ref.csv"; echo $?)"
check "dangling link kept, its target created" "$([ -L "$kinds/dangling.csv" ] &&
    cmp -s "$kinds/sub/created.csv" "$kinds/ref.csv"; echo $?)"

# Devices are written in place: never replaced, no temporary beside them.
for option in csv dump png; do
    "$sim" "${run[@]}" --"$option" /dev/null >"$work/out"
    check "--$option /dev/null" "$([ -c /dev/null ] && cmp -s "$work/out" "$kinds/ref.out"; echo $?)"
done
for option in csv dump png summary; do
    expect_failure "--$option /dev/full fails with one line" 1 \
        "ambrevil-sim: --$option: cannot write '/dev/full': No space left on device" \
        "${run[@]}" --"$option" /dev/full
done
check "/dev/full is still the device" "$([ -c /dev/full ]; echo $?)"
check "no temporary in /dev" "$(no_temporaries /dev)"

# A FIFO is written as its reader reads; waiting for a reader, the run still stops on Ctrl-C.
mkfifo "$kinds/fifo"
cat "$kinds/fifo" >"$kinds/from-fifo" &
reader=$!
"$sim" "${run[@]}" --csv "$kinds/fifo" >"$work/out"
wait $reader
check "a FIFO's reader gets the series" "$([ -p "$kinds/fifo" ] && cmp -s "$kinds/from-fifo" "$kinds/ref.csv"; echo $?)"
ended "$work/fifo-end" "$sim" "${run[@]}" --csv "$kinds/fifo" >/dev/null 2>"$work/err" &
watcher=$!
pid=$(pid_of "$work/fifo-end")
sleep 0.3
kill -INT "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
wait $watcher
check "Ctrl-C ends the wait for a FIFO's reader ($(cat "$work/fifo-end"))" \
    "$([ "$(cat "$work/fifo-end")" = "signal 2" ] && grep -q 'stopped by SIGINT' "$work/err"; echo $?)"
check "no temporary anywhere" "$(no_temporaries "$work" "$kinds" "$kinds/sub" "$kinds/gone")"

# Ctrl-C and SIGTERM: the frames written so far stay, the series and unfinished runs leave nothing.
for signal in INT TERM; do
    stop=$work/stop-$signal
    mkdir "$stop"
    ended "$stop.end" "$sim" --steps 2000000 --randomize-seed 1 --png-every 100 \
        --png "$stop/f-{step}.png" --csv "$stop/c.csv" >/dev/null 2>"$work/err" &
    watcher=$!
    pid=$(pid_of "$stop.end")
    for _ in $(seq 100); do [ -e "$stop/f-0000000200.png" ] && break; sleep 0.1; done
    kill -"$signal" "$pid"
    wait $watcher
    # Ended by the signal itself, so that a shell loop or xargs around the runner stops too.
    want="signal $(kill -l "$signal")"
    check "SIG$signal ends the runner by that signal (got $(cat "$stop.end"))" \
        "$([ "$(cat "$stop.end")" = "$want" ]; echo $?)"
    check "SIG$signal says what it kept" "$(grep -q "stopped by SIG$signal" "$work/err"; echo $?)"
    check "SIG$signal: completed frames kept" \
        "$([ -s "$stop/f-0000000000.png" ] && [ -s "$stop/f-0000000200.png" ]; echo $?)"
    check "SIG$signal: no series, no temporary" \
        "$([ -z "$(ls -A "$stop" | grep -v '^f-[0-9]*\.png$')" ]; echo $?)"
done

# The help's examples run as they stand, in a folder of their own, one after the other.
examples=$work/examples
mkdir -p "$examples/frames"
"$sim" --help | sed -n '/^Examples:$/,$ s/^  ambrevil-sim //p' >"$work/examples.txt"
check "the help has examples" "$([ "$(wc -l <"$work/examples.txt")" -ge 3 ]; echo $?)"
while read -r line; do
    eval "set -- $line"
    check "the help's example: ambrevil-sim $line" \
        "$(cd "$examples" && "$sim" --quiet "$@" >/dev/null 2>&1; echo $?)"
done <"$work/examples.txt"
check "the resumed example goes on with the saved mark" "$(cmp -s \
    <("$sim" --quiet --randomize-seed 1 --steps 1000 --mark 30 | tail -1) \
    <(cd "$examples" && "$sim" --quiet --resume state.json --steps 600 | tail -1); echo $?)"

# Resuming: a run of 600 steps equals one of 300, saved, and resumed for 300 more with the step
# values the state keeps, in the state and in the picture; a state that cannot be read is refused
# with one line and nothing written.
resume=$work/resume
mkdir "$resume"
for args in "--randomize-seed 3" "--randomize-seed 9 --plain --cell-size 7 --agents 500" \
    "--randomize-seed 4 --angle 60 --wiggle 10 --mark 30 --evaporation 0.05 --method none"; do
    read -ra argv <<<"$args"
    "$sim" "${argv[@]}" --quiet --steps 600 --dump "$resume/whole.json" --png "$resume/whole.png" \
        >/dev/null
    "$sim" "${argv[@]}" --quiet --steps 300 --dump "$resume/half.json" --png "$resume/half.png" \
        >/dev/null
    "$sim" --quiet --resume "$resume/half.json" --steps 300 --dump "$resume/again.json" \
        --png "$resume/again.png" >/dev/null
    check "resumed $args: the same state" "$(cmp -s "$resume/whole.json" "$resume/again.json"; echo $?)"
    check "resumed $args: the same picture" "$(cmp -s "$resume/whole.png" "$resume/again.png"; echo $?)"
done
# An option given with --resume takes the place of the state's value from then on; the others
# stay the state's.
"$sim" --quiet --resume "$resume/half.json" --steps 1 --evaporation 0.3 --dump "$resume/other.json" \
    >/dev/null
check "resumed with --evaporation: that rate, the state's other values" "$(python3 -c '
import json, sys
print(json.load(open(sys.argv[1]))["step_values"])' "$resume/other.json" | grep -qxF \
    "{'angle': 60, 'wiggle': 10, 'mark': 30, 'evaporation': 0.3, 'method': 'none'}"; echo $?)"
# A state written before it kept its step values resumes with the defaults, as it always has.
"$sim" --quiet --randomize-seed 3 --steps 600 --dump "$resume/whole.json" >/dev/null
"$sim" --quiet --randomize-seed 3 --steps 300 --dump "$resume/half.json" >/dev/null
sed 's/,"step_values":{[^}]*}//' "$resume/half.json" >"$resume/older.json"
check "an older state holds no step values" "$(! grep -q step_values "$resume/older.json"; echo $?)"
"$sim" --quiet --resume "$resume/older.json" --steps 300 --dump "$resume/again.json" >/dev/null
check "an older state resumes with the defaults" \
    "$(cmp -s "$resume/whole.json" "$resume/again.json"; echo $?)"
head -c 1000 "$resume/half.json" >"$resume/cut.json"
expect_error resume-truncated "--resume: '$resume/cut.json': not a state file" \
    --resume "$resume/cut.json" --dump "$resume/out.json"
expect_error resume-missing "--resume: cannot read '$resume/none.json'" --resume "$resume/none.json"
expect_error resume-world-option "--cell-size cannot change it" --resume "$resume/half.json" \
    --cell-size 4
sed 's/"step_count":300,/"step_count":2147483000,/' "$resume/half.json" >"$resume/late.json"
expect_error resume-past-the-last-step "is at step 2147483000; at most 646 more can follow it" \
    --resume "$resume/late.json" --steps 647 --dump "$resume/out.json"
check "refused resumes write nothing" "$([ ! -e "$resume/out.json" ]; echo $?)"
"$sim" --quiet --resume "$resume/late.json" --steps 646 --dump "$resume/last.json" >/dev/null
check "a resume may run up to the last step" \
    "$(grep -q '"step_count":2147483646,' "$resume/last.json"; echo $?)"
# Compressed states: a name ending in .gz is written with gzip, and a gzip state resumes from a
# file of any name or from standard input; a state of the writer before it streamed resumes too.
"$sim" --quiet --resume "$resume/half.json" --steps 300 --dump "$resume/again.json.gz" >/dev/null
check "a .gz dump is the state, gzip-compressed" \
    "$(gzip -dc "$resume/again.json.gz" | cmp -s - "$resume/whole.json"; echo $?)"
gzip -c "$resume/half.json" >"$resume/half.state"
"$sim" --quiet --resume "$resume/half.state" --steps 300 --dump "$resume/unzipped.json" >/dev/null
check "a gzip state resumes whatever its name" \
    "$(cmp -s "$resume/whole.json" "$resume/unzipped.json"; echo $?)"
gzip -c "$resume/half.json" | "$sim" --quiet --resume - --steps 300 \
    --dump "$resume/piped.json" >/dev/null
check "a gzip state resumes from standard input" \
    "$(cmp -s "$resume/whole.json" "$resume/piped.json"; echo $?)"
head -c 2000 "$resume/again.json.gz" >"$resume/cut.json.gz"
expect_error resume-cut-gzip \
    "--resume: '$resume/cut.json.gz': not a state file: the gzip data ends early" \
    --resume "$resume/cut.json.gz"
check "a state of the earlier writer resumes" \
    "$("$sim" --quiet --resume "$here/../app/states/v1-setup-pictures.json" --steps 20 |
        grep -q 'hash 69142cb4d992214a$'; echo $?)"

# A checkpointed run that is stopped leaves a state to resume from, which then ends as the run
# would have ended.
checkpoint=$work/checkpoint
mkdir "$checkpoint"
"$sim" --quiet --steps 2000 --randomize-seed 5 --dump "$checkpoint/whole.json" \
    --csv "$checkpoint/whole.csv" >/dev/null
"$sim" --quiet --steps 2000 --randomize-seed 5 --checkpoint-every 100 \
    --dump "$checkpoint/state.json" --csv "$checkpoint/part.csv" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 200); do [ -e "$checkpoint/state.json" ] && break; sleep 0.05; done
kill -TERM $pid 2>/dev/null || true # a fast run may have ended already
wait $pid || true
done_steps=$(grep -o '"step_count":[0-9]*' "$checkpoint/state.json" | cut -d: -f2)
check "a checkpoint was written ($done_steps steps)" \
    "$([ -n "$done_steps" ] && [ $((done_steps % 100)) = 0 ]; echo $?)"
if [ -n "$done_steps" ]; then
    check "the stopped run's series reaches its last save" \
        "$([ "$(wc -l <"$checkpoint/part.csv")" -gt "$done_steps" ]; echo $?)"
    "$sim" --quiet --resume "$checkpoint/state.json" --steps $((2000 - done_steps)) \
        --dump "$checkpoint/resumed.json" --csv "$checkpoint/part.csv" >/dev/null
    check "resumed from the checkpoint, the run ends as the whole run" \
        "$(cmp -s "$checkpoint/whole.json" "$checkpoint/resumed.json"; echo $?)"
    check "... and its series is the whole run's, byte for byte" \
        "$(cmp -s "$checkpoint/whole.csv" "$checkpoint/part.csv"; echo $?)"
    expect_error foreign-series "--csv: '$checkpoint/whole.json' is not the series of the state" \
        --resume "$checkpoint/state.json" --steps 1 --csv "$checkpoint/whole.json"
fi
# Two outputs of one file, by one name or through a link: one would be lost.
touch "$work/same.csv" && ln -s same.csv "$work/same-link.csv"
expect_error same-file "--csv, --dump: both write to '$work/same.csv'" \
    --steps 1 --csv "$work/same.csv" --dump "$work/same.csv"
expect_error same-file-link "--csv, --dump: both write to '$work/same-link.csv'" \
    --steps 1 --csv "$work/same.csv" --dump "$work/same-link.csv"
code=0
"$sim" --steps 1 --csv /dev/null --dump /dev/null --summary /dev/null >/dev/null || code=$?
check "a device takes several outputs (exit $code)" "$([ "$code" = 0 ]; echo $?)"

# The runner's own lines are output too: a standard stream that is full or closed fails the run
# with one line where a line can still be written, and no file takes a closed stream's place.
std_stream_case() { # name, expected exit, expected stderr fragment ('' for none), redirection...
    local name=$1 want_code=$2 want=$3 code=0
    shift 3
    (eval "exec $*" && exec "$sim" --steps 5 --randomize-seed 1 --dump "$work/std.json") \
        2>"$work/std.err" || code=$?
    if [ -n "$want" ]; then
        check "$name (exit $code: $(cat "$work/std.err"))" "$([ "$code" = "$want_code" ] &&
            [ "$(wc -l <"$work/std.err")" = 1 ] && grep -qF -- "$want" "$work/std.err"; echo $?)"
    else
        check "$name (exit $code)" "$([ "$code" = "$want_code" ]; echo $?)"
    fi
}
std_stream_case summary-to-full-device 1 "cannot write the standard output: No space left on device" \
    '>/dev/full'
std_stream_case summary-to-closed-stdout 1 "cannot write the standard output: Bad file descriptor" \
    '>&-'
check "the state is written to its own file while stdout is closed" \
    "$(grep -q '"format":"ambrevil-state/1"' "$work/std.json"; echo $?)"
std_stream_case summary-fine-stderr-closed 0 "" '>/dev/null' '2>&-'
code=0
"$sim" --help >/dev/full 2>"$work/std.err" || code=$?
check "help to a full device (exit $code)" "$([ "$code" = 1 ] && grep -qF 'No space left' "$work/std.err"; echo $?)"
code=0
"$sim" --steps 5 >/dev/null 2>/dev/full || code=$?
check "the clock's seed line to a full device (exit $code)" "$([ "$code" = 1 ]; echo $?)"

# Names as long as the file system allows (255 bytes), for every kind of output.
long=$work/long && mkdir "$long"
name255() { printf "%$(($2 - ${#3}))s%s" '' "$3" | tr ' ' "$1"; } # letter, length, ending
"$sim" --steps 20 --randomize-seed 1 --csv "$long/$(name255 c 255 .csv)" \
    --dump "$long/$(name255 d 255 .json)" --summary "$long/$(name255 s 255 .csv)" \
    --png "$long/$(name255 p 255 .png)" >/dev/null 2>"$work/long.err" || cat "$work/long.err"
"$sim" --steps 20 --randomize-seed 1 --png-every 10 \
    --png "$long/$(name255 f 251 '{step}.png')" >/dev/null 2>>"$work/long.err" || cat "$work/long.err"
check "255-byte names for the series, state, summary, picture and 3 frames" \
    "$([ "$(find "$long" -type f -printf '%f\n' | awk 'length($0) == 255' | wc -l)" = 7 ] &&
        [ -z "$(find "$long" -name '.*')" ] &&
        [ "$(cat "$work/long.err")" = "ambrevil-sim: no record is kept: its name '$long/$(name255 s 255 .csv).progress' would be longer than the file system allows, so a stop cannot be continued" ]
    echo $?)"

expect_error checkpoint-needs-dump "--checkpoint-every: needs --dump FILE" --checkpoint-every 10

# A sweep of 2 settings x 3 values x 2 runs (18 worlds). Every world's plain command, as --list prints it,
# gives the hash the sweep's summary has for it; the sweep run in 3 blocks of --worlds and merged
# gives the whole sweep's summary.
sweep=(--steps 40 --agents 40 --width 120 --height 120 --mark "10,30,50" --evaporation 0.1:0.5:0.2
    --runs 2 --randomize-seed 5)
"$sim" "${sweep[@]}" --list >"$work/list"
"$sim" "${sweep[@]}" --jobs 2 --summary "$work/sweep.csv" >/dev/null
check "--list: a line per world" "$([ "$(wc -l <"$work/list")" = 18 ]; echo $?)"
check "the sweep's summary: the values' columns, a row per world" "$(
    head -1 "$work/sweep.csv" | grep -q '^world,run,mark,evaporation,seed,' &&
        [ "$(wc -l <"$work/sweep.csv")" = 19 ]; echo $?)"
alone=0
while IFS=$'\t' read -r world values command; do
    read -ra argv <<<"$command"
    hash=$("$sim" "${argv[@]:1}" | sed 's/.*hash //')
    want=$(awk -F, -v w="$world" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "hash") h = i }
        NR > 1 && $1 == w { print $h }' "$work/sweep.csv")
    if [ -n "$want" ] && [ "$hash" = "$want" ]; then
        alone=$((alone + 1))
    else
        echo "world $world ($values): alone $hash, in the sweep '$want'"
    fi
done <"$work/list"
check "each world's plain command gives its hash in the sweep ($alone of 18)" \
    "$([ "$alone" = 18 ]; echo $?)"
for block in 0-5 6-13 14-17; do
    "$sim" "${sweep[@]}" --worlds "$block" --summary "$work/part-$block.csv" >/dev/null
done
"$sim" --merge-summaries "$work/merged.csv" "$work/part-14-17.csv" "$work/part-0-5.csv" \
    "$work/part-6-13.csv"
check "3 blocks of --worlds merged: the whole sweep's summary" \
    "$(cmp -s "$work/merged.csv" "$work/sweep.csv"; echo $?)"
expect_error merge-twice "world 14 is in" --merge-summaries "$work/m.csv" "$work/part-14-17.csv" \
    "$work/part-14-17.csv"
expect_error sweep-empty "--mark: the range '5:1:1' is empty" --mark 5:1:1
expect_error sweep-worlds "--worlds: the sweep has 18 worlds, 0 to 17; got 18" "${sweep[@]}" \
    --worlds 18
# A merge takes the parts of one sweep, every world once, and never writes over a part.
"$sim" "${sweep[@]}" --randomize-seed 6 --worlds 6-13 --summary "$work/other-6-13.csv" >/dev/null
expect_error merge-other-sweep "--merge-summaries: '$work/other-6-13.csv' line 2: is of another sweep than the first row of '$work/part-0-5.csv'" \
    --merge-summaries "$work/m.csv" "$work/part-0-5.csv" "$work/other-6-13.csv" "$work/part-14-17.csv"
expect_error merge-missing "--merge-summaries: world 6 of the sweep's 18 is in none of the parts (8 missing)" \
    --merge-summaries "$work/m.csv" "$work/part-0-5.csv" "$work/part-14-17.csv"
cp "$work/part-0-5.csv" "$work/part-copy.csv"
expect_error merge-over-a-part "--merge-summaries: '$work/part-0-5.csv' is among the summaries to merge" \
    --merge-summaries "$work/part-0-5.csv" "$work/part-0-5.csv" "$work/part-6-13.csv" \
    "$work/part-14-17.csv"
check "no merge written over a part or left behind" "$(cmp -s "$work/part-0-5.csv" "$work/part-copy.csv" &&
    [ ! -e "$work/m.csv" ]; echo $?)"

# One file per output, whatever the values make of the names; a field no setting has is named.
expect_error names-alike "--csv: world 0 (evaporation 0.1) and world 1 (evaporation 0.1) both write to '$work/c-0.1.csv'" \
    --steps 1 --evaporation 0.1,0.10 --csv "$work/c-{evaporation}.csv"
expect_error names-joined "--csv: world 1 (agents 1, mark 11) and world 2 (agents 11, mark 1) both write to '$work/c-111.csv'" \
    --steps 1 --mark 1,11 --agents 1,11 --csv "$work/c-{mark}{agents}.csv"
expect_error unknown-field "--csv: unknown field '{bogus}' in '$work/c-{bogus}-{run}.csv'" \
    --steps 1 --runs 2 --csv "$work/c-{bogus}-{run}.csv"
check "no file written by the refused names" "$([ -z "$(ls "$work" | grep '^c-')" ]; echo $?)"

# A sweep stopped by SIGTERM after some worlds and continued with --continue ends with the
# uninterrupted sweep's summary; a world whose file is gone runs again; a changed command is
# refused, naming what differs.
mkdir "$work/cont"
long_sweep=(--steps 8000 --agents 100 --width 200 --height 200 --mark "10,30,50"
    --evaporation 0.1:0.5:0.2 --runs 2 --randomize-seed 5 --jobs 1 --csv "$work/cont/c-{world}.csv")
"$sim" "${long_sweep[@]}" --summary "$work/cont/whole.csv" >/dev/null
ended "$work/cont/stop" "$sim" "${long_sweep[@]}" --summary "$work/cont/s.csv" >/dev/null 2>&1 &
stop_pid=$(pid_of "$work/cont/stop")
for _ in $(seq 400); do
    [ "$(grep -c '^[0-9]' "$work/cont/s.csv.progress" 2>/dev/null)" -ge 3 ] && break
    sleep 0.05
done
kill -TERM "$stop_pid"
wait
kept=$(grep -c '^[0-9]' "$work/cont/s.csv.progress")
check "the sweep stopped by SIGTERM part way ($(cat "$work/cont/stop"), $kept of 18 recorded)" \
    "$([ "$(cat "$work/cont/stop")" = "signal 15" ] && [ "$kept" -ge 3 ] && [ "$kept" -lt 18 ] &&
        [ ! -e "$work/cont/s.csv" ]; echo $?)"
rm "$work/cont/c-00.csv"
expect_error continue-changed "--continue: '$work/cont/s.csv.progress' is the record of another sweep: --mark was '10,30,50', now '10,50'" \
    "${long_sweep[@]}" --mark 10,50 --summary "$work/cont/s.csv" --continue
"$sim" "${long_sweep[@]}" --summary "$work/cont/s.csv" --continue >"$work/cont/out"
check "continued: the uninterrupted sweep's summary, the record gone" \
    "$(cmp -s "$work/cont/s.csv" "$work/cont/whole.csv" && [ ! -e "$work/cont/s.csv.progress" ]; echo $?)"
check "continued: the recorded worlds kept, the one whose file was gone run again" "$(
    [ "$(grep -c 'completed before, kept' "$work/cont/out")" = $((kept - 1)) ] &&
        [ -s "$work/cont/c-00.csv" ]; echo $?)"

# One runner per record: while a sweep runs, the same command, or one that goes on with it, is
# refused, and nothing of the first one's is touched. Stopped, the record is checked line by
# line; the sweep is not run again over it without --continue; going on with a completed sweep
# leaves its summary, and going on with one never begun begins it.
mkdir "$work/rec"
rec=(--steps 8000 --agents 100 --width 200 --height 200 --mark "10,30,50" --runs 2
    --randomize-seed 5 --jobs 1 --csv "$work/rec/c-{world}.csv" --summary "$work/rec/s.csv")
"$sim" "${rec[@]}" --summary "$work/rec/whole.csv" >/dev/null
ended "$work/rec/first" "$sim" "${rec[@]}" >/dev/null 2>&1 &
first_pid=$(pid_of "$work/rec/first")
for _ in $(seq 400); do
    [ "$(grep -c '^[0-9]' "$work/rec/s.csv.progress" 2>/dev/null)" -ge 1 ] && break
    sleep 0.05
done
held="--summary: '$work/rec/s.csv.progress' is held by another run; wait for it to end, or stop it"
expect_error second-runner "$held" "${rec[@]}"
expect_error second-runner-continuing "$held" "${rec[@]}" --continue
kill -TERM "$first_pid"
wait
check "the first runner went on alone ($(cat "$work/rec/first"))" \
    "$([ "$(cat "$work/rec/first")" = "signal 15" ] && awk -F, 'FNR > 1 && $1 != FNR - 1 { bad = 1 }
        END { exit bad }' "$work/rec/c-0.csv"; echo $?)"
cp "$work/rec/s.csv.progress" "$work/rec/record"
expect_error stopped-without-continue "the sweep was stopped: add --continue to go on, or remove $work/rec/s.csv.progress" \
    "${rec[@]}"
check "... the record kept" "$(cmp -s "$work/rec/s.csv.progress" "$work/rec/record"; echo $?)"
row=$(grep -n '^0,0,10,' "$work/rec/record" | cut -d: -f1)
sed "${row}s/^0,0,10,0,5,8000,[0-9]*,/0,0,10,0,5,8000,999,/" "$work/rec/record" >"$work/rec/s.csv.progress"
expect_error edited-record "--continue: '$work/rec/s.csv.progress' line $row: its check fails" \
    "${rec[@]}" --continue
{ cat "$work/rec/record"; echo "5,1,50,0,10,8000,1,99,5,5,5,5,0123456789abcdef,6,0123456789abcdef 01234567"; } \
    >"$work/rec/s.csv.progress"
expect_error added-row "--continue: '$work/rec/s.csv.progress' line $(($(wc -l <"$work/rec/record") + 1)): its check fails" \
    "${rec[@]}" --continue
cp "$work/rec/record" "$work/rec/s.csv.progress"
"$sim" "${rec[@]}" --continue >/dev/null
check "continued: the uninterrupted sweep's summary" "$(cmp -s "$work/rec/s.csv" "$work/rec/whole.csv" &&
    [ ! -e "$work/rec/s.csv.progress" ]; echo $?)"
touch -d '2001-01-01' "$work/rec/s.csv"
code=0
"$sim" "${rec[@]}" --continue >/dev/null 2>"$work/err" || code=$?
check "--continue of a completed sweep exits 0 and leaves its summary (exit $code: $(cat "$work/err"))" \
    "$([ "$code" = 0 ] && [ "$(stat -c %Y "$work/rec/s.csv")" = "$(date -d 2001-01-01 +%s)" ] &&
        cmp -s "$work/rec/s.csv" "$work/rec/whole.csv"; echo $?)"
"$sim" "${rec[@]}" --summary "$work/rec/new.csv" --continue >/dev/null
check "--continue of a sweep never begun runs it" "$(cmp -s "$work/rec/new.csv" "$work/rec/whole.csv"; echo $?)"

# A run killed while it writes a state leaves its temporary; the next run of that file removes it.
mkdir "$work/kill"
"$sim" --quiet --steps 100000000 --randomize-seed 1 --width 2020 --height 2020 --cell-size 2 \
    --agents 100000 --checkpoint-every 20 --dump "$work/kill/big.json" &
kill_pid=$!
for _ in $(seq 400); do [ -n "$(ls -A "$work/kill")" ] && break; sleep 0.02; done
kill -KILL "$kill_pid"
wait "$kill_pid" 2>/dev/null || true
left=$(ls -A "$work/kill")
"$sim" --quiet --steps 5 --randomize-seed 1 --dump "$work/kill/big.json"
check "a killed run's temporary ($left) is removed by the next run of its file" \
    "$([ -n "$left" ] && [ "$(ls -A "$work/kill")" = big.json ]; echo $?)"

# With --checkpoint-every, a world stopped part way goes on from its last checkpoint: the same
# summary (event totals included) and the same series as the uninterrupted sweep's. The worlds
# are long enough (150 checkpoints) that the stop lands inside world 1 on a fast machine too.
mkdir "$work/ck"
ck=(--steps 150000 --agents 100 --width 200 --height 200 --mark 10 --evaporation "0.1,0.5"
    --randomize-seed 5 --jobs 1 --csv-every 100 --checkpoint-every 1000)
"$sim" "${ck[@]}" --csv "$work/ck/w-{world}.csv" --dump "$work/ck/w-{world}.json" \
    --summary "$work/ck/whole.csv" >/dev/null
part=(--csv "$work/ck/c-{world}.csv" --dump "$work/ck/s-{world}.json" --summary "$work/ck/s.csv")
ended "$work/ck/stop" "$sim" "${ck[@]}" "${part[@]}" >/dev/null 2>&1 &
stop_pid=$(pid_of "$work/ck/stop")
for _ in $(seq 400); do
    grep -q '^saved 1 ' "$work/ck/s.csv.progress" 2>/dev/null && break
    sleep 0.02
done
kill -TERM "$stop_pid"
wait
"$sim" "${ck[@]}" "${part[@]}" --continue >"$work/ck/out"
same_series=0
for world in 0 1; do
    cmp -s "$work/ck/c-$world.csv" "$work/ck/w-$world.csv" && same_series=$((same_series + 1))
done
check "continued from a checkpoint: the uninterrupted sweep's summary and series ($(cat "$work/ck/stop"), $same_series of 2)" \
    "$(cmp -s "$work/ck/s.csv" "$work/ck/whole.csv" && [ "$same_series" = 2 ] &&
        grep -q '^world 1 (evaporation 0.5; from step [1-9][0-9]*000): ' "$work/ck/out"
        echo $?)"

# A series thinned by --csv-every holds the full series' rows of every K-th step and of the
# last; with checkpoints, a resumed run continues it as it does the full one.
"$sim" --steps 5500 --randomize-seed 3 --csv "$work/full.csv" >/dev/null
"$sim" --steps 5500 --randomize-seed 3 --csv "$work/thin.csv" --csv-every 1000 >/dev/null
check "--csv-every 1000: every 1000th row of the full series and the last" "$(
    awk -F, 'NR == 1 || $1 % 1000 == 0 || $1 == 5500' "$work/full.csv" | cmp -s - "$work/thin.csv" &&
        [ "$(wc -l <"$work/thin.csv")" = 7 ]; echo $?)"
thin=(--randomize-seed 3 --csv-every 500 --checkpoint-every 1000)
"$sim" --steps 3000 "${thin[@]}" --csv "$work/t-whole.csv" --dump "$work/t-whole.json" >/dev/null
"$sim" --steps 2000 "${thin[@]}" --csv "$work/t.csv" --dump "$work/t.json" >/dev/null
"$sim" --resume "$work/t.json" --steps 1000 --csv-every 500 --checkpoint-every 1000 \
    --csv "$work/t.csv" --dump "$work/t.json" >/dev/null
check "a thinned series continued from its state: the uninterrupted run's" \
    "$(cmp -s "$work/t.csv" "$work/t-whole.csv"; echo $?)"
expect_error thin-resume "--csv: '$work/t.csv' is not the series of the state resumed: row 1 is not step 700's" \
    --resume "$work/t.json" --steps 10 --csv "$work/t.csv" --csv-every 700

# The pinned runs: the arguments, a tab, the summary; '#' starts a comment line. Each is pinned
# on several threads as on one.
pinned=0
while IFS=$'\t' read -r args want; do
    case $args in '' | '#'*) continue ;; esac
    read -ra argv <<<"$args"
    for threads in 1 3; do
        got=$("$sim" "${argv[@]}" --threads "$threads" </dev/null) || got="exit $?"
        check "pinned $args --threads $threads: got '$got'" "$([ "$got" = "$want" ]; echo $?)"
    done
    pinned=$((pinned + 1))
done <"$here/pinned_runs.txt"
check "pinned runs read from the table ($pinned)" "$([ "$pinned" -gt 0 ]; echo $?)"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
