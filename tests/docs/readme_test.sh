#!/usr/bin/env bash
# Every command README.md shows runs as written, so that the front door never shows one that
# fails. The README keeps its commands in ```sh blocks and what they print in ```text blocks;
# any other code block fails this test, so that no command escapes it. Each line of an sh block
# (a line ending in a backslash goes on in the next) runs in order, with bash, from a scratch
# folder laid out as the checkout (each of its entries linked there) whose build/ leads to
# BINARY_DIR, so that what the commands write stays out of the source tree. Treated apart:
# - scripts/test-all, the full test run, which runs this test: not run;
# - a command of `cmake ... && cmake --build ...` steps: the configure and build steps are not
#   run (the build under test is made already); the targets they name must be built programs in
#   BINARY_DIR, and the steps after them run;
# - a command that needs a program that is not installed (gtp-rhino): skipped, with a message.
# A text block shows the end of what the last command before it prints (standard error
# included): the command's last lines must be the block's. A line that holds a duration or a rate
# (a number followed by " s" or by a word and "/s") differs from run to run: there, only the
# numbers may differ.
#   tests/docs/readme_test.sh SOURCE_DIR BINARY_DIR
set -uo pipefail
source_dir=$(realpath "${1:?usage: readme_test.sh SOURCE_DIR BINARY_DIR}")
binary_dir=$(realpath "${2:?usage: readme_test.sh SOURCE_DIR BINARY_DIR}")
readme=$source_dir/README.md
readonly seconds_per_command=120

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
  [ -e "$entry" ] || continue
  case ${entry##*/} in build | build-* | .git) continue ;; esac
  ln -s "$entry" "$scratch/${entry##*/}"
done
ln -s "$binary_dir" "$scratch/build"

# Code blocks other than sh and text, and indented ones, would hide commands from this test.
stray=$(awk '
  /^```/ {
    if (!fenced && $0 != "```sh" && $0 != "```text") print FILENAME ":" NR ": a ```" substr($0, 4) " block"
    fenced = !fenced; next
  }
  !fenced && /^    [^ *-]/ && previous ~ /^[ \t]*$/ { print FILENAME ":" NR ": an indented code block" }
  { previous = $0 }' "$readme")
if [ -n "$stray" ]; then
  echo "$stray"
  echo "README.md: put commands in \`\`\`sh blocks and their output in \`\`\`text blocks"
  exit 1
fi

# The commands of the sh blocks, one a line, continuation lines joined.
mapfile -t commands < <(awk '
  /^```/ { inside = !fenced && $0 == "```sh"; fenced = !fenced; next }
  !inside { next }
  /\\$/ { line = line substr($0, 1, length($0) - 1); next }
  { print line $0; line = "" }' "$readme")

# Each text block, as expected.N in the scratch folder, N the index in `commands` of the last
# command before it.
awk -v dir="$scratch" '
  /^```/ {
    if (!fenced && $0 == "```text") { text = dir "/expected." (count - 1); printf "" > text }
    else if (text != "") { close(text); text = "" }
    inside = !fenced && $0 == "```sh"; fenced = !fenced; next
  }
  text != "" { print > text; next }
  inside && !/\\$/ { ++count }' "$readme"

# The lines of standard input, those that hold a duration or a rate with their numbers as "#".
varying_masked() {
  sed -E '/[0-9] s([ :,;)]|$)|[0-9] [a-z]+\/s/ s/[0-9]+(\.[0-9]+)?/#/g'
}

ran=0
skipped=0
failed=0
compared=0
for index in "${!commands[@]}"; do
  command=${commands[$index]}
  [ -n "${command// /}" ] || continue
  if [ "$command" = scripts/test-all ]; then
    echo "not run: $command (the full test run, which runs this test)"
    skipped=$((skipped + 1))
    continue
  fi
  if [[ $command == *gtp-rhino* ]] && [ ! -x /usr/games/gtp-rhino ]; then
    echo "skipped: $command (/usr/games/gtp-rhino is not installed: Debian package grhino)"
    skipped=$((skipped + 1))
    continue
  fi
  if [[ $command == "cmake "* ]]; then
    rest=
    missing=
    while IFS= read -r step; do
      if [[ $step == "cmake "* ]]; then
        if [[ $step == *" --target "* ]]; then
          for target in ${step#* --target }; do
            [ -x "$binary_dir/$target" ] || missing+=" $target"
          done
        fi
      else
        rest+="${rest:+ && }$step"
      fi
    done < <(sed 's/ && /\n/g' <<< "$command")
    if [ -n "$missing" ]; then
      echo "FAILED: $command"
      echo "  it builds targets that $binary_dir lacks:$missing"
      failed=$((failed + 1))
      continue
    fi
    echo "checked, not run: the configure and build steps of: $command"
    command=$rest
    [ -n "$command" ] || continue
  fi
  echo "\$ $command"
  output=$(cd "$scratch" && timeout "$seconds_per_command" bash -o pipefail -c "$command" 2>&1)
  status=$?
  ran=$((ran + 1))
  if [ $status != 0 ]; then
    echo "FAILED with status $status; the end of its output:"
    tail -n 20 <<< "$output" | sed 's/^/  /'
    failed=$((failed + 1))
  elif [ -f "$scratch/expected.$index" ]; then
    expected=$scratch/expected.$index
    if ! diff <(varying_masked < "$expected") \
      <(tail -n "$(wc -l < "$expected")" <<< "$output" | varying_masked) > "$scratch/differences"; then
      echo "FAILED: its output does not end as README.md shows (< README, > printed):"
      sed 's/^/  /' "$scratch/differences"
      failed=$((failed + 1))
    else
      compared=$((compared + 1))
    fi
  fi
done
echo "README.md: $ran commands ran, $failed failed, $skipped not run; $compared outputs as shown"
[ "$ran" -gt 0 ] && [ "$failed" = 0 ]
