#!/usr/bin/env bash
# One shard of a Halvorn scan, as one task of a Slurm job array:
#
#   sbatch --array=1-N scan.sbatch
#
# Task K scans gene i (from 0, in input order) when i mod N == K - 1 and
# writes $HALVORN_OUT/shards/shard.K.json; merge.sbatch then joins the shards.
# examples/slurm/run.sh submits both with the settings below, taken from the
# environment (sbatch passes it on):
#   HALVORN                the program (default: halvorn on the PATH)
#   HALVORN_INPUTS         alignment files or folders, separated by blanks
#   HALVORN_OUTGROUP       the outgroup sequence's name (default: sp2_out, the
#                          bundled examples' outgroup)
#   HALVORN_RECOMBINATION  recombination parameters, R1,R2,... (default: 0)
#   HALVORN_REPLICATES     replicates per parameter (default: 1000)
#   HALVORN_SEED           the scan's seed, the same for every shard (default: 1)
#   HALVORN_SHARDS         N; set it when re-submitting single tasks, as
#                          --array=K alone counts one task (default: the
#                          array's task count)
#   HALVORN_OUT            the folder of shards, logs and merged outputs
#                          (default: halvorn-scan)
#   HALVORN_SCAN_OPTIONS   further scan options, separated by blanks
# Threads: the CPUs Slurm gives the task (sbatch --cpus-per-task).
#SBATCH --job-name=halvorn-scan
#SBATCH --array=1-3
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
set -euo pipefail

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "scan.sbatch: submit it as a job array: sbatch --array=1-N scan.sbatch" >&2
  exit 2
fi
shards="${HALVORN_SHARDS:-$SLURM_ARRAY_TASK_COUNT}"
out="${HALVORN_OUT:-halvorn-scan}"
mkdir -p "$out/shards"
shard="$out/shards/shard.$SLURM_ARRAY_TASK_ID.json"
# A re-submitted task replaces what an earlier attempt left.
rm -f "$shard"

read -r -a inputs <<<"${HALVORN_INPUTS:-examples/scan}"
read -r -a options <<<"${HALVORN_SCAN_OPTIONS:-}"
exec "${HALVORN:-halvorn}" scan "${inputs[@]}" --outgroup "${HALVORN_OUTGROUP:-sp2_out}" \
  --recombination "${HALVORN_RECOMBINATION:-0}" --replicates "${HALVORN_REPLICATES:-1000}" \
  --seed "${HALVORN_SEED:-1}" --threads "${SLURM_CPUS_PER_TASK:-1}" "${options[@]}" \
  --shard "$SLURM_ARRAY_TASK_ID/$shards" --json "$shard"
