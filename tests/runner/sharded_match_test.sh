#!/usr/bin/env bash
# The sharded-match recipe for real: three shards run side by side by GNU parallel, merged; the
# merged summary must equal the summary of one record holding the same games. Without parallel
# the script must say how to install it.
#   sharded_match_test.sh VESK_MATCH MOST_FLIPS_ENGINE SHARDED_MATCH_SCRIPT
set -euo pipefail
match=$1
most_flips=$2
script=$3
# Without parallel the script says how to install it (nothing else on this PATH either).
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
if message=$(PATH=$empty "$BASH" "$script" 3 "$empty/shards" 2>&1); then
  echo "sharded-match ran without parallel"
  exit 1
fi
echo "$message"
grep -q "^sharded-match: GNU parallel is not installed; install it with 'sudo apt-get install parallel'" \
  <<< "$message"

if ! command -v parallel > /dev/null; then
  echo "GNU parallel is not installed (Debian package 'parallel'): skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$empty" "$work"' EXIT

merged=$(VESK_MATCH=$match JOBS=3 "$script" 3 "$work/shards" --games 24 --black "$most_flips" \
  --concurrency 2 -- --sprt -20 20)
echo "$merged"
grep -qx 'merged: 24 games from 3 files, of 24 planned' <<< "$merged"
cat "$work"/shards/shard-*.ggf > "$work/all.ggf"
whole=$("$match" --merge "$work/all.ggf" --sprt -20 20)
diff <(grep -v '^merged:' <<< "$merged") <(grep -v '^merged:' <<< "$whole")
echo "the merged shards sum up as one record of the same games"
