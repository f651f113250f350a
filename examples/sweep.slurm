#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A parameter sweep as a Slurm job array: one ambrevil-sim command, the whole sweep, of which each
# array task runs its own world (--worlds, by its task number). 3 rates x 3 marks x 4 runs = 36
# worlds (0 .. 35), in the order `ambrevil-sim ... --list` prints them with their values; change
# the lists and --array together.
#
#   mkdir -p sweep-out && sbatch examples/sweep.slurm   (from the repository, after building;
#                                                    Slurm needs the log folder to exist)
#   SLURM_ARRAY_TASK_ID=5 bash examples/sweep.slurm   (one task, to try it without Slurm)
#
# When all tasks are done, one table of the whole sweep:
#   build/src/cli/ambrevil-sim --merge-summaries sweep-out/summary.csv sweep-out/part-*.csv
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
task=${SLURM_ARRAY_TASK_ID:?run with sbatch, or set SLURM_ARRAY_TASK_ID}

mkdir -p "$out"
sweep=(--steps "$steps" --evaporation 0.2:0.8:0.3 --mark "25,50,100" --runs 4 --randomize-seed 1
    --checkpoint-every 500 --csv "$out/counts-{world}.csv" --dump "$out/state-{world}.json")
# One command, however often the task is run: a task stopped (a time limit, a preemption) left a
# record beside its summary and goes on from its world's last checkpoint; a task completed before
# leaves its summary as it is; a task never begun begins.
"$sim" --quiet "${sweep[@]}" --worlds "$task" --summary "$out/part-$task.csv" --continue
