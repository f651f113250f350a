#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs examples/sweep.slurm on a real one-node Slurm cluster made for the purpose on this machine:
# slurmctld and slurmd with their own configuration, state and ports in a temporary folder, over
# munge. Submits the example as its job array (shorter worlds), merges the tasks' summaries and
# checks that the table equals the same sweep run whole by one ambrevil-sim; then stops the
# daemons and removes the folder. Needs root (or sudo) for the packages and the daemons.
#   tools/slurm-test.sh [BUILD]      (BUILD: a build folder with the runner, build by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
sim=$build/src/cli/ambrevil-sim
[ -x "$sim" ] || { echo "slurm-test.sh: no runner in $build" >&2; exit 1; }
# shellcheck source=tools/lib.sh
source "$root/tools/lib.sh"
need_packages slurm-wlm munge

work=$(mktemp -d)
chmod 755 "$work"
export SLURM_CONF=$work/slurm.conf
stop() {
  for daemon in slurmd slurmctld; do
    [ -s "$work/$daemon.pid" ] && as_root kill "$(cat "$work/$daemon.pid")" 2>/dev/null || true
  done
  sleep 1
  rm -rf "$work"
}
trap stop EXIT

# munge authenticates Slurm's messages; its key comes with the package.
if ! pgrep -x munged >/dev/null; then
  as_root mkdir -p /run/munge
  as_root chown munge:munge /run/munge
  # --force: it would refuse the log folder that the package leaves owned by another user.
  as_root munged --force
fi

mkdir -p "$work/state" "$work/spool" "$work/out"
cat >"$SLURM_CONF" <<CONF
ClusterName=ambrevil-test
SlurmctldHost=localhost
SlurmUser=root
AuthType=auth/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
SlurmctldPort=${AMBREVIL_SLURM_PORT:-16817}
SlurmdPort=$((${AMBREVIL_SLURM_PORT:-16817} + 1))
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
MpiDefault=none
NodeName=localhost CPUs=$(nproc) RealMemory=2000 State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
as_root env SLURM_CONF="$SLURM_CONF" slurmctld
as_root env SLURM_CONF="$SLURM_CONF" slurmd
for _ in $(seq 60); do
  sinfo -h -o %t 2>/dev/null | grep -qx idle && break
  sleep 1
done
sinfo -h -o %t | grep -qx idle || { echo "slurm-test.sh: the node did not come up" >&2; cat "$work"/*.log >&2; exit 1; }

steps=100
echo "== examples/sweep.slurm as a job array of 36 tasks, $steps steps each"
(cd "$root" && AMBREVIL_SIM="$sim" OUT="$work/out" STEPS=$steps \
  sbatch --wait --quiet --output="$work/out/slurm-%A_%a.log" examples/sweep.slurm)
parts=("$work"/out/part-*.csv)
[ ${#parts[@]} = 36 ] || { echo "slurm-test.sh: ${#parts[@]} of 36 tasks wrote a summary" >&2; exit 1; }
"$sim" --merge-summaries "$work/merged.csv" "${parts[@]}"
# The example's sweep, run whole on one machine.
"$sim" --quiet --steps $steps --evaporation 0.2:0.8:0.3 --mark 25,50,100 --runs 4 --randomize-seed 1 \
  --summary "$work/whole.csv" >/dev/null
if ! cmp -s "$work/merged.csv" "$work/whole.csv"; then
  echo "slurm-test.sh: the merged table differs from the whole sweep's" >&2
  diff "$work/merged.csv" "$work/whole.csv" >&2 || true
  exit 1
fi
echo "slurm-test.sh: 36 tasks merged, $(($(wc -l <"$work/whole.csv") - 1)) rows equal to the whole sweep's"

# Run again, as a requeued array is: every task is done and leaves its part as it is.
echo "== the job array again"
mkdir "$work/before"
cp -p "$work"/out/part-*.csv "$work/before/"
(cd "$root" && AMBREVIL_SIM="$sim" OUT="$work/out" STEPS=$steps \
  sbatch --wait --quiet --output="$work/out/again-%A_%a.log" examples/sweep.slurm)
for part in "$work"/before/part-*.csv; do
  if ! cmp -s "$part" "$work/out/$(basename "$part")" ||
    [ "$(stat -c %Y "$part")" != "$(stat -c %Y "$work/out/$(basename "$part")")" ]; then
    echo "slurm-test.sh: the array run again changed $(basename "$part")" >&2
    exit 1
  fi
done
echo "slurm-test.sh: run again, the 36 tasks left their parts as they were"
