# A one-node Slurm cluster for the tests, sourced by them: munged, slurmctld and slurmd started
# from a scratch folder on ports of their own, stopped by their pids.
#   require_slurm             skips the test (status 77) without Slurm, munge or root
#   start_cluster FOLDER      starts the cluster with its files in FOLDER, exports SLURM_CONF
#   stop_cluster              stops every daemon started, in the reverse order
#   wait_for WHAT COMMAND...  waits until COMMAND succeeds, or fails naming WHAT
# `patience` (seconds, default 120) bounds every wait.

: "${patience:=120}"
cluster_pid_files=()

require_slurm() {
  local program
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
}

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

# A port nothing listens on (a connection to it is refused), other than $1.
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
  local cluster=$1 controller_port
  install -d -o munge -g munge -m 755 "$cluster/munge"
  runuser -u munge -- mungekey --create --keyfile="$cluster/munge/munge.key"
  cluster_pid_files+=("$cluster/munge/munged.pid")
  runuser -u munge -- munged --socket="$cluster/munge/socket" \
    --key-file="$cluster/munge/munge.key" --pid-file="$cluster/munge/munged.pid" \
    --log-file="$cluster/munge/munged.log" --seed-file="$cluster/munge/seed"
  install -d -o slurm -g slurm "$cluster/state" "$cluster/run" "$cluster/log"
  install -d "$cluster/spool"
  controller_port=$(free_port)
  # A requeued job may start again cred_expire (here the least, 5) seconds later, at the next
  # pass of the scheduler (here every second, not every minute).
  cat > "$cluster/slurm.conf" << CONF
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
CONF
  export SLURM_CONF=$cluster/slurm.conf
  cluster_pid_files+=("$cluster/run/slurmctld.pid")
  slurmctld
  # slurmd returns before it writes its pid file.
  cluster_pid_files+=("$cluster/run/slurmd.pid")
  slurmd
  wait_for "slurmd's pid file" test -s "$cluster/run/slurmd.pid"
  wait_for "the node to be idle" eval '[ "$(sinfo --noheader --format=%t 2> /dev/null)" = idle ]'
}

# slurmd reports to the controller as it stops, and both need munged.
stop_cluster() {
  local index
  for ((index = ${#cluster_pid_files[@]} - 1; index >= 0; --index)); do
    stop_pid_file "${cluster_pid_files[index]}"
  done
  cluster_pid_files=()
}

# The last lines of each of the given files that exists (the cluster's and the jobs' logs), for
# the output of a test that failed.
show_log_tails() {
  local log
  for log in "$@"; do
    if [ -f "$log" ]; then
      echo "--- $log"
      tail -n 10 "$log"
    fi
  done
}
