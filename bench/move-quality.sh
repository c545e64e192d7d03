#!/usr/bin/env bash
# bench/move-quality.sh [DEPTH] ENGINE... < PROBLEMS.obf: the move an NBoard engine chooses at
# `set depth DEPTH` (default 10) for every position of a problem file (one position a line with
# the exact value of every move, as the standard endgame sets), against those values: per
# position the move, its value, the best value and the discs the move gives away, then how many
# moves were optimal and the mean loss. ENGINE is the engine's command and arguments, such as
# `build/vesk --nboard`; each position gets an engine of its own, without a clock.
set -euo pipefail
depth=10
if [[ ${1:-} =~ ^[1-9][0-9]*$ ]]; then
  depth=$1
  shift
fi
if [ $# = 0 ]; then
  sed -n '2,7s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
positions=0
optimal=0
lost=0
printf '%-3s %-7s %-5s %6s %6s %5s\n' '#' empties move value best loss
while read -r board side rest; do
  [ -n "$board" ] || continue
  positions=$((positions + 1))
  squares=${board//X/*}
  empties=${board//[^-]/}
  # "X;" or "O;": the semicolon starts the list of moves.
  colour=${side%;}
  colour=${colour/X/*}
  answer=$(printf 'nboard 2\nset depth %d\nset game (;GM[Othello]PB[a]PW[b]TY[8]BO[8 %s %s];)\ngo\n' \
    "$depth" "$squares" "$colour" | "$@" | sed -n 's/^=== \([a-hA-H][1-8]\).*/\1/p')
  if [ -z "$answer" ]; then
    echo "move-quality: position $positions: the engine gave no move" >&2
    exit 1
  fi
  move=${answer^^}
  # "A2:+38; C7:+36; ..." lists every move, best first.
  best=$(sed -n 's/^ *[A-H][1-8]:\([-+0-9]*\).*/\1/p' <<< "$rest")
  value=$(tr ';' '\n' <<< "$rest" | sed -n "s/^ *$move:\([-+0-9]*\)\$/\1/p")
  if [ -z "$value" ]; then
    echo "move-quality: position $positions: $move is no move the file lists" >&2
    exit 1
  fi
  loss=$((best - value))
  [ "$loss" != 0 ] || optimal=$((optimal + 1))
  lost=$((lost + loss))
  printf '%-3d %-7d %-5s %6d %6d %5d\n' "$positions" "${#empties}" "$move" "$value" "$best" "$loss"
done
awk -v n="$positions" -v o="$optimal" -v l="$lost" \
  'BEGIN { printf "%d of %d optimal, mean loss %.2f discs\n", o, n, n ? l / n : 0 }'
