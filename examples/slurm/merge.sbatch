#!/usr/bin/env bash
# The merge of a Halvorn scan's shards, once every task of the job array has
# succeeded:
#
#   sbatch --dependency=afterok:ARRAY_JOB --kill-on-invalid-dep=yes merge.sbatch
#
# Joins $HALVORN_OUT/shards/shard.*.json into $HALVORN_OUT/scan.tsv and
# scan.json, the same bytes as the whole scan run on one machine. The merge
# names any shard that is missing, given twice or from other settings, and
# then writes nothing. HALVORN, HALVORN_OUT: as in scan.sbatch;
# HALVORN_MERGE_OPTIONS: further options (--html PATH, --figures-dir DIR).
#SBATCH --job-name=halvorn-merge
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
set -euo pipefail

out="${HALVORN_OUT:-halvorn-scan}"
shopt -s nullglob
shards=("$out"/shards/shard.*.json)
if [ ${#shards[@]} -eq 0 ]; then
  echo "merge.sbatch: no shard in $out/shards: did the array run?" >&2
  exit 2
fi
rm -f "$out/scan.tsv" "$out/scan.json"
read -r -a options <<<"${HALVORN_MERGE_OPTIONS:-}"
exec "${HALVORN:-halvorn}" merge "${shards[@]}" --table "$out/scan.tsv" --json "$out/scan.json" "${options[@]}"
