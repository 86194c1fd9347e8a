#!/usr/bin/env bash
# Submits a Halvorn scan to Slurm: a job array of HALVORN_SHARDS tasks
# (scan.sbatch), then the merge (merge.sbatch), which starts once every task
# has succeeded and is cancelled if one fails.
#
#   examples/slurm/run.sh [--wait]
#
# --wait: return when the merge has ended, with status 0 only if it
# succeeded. The settings come from the environment (see scan.sbatch); the
# defaults scan the bundled example genes. Besides those:
#   HALVORN_SHARDS   tasks in the array (default: 3)
#   HALVORN_THREADS  CPUs of each task (default: 1)
#   HALVORN_SBATCH   further sbatch options for both jobs, e.g.
#                    "--partition=long --time=02:00:00"
set -euo pipefail

wait_flag=()
case "${1:-}" in
"") ;;
--wait) wait_flag=(--wait) ;;
*)
  echo "usage: $0 [--wait]" >&2
  exit 2
  ;;
esac

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
if [ -z "${HALVORN:-}" ]; then
  if [ -x "$repo/build/halvorn" ]; then HALVORN="$repo/build/halvorn"; else HALVORN=halvorn; fi
fi
export HALVORN
# Alignments by default; not when the genes come from variant calls or a list.
if [ -z "${HALVORN_VCF:-}" ] && [ -z "${HALVORN_ALIGNMENT_LIST:-}" ]; then
  export HALVORN_INPUTS="${HALVORN_INPUTS:-$repo/examples/scan}"
fi
export HALVORN_SHARDS="${HALVORN_SHARDS:-3}"
export HALVORN_OUT="${HALVORN_OUT:-halvorn-scan}"
threads="${HALVORN_THREADS:-1}"
read -r -a extra <<<"${HALVORN_SBATCH:-}"

# Slurm writes the logs, but does not make their folder.
mkdir -p "$HALVORN_OUT/logs" "$HALVORN_OUT/shards"
array_options=(--parsable "${extra[@]}" --array="1-$HALVORN_SHARDS" --cpus-per-task="$threads"
  --output="$HALVORN_OUT/logs/scan.%a.log" "$here/scan.sbatch")
merge_options=("${extra[@]}" --output="$HALVORN_OUT/logs/merge.log" "$here/merge.sbatch")

if [ ${#wait_flag[@]} -eq 0 ]; then
  array="$(sbatch "${array_options[@]}")"
  array="${array%%;*}"
  echo "scan: job array $array, $HALVORN_SHARDS tasks, logs in $HALVORN_OUT/logs"
  echo "merge: after every task of $array has succeeded, into $HALVORN_OUT/scan.tsv and scan.json"
  exec sbatch --dependency="afterok:$array" --kill-on-invalid-dep=yes "${merge_options[@]}"
fi

# Waiting: the array first, then the merge. (A merge cancelled because a task
# failed never ran, and 'sbatch --wait' would report its status as 0.)
status=0
array="$(sbatch --wait "${array_options[@]}")" || status=$?
array="${array%%;*}"
if [ "$status" -ne 0 ]; then
  failed="$(scontrol --oneliner show job "$array" 2>/dev/null |
    sed -n 's/.*ArrayTaskId=\([0-9]*\) .*JobState=\(FAILED\|CANCELLED\|TIMEOUT\|OUT_OF_MEMORY\|NODE_FAIL\).*/\1/p' |
    sort -n | tr '\n' ' ' | sed 's/ $//')"
  echo "scan: job array $array failed (tasks: ${failed:-see the logs}); logs in $HALVORN_OUT/logs; no merge" >&2
  echo "re-submit a failed task K, with the same HALVORN_* settings: HALVORN_SHARDS=$HALVORN_SHARDS sbatch --array=K $here/scan.sbatch; then the merge" >&2
  exit "$status"
fi
echo "scan: job array $array, $HALVORN_SHARDS tasks, done"
exec sbatch --wait "${merge_options[@]}"
