#!/usr/bin/env bash
# Measures how --concurrency fills the machine: Vesk against Vesk, GAMES games (default 1000) at
# --concurrency 1, 2 and 4, RUNS times each (default 3, the levels taking turns so that a busy
# moment hits them alike); prints the median games/s per level and its ratio to one game at a
# time, with the load average before and after, since other work on the machine skews the figures.
# With RECORD_DIR each run also keeps its record there, in a new file (on a real disk, to measure
# the syncs that make every game durable).
#   bench/concurrency.sh [RUNS] [GAMES] [RECORD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
games=${2:-1000}
record_dir=${3:-}
levels=(1 2 4)

cmake -S . -B build > /dev/null
cmake --build build -j"$(nproc)" --target vesk vesk-match > /dev/null

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Games per second of one run, from the runner's last line ("1000 games in 9.31 s: 107.4 games/s").
rate() {
  local record=()
  if [ -n "$record_dir" ]; then
    record=(--record "$record_dir/concurrency-bench-$$.ggf")
    rm -f "${record[1]}"
  fi
  build/vesk-match --games "$games" --concurrency "$1" "${record[@]}" | tail -n 1 |
    sed -E 's|.*: ([0-9.]+) games/s.*|\1|'
  [ -z "$record_dir" ] || rm -f "${record[1]}"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg), $(nproc) processors"
for ((run = 1; run <= runs; ++run)); do
  for level in "${levels[@]}"; do rate "$level" >> "$work/$level"; done
done
echo "load average after:  $(cut -d ' ' -f 1-3 /proc/loadavg)"

echo "Vesk against Vesk, $games games${record_dir:+ recorded in $record_dir}, median of $runs runs:"
printf '%-12s %9s %7s   %s\n' concurrency games/s ratio "all runs"
base=$(median < "$work/1")
for level in "${levels[@]}"; do
  rate=$(median < "$work/$level")
  printf '%-12s %9.1f %7.2f   %s\n' "$level" "$rate" "$(echo "$rate / $base" | bc -l)" \
    "$(paste -sd ' ' "$work/$level")"
done
