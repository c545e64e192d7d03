#!/usr/bin/env bash
# Measures the protocol path against its floor: builds, feeds the same scripted 100 000-command
# session (whole games through move and showboard, passes included) to build/vesk and to the floor
# program (which only reads a line and writes the same number of bytes per command), and prints
# both times and their ratio. Then start-up time and peak memory against a trivial C++ program.
#   bench/protocol.sh [RUNS]    (median of RUNS runs each, default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
commands=100000
launches=500

cmake -S . -B build > /dev/null
cmake --build build -j"$(nproc)" --target vesk vesk-session > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/vesk-session "$commands" > "$work/session.txt"

# Bytes per command that the engine writes on each stream, for the floor to match.
build/vesk < "$work/session.txt" > "$work/out" 2> "$work/err"
out_bytes=$(( $(wc -c < "$work/out") / commands ))
err_bytes=$(( $(wc -c < "$work/err") / commands ))

cc -O2 -o "$work/floor" bench/floor.c
printf '#include <cstdio>\nint main() { char line[64]; if (std::fgets(line, sizeof line, stdin)) std::puts("=14"); }\n' \
  > "$work/trivial.cpp"
c++ -O2 -o "$work/trivial" "$work/trivial.cpp"
printf '14 ready\n5 quit\n' > "$work/ready.txt"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Median wall time in seconds of `runs` runs of a command reading $1.
median_time() {
  local input=$1; shift
  for _ in $(seq "$runs"); do
    local begin end
    begin=$(date +%s.%N)
    "$@" < "$input" > /dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $begin" | bc -l
  done | median
}

# Median time of `launches` starts, each answering its first command.
median_startup() {
  for _ in $(seq "$runs"); do
    local begin end
    begin=$(date +%s.%N)
    for _ in $(seq "$launches"); do "$@" < "$work/ready.txt" > /dev/null 2>&1; done
    end=$(date +%s.%N)
    echo "$end - $begin" | bc -l
  done | median
}

# Median peak resident memory in KiB over 21 starts answering one command.
peak_kib() {
  for _ in $(seq 21); do
    /usr/bin/time -f '%M' "$@" < "$work/ready.txt" > /dev/null 2> "$work/mem" || true
    tail -n 1 "$work/mem"
  done | median
}

engine=$(median_time "$work/session.txt" build/vesk)
floor=$(median_time "$work/session.txt" "$work/floor" "$out_bytes" "$err_bytes")
echo "session: $commands commands, $out_bytes + $err_bytes bytes per command (stdout + stderr)"
printf 'vesk   %8.3f s\nfloor  %8.3f s\nratio  %8.2f\n' "$engine" "$floor" "$(echo "$engine / $floor" | bc -l)"

engine_start=$(median_startup build/vesk)
trivial_start=$(median_startup "$work/trivial")
echo "start-up to the first response, $launches launches:"
printf 'vesk   %8.3f s\ntrivial%8.3f s\nratio  %8.2f\n' "$engine_start" "$trivial_start" \
  "$(echo "$engine_start / $trivial_start" | bc -l)"

engine_peak=$(peak_kib build/vesk)
trivial_peak=$(peak_kib "$work/trivial")
echo "peak memory (maximum resident set):"
printf 'vesk   %8d KiB\ntrivial%8d KiB\nratio  %8.2f\n' "$engine_peak" "$trivial_peak" \
  "$(echo "$engine_peak / $trivial_peak" | bc -l)"
