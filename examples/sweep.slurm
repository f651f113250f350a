#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A parameter sweep as a Slurm job array: each array task is one ambrevil-sim process with one
# evaporation rate, one mark strength and its own randomize seed, taken from its task number.
# 3 rates x 3 marks x 4 seeds = 36 tasks (0 .. 35); change the lists and --array together.
#
#   mkdir -p sweep-out && sbatch examples/sweep.slurm   (from the repository, after building;
#                                                    Slurm needs the log folder to exist)
#   SLURM_ARRAY_TASK_ID=5 bash examples/sweep.slurm   (one task, to try it without Slurm)
#
#SBATCH --job-name=ambrevil-sweep
#SBATCH --array=0-35
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
#SBATCH --time=00:30:00
#SBATCH --output=sweep-out/slurm-%A_%a.log
#SBATCH --requeue
set -euo pipefail
root=${SLURM_SUBMIT_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
sim=${AMBREVIL_SIM:-$root/build/src/cli/ambrevil-sim}
out=${OUT:-sweep-out}
steps=${STEPS:-2000}
rates=(0.2 0.5 0.8)
marks=(25 50 100)
seeds=4

task=${SLURM_ARRAY_TASK_ID:?run with sbatch, or set SLURM_ARRAY_TASK_ID}
count=$((${#rates[@]} * ${#marks[@]} * seeds))
if [ "$task" -ge "$count" ]; then
    echo "task $task is past the $count combinations; shorten --array" >&2
    exit 2
fi
rate=${rates[$((task / (${#marks[@]} * seeds)))]}
mark=${marks[$((task / seeds % ${#marks[@]}))]}
seed=$((task % seeds + 1))

mkdir -p "$out"
name="$out/e$rate-m$mark-s$seed"
# The state is saved every 500 steps, each time complete or not at all, and the series grows with
# it: at every save it holds every row up to that step. A task that was stopped (a time limit, a
# preemption) goes on from its last save when it is run again, and continues its series, so that
# it ends as the task would have ended uninterrupted.
values=(--evaporation "$rate" --mark "$mark")
state="$name.state.json"
if [ -s "$state" ]; then
    done_steps=$(grep -o '"step_count":[0-9]*' "$state" | cut -d: -f2)
    "$sim" --quiet --resume "$state" --steps $((steps - done_steps)) "${values[@]}" \
        --checkpoint-every 500 --dump "$state" --csv "$name.csv" --summary "$name.summary"
else
    "$sim" --quiet --steps "$steps" "${values[@]}" --randomize-seed "$seed" \
        --checkpoint-every 500 --dump "$state" --csv "$name.csv" --summary "$name.summary"
fi
# When all tasks are done:
#   { echo "evaporation,mark,$(head -n 1 "$(ls sweep-out/*.summary | head -n 1)")"
#     for f in sweep-out/*.summary; do
#       echo "$(basename "$f" .summary | sed 's/^e\(.*\)-m\(.*\)-s.*$/\1,\2/'),$(tail -n 1 "$f")"
#     done; } > sweep-out/results.csv
