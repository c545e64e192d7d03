#!/usr/bin/env bash
# scripts/slurm-match on a real one-node Slurm cluster started from a scratch folder (munged,
# slurmctld, slurmd, on ports of their own): 4 shards of a 40-game match, merged, must sum up
# as the same match played in one run. Shard 0 is held after 2 games and its runner killed there,
# then the task is requeued (`scontrol requeue`): the rerun must finish it with --resume, every
# game once. Every daemon started here is stopped by its pid at the end.
#   slurm_match_test.sh VESK_MATCH VESK MOST_FLIPS_ENGINE SLURM_MATCH_SCRIPT
set -euo pipefail
match=$1
vesk=$2
most_flips=$3
script=$4
source "$(dirname -- "$0")/../support/slurm_cluster.sh"
require_slurm

readonly shards=4 games=40 free_games=2 killed_shard=0
# Long enough for any wait below on a loaded machine; a healthy run needs a few seconds.
patience=120

work=$(mktemp -d)
chmod 755 "$work" # the munge and slurm users reach their folders through it
cluster=$work/cluster
gate=$work/gate
jobs=()

seconds_since() {
  awk -v begin="$1" -v end="$EPOCHREALTIME" 'BEGIN { printf "%.1f", end - begin }'
}

finish() {
  local status=$?
  trap - EXIT
  rm -f "$gate"
  if [ ${#jobs[@]} -gt 0 ]; then
    scancel "${jobs[@]}" 2> /dev/null || true
    wait_for "the cancelled jobs to end" eval '[ -z "$(squeue --noheader 2> /dev/null)" ]' || true
  fi
  [ $status = 0 ] || show_log_tails "$cluster"/log/* "$work"/script.out "$work"/match/*.out
  stop_cluster
  rm -rf "$work"
  exit $status
}
trap finish EXIT
trap 'exit 143' TERM INT

lines() { if [ -f "$1" ]; then wc -l < "$1"; else echo 0; fi; }
statistics() { grep -E '^([AB]: [0-9]+ win|pairs:|Elo of A against B:)' "$1"; }

begin=$EPOCHREALTIME
start_cluster "$cluster"
echo "cluster started in $(seconds_since "$begin") s"

options=(--games "$games" --black "$most_flips hold $free_games $gate" --white "$vesk --level 1"
  --timeout "$patience")
"$match" "${options[@]}" > "$work/whole.txt"

touch "$gate"
begin=$EPOCHREALTIME
VESK_MATCH=$match WAIT=1 "$script" "$shards" "$work/match" "${options[@]}" \
  > "$work/script.out" 2>&1 &
script_pid=$!
wait_for "the jobs to be submitted" \
  eval "grep -q 'merge in job' $work/script.out || ! kill -0 $script_pid 2> /dev/null"
read -r array merge < <(sed -n 's/.*job array \([0-9]*\), merge in job \([0-9]*\).*/\1 \2/p' \
  "$work/script.out")
jobs=("$array" "$merge")

killed=$work/match/shard-$killed_shard
wait_for "shard $killed_shard's first $free_games games" \
  eval "[ \$(lines $killed.ggf) = $free_games ]"
task=${array}_$killed_shard
# The task's runner (the first process of its batch step) alone, as `scancel --batch` would (which
# answers "try again later" while tasks of the array wait): it stops its engines itself.
task_job=$(scontrol --oneliner show job "$task" | sed 's/^JobId=\([0-9]*\) .*/\1/')
kill -TERM "$(scontrol listpids "$task_job" | awk '$3 == "batch" && $4 == 0 { print $1 }')"
wait_for "shard $killed_shard to stop" \
  eval "scontrol --oneliner show job $task | grep -q JobState=FAILED"
[ "$(lines "$killed.ggf")" = "$free_games" ]
scontrol requeue "$task"
rm "$gate"
echo "shard $killed_shard stopped after $free_games games and requeued"

wait_for "the array to end" eval "[ -z \"\$(squeue --noheader --jobs $array)\" ]"
array_seconds=$(seconds_since "$begin")
begin=$EPOCHREALTIME
wait "$script_pid" || {
  cat "$work/script.out"
  exit 1
}
echo "the array ran in $array_seconds s (the requeued task waits about 6 s to start again)," \
  "the merge in $(seconds_since "$begin") s"

merged=$work/match/summary.txt
echo "--- merged:"
cat "$merged"
echo "--- in one run:"
tail -n 6 "$work/whole.txt"
grep -qx "merged: $games games from $shards files, of $games planned" "$merged"
diff <(statistics "$merged") <(statistics "$work/whole.txt")

# The requeued shard: stopped once, then resumed; each of its games once in the record.
[ "$(grep -c 'stopped by signal' "$killed.out")" = 1 ]
grep -qx "resumed: $free_games games already played" "$killed.out"
numbers=$(grep -o 'GN\[[0-9]*\]' "$killed.ggf" | sort)
[ "$(wc -l <<< "$numbers")" = $((games / shards)) ]
[ -z "$(uniq -d <<< "$numbers")" ]
echo "the merged shards sum up as the match in one run; the requeued shard holds each game once"
