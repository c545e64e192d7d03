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
for program in munged mungekey slurmctld slurmd sbatch squeue scontrol; do
  if ! command -v "$program" > /dev/null; then
    echo "Slurm is not installed (Debian packages slurm-wlm and munge; no $program): skipped"
    exit 77
  fi
done
if [ "$(id -u)" != 0 ]; then
  echo "starting a Slurm cluster takes root (slurmd runs the jobs as their users): skipped"
  exit 77
fi

readonly shards=4 games=40 free_games=2 killed_shard=0
# Long enough for any wait below on a loaded machine; a healthy run needs a few seconds.
readonly patience=120

work=$(mktemp -d)
chmod 755 "$work" # the munge and slurm users reach their folders through it
cluster=$work/cluster
gate=$work/gate
jobs=()
pid_files=()

seconds_since() {
  awk -v begin="$1" -v end="$EPOCHREALTIME" 'BEGIN { printf "%.1f", end - begin }'
}

# Waits until the command succeeds, or fails the test naming what it waited for.
wait_for() {
  local what=$1
  shift
  local deadline=$((SECONDS + patience))
  until "$@"; do
    if [ $SECONDS -ge $deadline ]; then
      echo "gave up waiting for $what"
      return 1
    fi
    sleep 0.1
  done
}

stop_pid_file() {
  local pid
  pid=$(cat "$1" 2> /dev/null) || return 0
  kill "$pid" 2> /dev/null || return 0
  wait_for "process $pid ($1) to end" eval "! kill -0 $pid 2> /dev/null" || kill -KILL "$pid"
}

finish() {
  local status=$?
  trap - EXIT
  rm -f "$gate"
  if [ ${#jobs[@]} -gt 0 ]; then
    scancel "${jobs[@]}" 2> /dev/null || true
    wait_for "the cancelled jobs to end" eval '[ -z "$(squeue --noheader 2> /dev/null)" ]' || true
  fi
  if [ $status != 0 ]; then
    for log in "$cluster"/log/* "$work"/script.out "$work"/match/*.out; do
      [ -f "$log" ] && echo "--- $log" && tail -n 10 "$log"
    done
  fi
  # In the reverse order of their start: slurmd reports to the controller as it stops, and both
  # need munged.
  for ((index = ${#pid_files[@]} - 1; index >= 0; --index)); do
    stop_pid_file "${pid_files[index]}"
  done
  rm -rf "$work"
  exit $status
}
trap finish EXIT
trap 'exit 143' TERM INT

# A port nothing listens on (a connection to it is refused).
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    [ "$port" != "${1:-}" ] || continue
    (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null || break
  done
  echo "$port"
}

start_cluster() {
  install -d -o munge -g munge -m 755 "$cluster/munge"
  runuser -u munge -- mungekey --create --keyfile="$cluster/munge/munge.key"
  pid_files+=("$cluster/munge/munged.pid")
  runuser -u munge -- munged --socket="$cluster/munge/socket" \
    --key-file="$cluster/munge/munge.key" --pid-file="$cluster/munge/munged.pid" \
    --log-file="$cluster/munge/munged.log" --seed-file="$cluster/munge/seed"
  install -d -o slurm -g slurm "$cluster/state" "$cluster/run" "$cluster/log"
  install -d "$cluster/spool"
  local controller_port
  controller_port=$(free_port)
  # The node as slurmd sees it. A requeued job may start again cred_expire (here the least, 5)
  # seconds later, at the next pass of the scheduler (here every second, not every minute).
  cat > "$cluster/slurm.conf" << EOF
ClusterName=test
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$(free_port "$controller_port")
SlurmUser=slurm
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$cluster/munge/socket,cred_expire=5
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerParameters=sched_interval=1
ReturnToService=2
MailProg=/bin/true
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/run/slurmctld.pid
SlurmdPidFile=$cluster/run/slurmd.pid
SlurmctldLogFile=$cluster/log/slurmctld.log
SlurmdLogFile=$cluster/log/slurmd.log
$(slurmd -C | head -n 1) NodeAddr=127.0.0.1
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$cluster/slurm.conf
  pid_files+=("$cluster/run/slurmctld.pid")
  slurmctld
  # slurmd returns before it writes its pid file.
  pid_files+=("$cluster/run/slurmd.pid")
  slurmd
  wait_for "slurmd's pid file" test -s "$cluster/run/slurmd.pid"
  wait_for "the node to be idle" eval '[ "$(sinfo --noheader --format=%t 2> /dev/null)" = idle ]'
}

lines() { if [ -f "$1" ]; then wc -l < "$1"; else echo 0; fi; }
statistics() { grep -E '^([AB]: [0-9]+ win|pairs:|Elo of A against B:)' "$1"; }

begin=$EPOCHREALTIME
start_cluster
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
