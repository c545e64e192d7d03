#!/usr/bin/env bash
# Plays a scripted game through the engine under valgrind: no memory error and nothing definitely
# lost (the game record lives for the whole run and may show as still reachable).
set -euo pipefail
engine=$1
script=$2
valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
  "$engine" < "$script" > /dev/null 2> /dev/null
