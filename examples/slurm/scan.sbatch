#!/usr/bin/env bash
# One shard of a Halvorn scan, as one task of a Slurm job array:
#
#   sbatch --array=1-N scan.sbatch
#
# Task K scans gene i (from 0, in input order) when i mod N == K - 1 and
# writes $HALVORN_OUT/shards/shard.K.json; merge.sbatch then joins the shards.
# examples/slurm/run.sh submits both with the settings below, taken from the
# environment (sbatch passes it on). The genes, one of:
#   HALVORN_INPUTS         alignment files or folders, separated by blanks
#                          (the default, examples/scan, when no other is set)
#   HALVORN_ALIGNMENT_LIST a file naming the alignments (--alignment-list)
#   HALVORN_VCF            variant calls (--vcf), with HALVORN_GENES, a BED or
#                          GFF3 of the genes (--genes); HALVORN_FEATURE is its
#                          --feature, HALVORN_INGROUP_SAMPLES its
#                          --ingroup-samples
# The outgroup, one of:
#   HALVORN_OUTGROUP       its sequence's (or the VCF sample's) name (default:
#                          sp2_out, the bundled examples' outgroup)
#   HALVORN_OUTGROUP_MATCH text its name contains in every file (--outgroup-match)
# and HALVORN_INGROUP_MATCH, text the ingroup's names contain (--ingroup-match).
#   HALVORN_RECOMBINATION  recombination parameters, R1,R2,... (default: 0)
#   HALVORN_REPLICATES     replicates per parameter, or their cap with
#                          HALVORN_ADAPTIVE=1 (--adaptive; HALVORN_EXCEEDANCES
#                          its H) (default: 1000)
#   HALVORN_SEED           the scan's seed, the same for every shard (default: 1)
#   HALVORN_SHARDS         N; set it when re-submitting single tasks, as
#                          --array=K alone counts one task (default: the
#                          array's task count)
#   HALVORN_OUT            the folder of shards, logs and merged outputs
#                          (default: halvorn-scan)
#   HALVORN_SCAN_OPTIONS   further scan options, separated by blanks
# A task fails (and the merge is cancelled) when its scan fails, also when
# the selection tests no gene at all.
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

# The genes.
if [ -n "${HALVORN_VCF:-}" ]; then
  if [ -z "${HALVORN_GENES:-}" ]; then
    echo "scan.sbatch: HALVORN_VCF needs HALVORN_GENES, the BED or GFF3 of the genes" >&2
    exit 2
  fi
  genes=(--vcf "$HALVORN_VCF" --genes "$HALVORN_GENES")
  [ -z "${HALVORN_FEATURE:-}" ] || genes+=(--feature "$HALVORN_FEATURE")
  [ -z "${HALVORN_INGROUP_SAMPLES:-}" ] || genes+=(--ingroup-samples "$HALVORN_INGROUP_SAMPLES")
elif [ -n "${HALVORN_ALIGNMENT_LIST:-}" ]; then
  genes=(--alignment-list "$HALVORN_ALIGNMENT_LIST")
else
  read -r -a genes <<<"${HALVORN_INPUTS:-examples/scan}"
fi
# The sequences.
if [ -n "${HALVORN_OUTGROUP_MATCH:-}" ]; then
  selection=(--outgroup-match "$HALVORN_OUTGROUP_MATCH")
else
  selection=(--outgroup "${HALVORN_OUTGROUP:-sp2_out}")
fi
[ -z "${HALVORN_INGROUP_MATCH:-}" ] || selection+=(--ingroup-match "$HALVORN_INGROUP_MATCH")
replicates=(--replicates "${HALVORN_REPLICATES:-1000}")
case "${HALVORN_ADAPTIVE:-0}" in
0 | "" | false | no) ;;
*) replicates+=(--adaptive --exceedances "${HALVORN_EXCEEDANCES:-10}") ;;
esac
read -r -a options <<<"${HALVORN_SCAN_OPTIONS:-}"
exec "${HALVORN:-halvorn}" scan "${genes[@]}" "${selection[@]}" \
  --recombination "${HALVORN_RECOMBINATION:-0}" "${replicates[@]}" \
  --seed "${HALVORN_SEED:-1}" --threads "${SLURM_CPUS_PER_TASK:-1}" "${options[@]}" \
  --shard "$SLURM_ARRAY_TASK_ID/$shards" --json "$shard"
