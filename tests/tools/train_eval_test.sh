#!/usr/bin/env bash
# scripts/train-eval on a few games, its shards run by GNU parallel, with a third round and expert
# games: a run stopped by a signal
# and run again, and a run whose shard records were cut as a killed runner leaves them (a game
# half written) and run again, must give the records, the weights and the statistics of a run never
# stopped.
#   train_eval_test.sh VESK VESK_MATCH VESK_TRAIN VESK_MPC TRAIN_EVAL_SCRIPT
set -euo pipefail
script=$5
if ! command -v parallel > /dev/null; then
  echo "GNU parallel is not installed (Debian package 'parallel'): skipped"
  exit 77
fi
work=$(mktemp -d)
group=
finish() {
  local status=$?
  [ -z "$group" ] || kill -TERM -- "-$group" 2> /dev/null || true
  rm -rf "$work"
  exit $status
}
trap finish EXIT
# The four programs in one folder, as BUILD names it.
mkdir "$work/build"
for program in "$1" "$2" "$3" "$4"; do ln -s "$program" "$work/build/$(basename "$program")"; done
export BUILD=$work/build GAMES0=6 GAMES1=12 GAMES2=24 LEVELS2="1 2" SHARDS=3 JOBS=2 COMPARE= \
  EXPERT=$(dirname -- "$script")/../tests/data/expert_games.txt \
  TRAIN="--exact 8 --held-out 3" MPC="--games 32 --depth 3 --solve-empties 10"

# The records' games, without what differs from run to run: dates, move times, the folder.
games() {
  local dir=$1 round
  for round in round0 round1 round2-10 round2-16 round2-22 round2-28; do
    sed -e 's/DT\[[^]]*\]//; s#//[0-9.]*\]#]#g' -e "s#$dir#DIR#g" "$dir/$round"/shard-*.ggf
  done
}

"$script" "$work/whole" > "$work/whole.out"
grep -qx 'merged: 12 games from 3 files, of 12 planned' "$work/whole/round1/summary.txt"
grep -qx 'merged: 6 games from 3 files, of 6 planned' "$work/whole/round2-28/summary.txt"
# The final fit counts the twelve expert games beside the 42 of the rounds.
grep -q ' positions from 54 games (' "$work/whole/vesk.report"

# Stopped by a signal once round 1 has begun (or later: the run is short).
setsid "$script" "$work/stopped" > "$work/stopped.out" 2>&1 &
group=$!
until [ -s "$work/stopped/round1/shard-0.ggf" ] || ! kill -0 "$group" 2> /dev/null; do
  sleep 0.05
done
kill -TERM -- "-$group" 2> /dev/null || true
wait "$group" || true
group=
stopped_at=$(cat "$work"/stopped/round1/shard-*.ggf 2> /dev/null | wc -l)
"$script" "$work/stopped" > "$work/stopped.out"
echo "stopped with $stopped_at games of round 1 played, then finished"
diff <(games "$work/whole") <(games "$work/stopped")
cmp "$work/whole/vesk.weights" "$work/stopped/vesk.weights"

# A killed runner's record: its first game and half of the next, the fits to do again.
cut=$work/stopped/round1/shard-1.ggf
{
  head -n 1 "$cut"
  sed -n 2p "$cut" | head -c 100
} > "$cut.part"
mv "$cut.part" "$cut"
rm "$work/stopped/round1/summary.txt" "$work/stopped/vesk.report"
"$script" "$work/stopped" > "$work/cut.out"
diff <(games "$work/whole") <(games "$work/stopped")
cmp "$work/whole/vesk.weights" "$work/stopped/vesk.weights"
cmp "$work/whole/vesk.mpc" "$work/stopped/vesk.mpc"
grep -qx 'resumed: 1 games already played' "$work/stopped/round1/shard-1.out"
echo "a stopped run and a run from cut records finish with the files of a run never stopped"

# Stopped in the final fit's labels, after its first ten stages: the fit takes them up again.
rm "$work/stopped/vesk.report" "$work/stopped/vesk.weights"
rm "$work/stopped/vesk.checkpoint"/stage-1[0-4].labels
kept=$(($(cat "$work/stopped/vesk.checkpoint"/stage-*.labels | wc -l) - 10))
"$script" "$work/stopped" > "$work/labels.out"
cmp "$work/whole/vesk.weights" "$work/stopped/vesk.weights"
positions=$(sed -n '1s/ positions from .*//p' "$work/stopped/vesk.report")
grep -qx "labels of $kept of $positions positions read from $work/stopped/vesk.checkpoint" \
  "$work/stopped/vesk.report"
echo "a fit stopped in its labels finishes from the labels it had made, with the same weights"
