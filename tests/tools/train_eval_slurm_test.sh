#!/usr/bin/env bash
# scripts/train-eval with SLURM=1 on a real one-node Slurm cluster started from a scratch folder:
# each round's shards as a job array, merged by a job; the weights and the statistics fitted for
# them must be those of the same run with the shards run by GNU parallel, byte for byte. Every
# daemon started here is stopped by its pid at the end.
#   train_eval_slurm_test.sh VESK VESK_MATCH VESK_TRAIN VESK_MPC TRAIN_EVAL_SCRIPT
set -euo pipefail
script=$5
source "$(dirname -- "$0")/../support/slurm_cluster.sh"
require_slurm
if ! command -v parallel > /dev/null; then
  echo "GNU parallel is not installed (Debian package 'parallel'): skipped"
  exit 77
fi

work=$(mktemp -d)
chmod 755 "$work" # the munge and slurm users reach their folders through it
finish() {
  local status=$?
  trap - EXIT
  [ -z "${SLURM_CONF:-}" ] || scancel --user=root 2> /dev/null || true
  [ $status = 0 ] || show_log_tails "$work"/cluster/log/* "$work"/*.out "$work"/slurm/round*/*.out
  stop_cluster
  rm -rf "$work"
  exit $status
}
trap finish EXIT
trap 'exit 143' TERM INT

mkdir "$work/build"
for program in "$1" "$2" "$3" "$4"; do ln -s "$program" "$work/build/$(basename "$program")"; done
export BUILD=$work/build GAMES0=6 GAMES1=8 SHARDS=3 JOBS=2 COMPARE= TRAIN="--exact 8" \
  MPC="--games 32 --depth 3 --solve-empties 10"

"$script" "$work/parallel" > "$work/parallel.out"
start_cluster "$work/cluster"
SLURM=1 "$script" "$work/slurm" > "$work/slurm.out"
cat "$work/slurm.out"
for round in round0 round1; do
  grep -q "shards in job array" "$work/slurm/$round/jobs"
  ls "$work/slurm/$round"/shard-{0,1,2}.out > /dev/null
done
grep -qx 'merged: 8 games from 3 files, of 8 planned' "$work/slurm/round1/summary.txt"
cmp "$work/parallel/vesk.weights" "$work/slurm/vesk.weights"
cmp "$work/parallel/vesk.mpc" "$work/slurm/vesk.mpc"
echo "the job arrays trained the weights (and fitted the statistics) of GNU parallel's shards"
