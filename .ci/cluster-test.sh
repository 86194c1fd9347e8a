#!/usr/bin/env bash
# The cluster test: a scan split into shards on a one-node Slurm cluster
# (examples/slurm) and by the Snakemake workflow (workflow/), each merged
# table compared byte for byte with the same scan run on one machine; a
# failing task, a missing shard and its re-submission.
#
#   .ci/cluster-test.sh PATH/TO/halvorn
#
# Builds nothing. Runs as root: it starts munged, slurmctld and slurmd (see
# .ci/slurm.sh) and stops them on exit. The program must have
# `scan --shard` and `merge`. The genes are the bundled examples/scan.
# Also: the array with the outgroup and ingroup chosen by text and adaptive
# replicates, and the workflow on the bundled variant calls.
# HALVORN_CLUSTER_SNAKEMAKE_SLURM=0 leaves out Snakemake on Slurm (about a minute).
set -euo pipefail

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 PATH/TO/halvorn (a built program)" >&2
  exit 2
fi
repo="$(cd "$(dirname "$0")/.." && pwd)"
halvorn="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

if ! "$halvorn" scan --help 2>/dev/null | grep -q -- --shard || ! "$halvorn" merge --help >/dev/null 2>&1; then
  echo "cluster test: $halvorn has no 'scan --shard' or no 'merge'" >&2
  exit 2
fi
program="$halvorn"
echo "cluster test: with $halvorn scan --shard and merge"

work="$(mktemp -d /tmp/halvorn-cluster.XXXXXX)"
chmod 755 "$work"
passed=0
finish() {
  "$repo/.ci/slurm.sh" down "$work/cluster" || true
  if [ "$passed" = 1 ]; then
    rm -rf "$work"
  else
    echo "cluster test: FAILED; its files are kept in $work" >&2
  fi
}
trap finish EXIT

fail() {
  echo "cluster test: FAILED: $*" >&2
  exit 1
}

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }

# The final state of Slurm job $1 (every task of an array, one a line), once
# none is pending or running; at most $2 seconds.
wait_job() {
  local job="$1" seconds="$2" states
  for _ in $(seq 1 $((seconds * 2))); do
    states="$(scontrol --oneliner show job "$job" | sed -n 's/.* JobState=\([A-Z_]*\) .*/\1/p')"
    if [ -n "$states" ] && ! grep -qE '^(PENDING|CONFIGURING|RUNNING|COMPLETING|REQUEUED|RESIZING|SUSPENDED)$' <<<"$states"; then
      echo "$states"
      return 0
    fi
    sleep 0.5
  done
  fail "job $job still not ended after $seconds s: $states"
}

# Submits with run.sh, without waiting; sets array_job and merge_job.
submit() {
  "$repo/examples/slurm/run.sh" >submit.out 2>&1 || fail "run.sh could not submit: $(cat submit.out)"
  array_job="$(sed -n 's/^scan: job array \([0-9]*\),.*/\1/p' submit.out)"
  merge_job="$(sed -n 's/^Submitted batch job \([0-9]*\)$/\1/p' submit.out)"
  if [ -z "$array_job" ] || [ -z "$merge_job" ]; then fail "run.sh said: $(cat submit.out)"; fi
}

cd "$work"

# The example set: the bundled scan example (examples/make_scan_example.py).
cp -r "$repo/examples/scan" genes
# The outgroup is left to the scripts' and the workflow's defaults, which
# must name the bundled examples' outgroup.
unset HALVORN_OUTGROUP
outgroup=sp2_out
export HALVORN="$program" HALVORN_INPUTS=genes
export HALVORN_RECOMBINATION="0,5" HALVORN_REPLICATES=200 HALVORN_SEED=7 HALVORN_SHARDS=3 HALVORN_THREADS=1
echo "cluster test: $(find genes -type f | wc -l) genes, $HALVORN_SHARDS shards, in $work"

start="$(now)"
"$program" scan genes --outgroup "$outgroup" --recombination "$HALVORN_RECOMBINATION" \
  --replicates "$HALVORN_REPLICATES" --seed "$HALVORN_SEED" --threads 1 --table one.tsv \
  --html one.html --figures-dir one-figures
one_machine="$(since "$start")"
[ -s one.tsv ] || fail "the one-machine scan wrote no table"

start="$(now)"
"$repo/.ci/slurm.sh" up "$work/cluster"
export SLURM_CONF="$work/cluster/slurm.conf"
slurm_up="$(since "$start")"

# The page and figures of a merge are the one-machine scan's, but for the
# page's Command row (the merge's command line); $1 is the merge's folder.
same_page() {
  cmp <(grep -v '<th scope="row">Command</th>' one.html) <(grep -v '<th scope="row">Command</th>' "$1/scan.html") ||
    fail "the page merged in $1 differs from the one-machine page"
  diff -r -x .snakemake_timestamp one-figures "$1/figures" || fail "the figures merged in $1 differ from the one-machine figures"
}

# The array and the merge after it.
start="$(now)"
export HALVORN_OUT=slurm HALVORN_MERGE_OPTIONS="--html slurm/scan.html --figures-dir slurm/figures --force"
submit
state="$(wait_job "$merge_job" 600)"
[ "$state" = COMPLETED ] || fail "the merge job $merge_job ended $state; see $work/slurm/logs and $work/cluster"
cmp one.tsv slurm/scan.tsv || fail "the table merged on Slurm differs from the one-machine table"
same_page slurm
echo "cluster test: Slurm array of $HALVORN_SHARDS shards and its merge: the same table, page and figures as one machine"
slurm_array="$(since "$start")"

# A missing shard: the merge names it and writes nothing; re-submitting its
# task and then the merge completes the scan.
start="$(now)"
mv slurm/shards/shard.2.json shard.2.json.kept
status=0
sbatch --wait --quiet --output=slurm/logs/merge.log "$repo/examples/slurm/merge.sbatch" || status=$?
[ "$status" -eq 2 ] || fail "the merge without shard 2 ended with status $status, not 2"
if ! grep -q '2/3' slurm/logs/merge.log || ! grep -qi 'missing' slurm/logs/merge.log; then
  fail "the merge without shard 2 does not say that shard 2/3 is missing: $(cat slurm/logs/merge.log)"
fi
[ ! -e slurm/scan.tsv ] || fail "the merge without shard 2 left a table"
echo "cluster test: the merge without shard 2 says: $(head -n 1 slurm/logs/merge.log)"
sbatch --wait --quiet --array=2 --output=slurm/logs/scan.%a.log "$repo/examples/slurm/scan.sbatch" ||
  fail "the re-submitted task 2 failed"
sbatch --wait --quiet --output=slurm/logs/merge.log "$repo/examples/slurm/merge.sbatch" ||
  fail "the merge after re-submitting task 2 failed"
cmp one.tsv slurm/scan.tsv || fail "the table merged after re-submitting task 2 differs from the one-machine table"
echo "cluster test: task 2 re-submitted alone, then the merge: the same table as one machine"
slurm_resume="$(since "$start")"

unset HALVORN_MERGE_OPTIONS

# Every other selection and replicate form through the array: the outgroup
# and ingroup by text in their names, adaptive replicates.
start="$(now)"
"$program" scan genes --outgroup-match sp2 --ingroup-match sp1 --recombination "$HALVORN_RECOMBINATION" \
  --adaptive --replicates 2000 --seed "$HALVORN_SEED" --threads 1 --quiet --table one-adaptive.tsv
export HALVORN_OUT=slurm-match HALVORN_OUTGROUP_MATCH=sp2 HALVORN_INGROUP_MATCH=sp1 HALVORN_ADAPTIVE=1 \
  HALVORN_REPLICATES=2000
"$repo/examples/slurm/run.sh" --wait >run-match.out 2>&1 || fail "the array with --outgroup-match failed: $(cat run-match.out)"
cmp one-adaptive.tsv slurm-match/scan.tsv || fail "the table of the array with --outgroup-match and --adaptive differs"
unset HALVORN_OUTGROUP_MATCH HALVORN_INGROUP_MATCH HALVORN_ADAPTIVE
export HALVORN_REPLICATES=200
echo "cluster test: Slurm array with --outgroup-match, --ingroup-match and --adaptive: the same table as one machine"
slurm_match="$(since "$start")"

# A missing input fails every task: the merge is cancelled, not left pending,
# and run.sh --wait fails naming the tasks.
start="$(now)"
export HALVORN_OUT=failing HALVORN_INPUTS="genes no-such-gene.fa"
submit
state="$(wait_job "$merge_job" 600)"
[ "$state" = CANCELLED ] || fail "the merge after failing tasks ended $state, not CANCELLED"
wait_job "$array_job" 60 >/dev/null
tasks="$(scontrol --oneliner show job "$array_job" |
  sed -n 's/.* JobState=\([A-Z_]*\) .* ExitCode=\([0-9:]*\) .*/\1 \2/p' | sort -u)"
[ "$tasks" = "FAILED 2:0" ] || fail "the tasks with a missing input ended '$tasks', not 'FAILED 2:0' (exit status 2)"
export HALVORN_OUT=failing-wait
status=0
"$repo/examples/slurm/run.sh" --wait >run.out 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "run.sh --wait returned 0 with a missing input"
grep -q 'tasks: 1 2 3' run.out || fail "run.sh --wait did not name the failed tasks: $(cat run.out)"
[ ! -e failing-wait/scan.tsv ] || fail "a merged table exists although every task failed"
echo "cluster test: a missing input fails the array (status $status), and no merge runs"
slurm_failure="$(since "$start")"
export HALVORN_INPUTS=genes

cat >snakemake.yaml <<EOF
halvorn: $program
inputs: [genes]
recombination: "$HALVORN_RECOMBINATION"
replicates: $HALVORN_REPLICATES
seed: $HALVORN_SEED
shards: $HALVORN_SHARDS
threads: 1
out: snakemake
page: true
EOF
start="$(now)"
snakemake --snakefile "$repo/workflow/Snakefile" --configfile snakemake.yaml --cores 2 --quiet >snakemake.log 2>&1 ||
  fail "snakemake --cores 2 failed: $(tail -n 30 snakemake.log)"
cmp one.tsv snakemake/scan.tsv || fail "the table merged by Snakemake differs from the one-machine table"
same_page snakemake
echo "cluster test: Snakemake, local: the same table, page and figures as one machine"
snakemake_local="$(since "$start")"

# The workflow on variant calls: the bundled VCF and its genes, the GFF3's CDS.
"$program" scan --vcf "$repo/examples/example.vcf.gz" --genes "$repo/examples/example_genes.gff3" --feature CDS \
  --outgroup out --recombination "$HALVORN_RECOMBINATION" --replicates "$HALVORN_REPLICATES" --seed "$HALVORN_SEED" \
  --threads 1 --quiet --table one-vcf.tsv
cat >snakemake-vcf.yaml <<EOF
halvorn: $program
inputs: null
vcf: $repo/examples/example.vcf.gz
genes: $repo/examples/example_genes.gff3
feature: CDS
outgroup: out
recombination: "$HALVORN_RECOMBINATION"
replicates: $HALVORN_REPLICATES
seed: $HALVORN_SEED
shards: 2
threads: 1
out: snakemake-vcf
EOF
start="$(now)"
snakemake --snakefile "$repo/workflow/Snakefile" --configfile snakemake-vcf.yaml --cores 2 --quiet >snakemake-vcf.log 2>&1 ||
  fail "snakemake on variant calls failed: $(tail -n 30 snakemake-vcf.log)"
cmp one-vcf.tsv snakemake-vcf/scan.tsv || fail "the VCF table merged by Snakemake differs from the one-machine table"
echo "cluster test: Snakemake on variant calls (--vcf, --genes GFF3, --feature CDS): the same table as one machine"
snakemake_vcf="$(since "$start")"

snakemake_slurm="left out"
if [ "${HALVORN_CLUSTER_SNAKEMAKE_SLURM:-1}" != 0 ]; then
  start="$(now)"
  sed -i 's/^out: snakemake$/out: snakemake-slurm/' snakemake.yaml
  snakemake --snakefile "$repo/workflow/Snakefile" --configfile snakemake.yaml \
    --profile "$repo/workflow/profiles/slurm-sbatch" --quiet >snakemake-slurm.log 2>&1 ||
    fail "snakemake on Slurm failed: $(tail -n 30 snakemake-slurm.log)"
  cmp one.tsv snakemake-slurm/scan.tsv || fail "the table merged by Snakemake on Slurm differs from the one-machine table"
  echo "cluster test: Snakemake, each job through sbatch: the same table as one machine"
  snakemake_slurm="$(since "$start")"
fi

start="$(now)"
"$repo/.ci/slurm.sh" down "$work/cluster"
slurm_down="$(since "$start")"

echo "cluster test: passed. Times: one-machine scan $one_machine; Slurm up $slurm_up, array and merge $slurm_array,"
echo "  missing shard and re-submission $slurm_resume, selection by text and adaptive $slurm_match,"
echo "  failing tasks $slurm_failure, down $slurm_down;"
echo "  Snakemake local $snakemake_local, on variant calls $snakemake_vcf, on Slurm $snakemake_slurm"
passed=1
