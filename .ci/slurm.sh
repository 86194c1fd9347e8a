#!/usr/bin/env bash
# A one-node Slurm cluster for CI, run as root without systemd.
#
#   .ci/slurm.sh up DIR     start munged, slurmctld and slurmd with their
#                           configuration, state, spool, logs and pid files in
#                           DIR (created if missing), and wait until the node
#                           is idle; then use it with SLURM_CONF=DIR/slurm.conf
#   .ci/slurm.sh down DIR   stop the daemons that 'up DIR' started, by the
#                           process ids in DIR/*.pid, and nothing else
#
# munged listens on a socket of its own in DIR, so a munged the machine already
# runs is left alone. It uses a copy of /etc/munge/munge.key, made when missing.
# Needs Debian's slurm-wlm and munge (Slurm 22.05). The ports are 6817 and 6818
# unless HALVORN_SLURMCTLD_PORT and HALVORN_SLURMD_PORT say otherwise.
set -euo pipefail

usage() {
  echo "usage: $0 up|down DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
action="$1"
dir="$2"

# Stops the process whose id is in pid file $1, if it still runs: SIGTERM, up
# to 20 s for it to end, then SIGKILL.
stop_pid_file() {
  local file="$1" pid
  [ -s "$file" ] || return 0
  pid="$(cat "$file")"
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 200); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "slurm.sh: $(basename "$file" .pid) (pid $pid) did not stop within 20 s; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  rm -f "$file"
}

down() {
  # slurmd first: it hands its jobs' ends to slurmctld; munged last, as both use it.
  stop_pid_file "$dir/slurmd.pid"
  stop_pid_file "$dir/slurmctld.pid"
  stop_pid_file "$dir/munged.pid"
}

show_logs() {
  for log in "$dir"/munged.log "$dir"/slurmctld.log "$dir"/slurmd.log; do
    [ -f "$log" ] || continue
    echo "---- $log (last 30 lines)" >&2
    tail -n 30 "$log" >&2
  done
}

# Waits up to $1 seconds for the pid file $2 to name a live process.
wait_pid_file() {
  local seconds="$1" file="$2"
  for _ in $(seq 1 $((seconds * 10))); do
    if [ -s "$file" ] && kill -0 "$(cat "$file")" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  echo "slurm.sh: $(basename "$file" .pid) did not start within $seconds s" >&2
  return 1
}

up() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "slurm.sh: run it as root: the daemons and the jobs run as root" >&2
    exit 1
  fi
  mkdir -p "$dir/state" "$dir/spool"
  # Every folder above munged's socket must be open to all (it checks).
  chmod 755 "$dir"
  dir="$(cd "$dir" && pwd)"
  for pid_file in "$dir"/munged.pid "$dir"/slurmctld.pid "$dir"/slurmd.pid; do
    if [ -s "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null; then
      echo "slurm.sh: $pid_file names a running process; run '$0 down $dir' first" >&2
      exit 1
    fi
  done

  local key=/etc/munge/munge.key
  if [ ! -s "$key" ]; then
    mkdir -p /etc/munge
    mungekey --create --keyfile="$key"
  fi
  # munged refuses a key that is not its own user's or that others may read:
  # it runs as root here, on a copy, so the system's key keeps its owner.
  install -m 600 -o root -g root "$key" "$dir/munge.key"

  local host cpus memory
  host="$(hostname -s)"
  cpus="$(nproc)"
  # The memory slurmd itself finds, so that it never reports less than
  # configured (which would drain the node).
  memory="$(slurmd -C | sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p')"
  [ -n "$memory" ] || memory=1

  cat >"$dir/slurm.conf" <<EOF
# One node, every daemon as root; written by .ci/slurm.sh. The addresses
# are given so that the host name need not resolve.
ClusterName=halvorn-ci
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=${HALVORN_SLURMCTLD_PORT:-6817}
SlurmdPort=${HALVORN_SLURMD_PORT:-6818}
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge.socket
ProctrackType=proctrack/pgid
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
SchedulerType=sched/backfill
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
# Short waits, so that a test's jobs start and end promptly: batch jobs are
# scheduled as soon as a job ends, not up to 3 s later.
SchedulerParameters=batch_sched_delay=0
KillWait=5
# Without accounting, scontrol is where ended jobs' states are read: 5 min.
MinJobAge=300
InactiveLimit=0
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=ci Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF="$dir/slurm.conf"

  munged --socket="$dir/munge.socket" --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" \
    --seed-file="$dir/munged.seed" --key-file="$dir/munge.key" || {
    show_logs
    exit 1
  }
  wait_pid_file 10 "$dir/munged.pid" || {
    show_logs
    exit 1
  }
  # -c: a clean start, no jobs or nodes kept from an earlier cluster in DIR.
  slurmctld -c || {
    show_logs
    down
    exit 1
  }
  wait_pid_file 20 "$dir/slurmctld.pid" || {
    show_logs
    down
    exit 1
  }
  slurmd || {
    show_logs
    down
    exit 1
  }
  wait_pid_file 20 "$dir/slurmd.pid" || {
    show_logs
    down
    exit 1
  }

  # The node registers within a few seconds; 60 s covers a loaded machine.
  local state=""
  for _ in $(seq 1 120); do
    state="$(sinfo --noheader --nodes="$host" --format=%T 2>/dev/null || true)"
    [ "$state" = "idle" ] && break
    sleep 0.5
  done
  if [ "$state" != "idle" ]; then
    echo "slurm.sh: node $host is '${state:-unknown}' after 60 s, not idle" >&2
    show_logs
    down
    exit 1
  fi
  echo "slurm.sh: node $host idle ($cpus CPUs, $memory MB); SLURM_CONF=$dir/slurm.conf"
}

case "$action" in
up) up ;;
down)
  [ -d "$dir" ] || exit 0
  down
  ;;
*) usage ;;
esac
