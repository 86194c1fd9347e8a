#!/bin/sh
# Times `halvorn scan` over gene-sized alignments on 1 and 2 threads, and a
# shell loop of `halvorn run --alignment` over the same genes (each run on
# every processor, as a user would), with wall-clock and processor time.
#
#   bench/scan_benchmark.sh [HALVORN] [GENES] [REPLICATES] [CAP]
#
# Defaults: ./build/halvorn, 40 genes, 500 replicates per gene and
# recombination parameter (R = 0 and 5), and the same scan with --adaptive
# and --replicates CAP (default 100000) on 1 and 2 threads. The genes are made-up alignments of
# 20 ingroup sequences and an outgroup, 2000 columns, about 30
# polymorphisms and 30 fixed differences: the typical workload of
# bench/RESULTS.md. Nothing is timed by a test; read the ratios.
set -eu
HALVORN=${1:-./build/halvorn}
GENES=${2:-40}
REPLICATES=${3:-500}
CAP=${4:-100000}
HERE=$(cd "$(dirname "$0")" && pwd)
export HERE
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

python3 - "$WORK/genes" "$GENES" <<'PY'
import importlib.util, os, sys
spec = importlib.util.spec_from_file_location("example", os.path.join(os.environ["HERE"], "..", "examples", "make_scan_example.py"))
example = importlib.util.module_from_spec(spec)
spec.loader.exec_module(example)
example.INGROUP = 20
folder, genes = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
for g in range(genes):
    with open(os.path.join(folder, "gene%03d.fa" % g), "w") as out:
        out.write(example.make_gene(5000 + g, 2000, 30, 30, None, None))
PY

# Prints "label wall-seconds cpu-seconds" for the command given.
measure() {
  label=$1
  shift
  /usr/bin/time -f "$label %e %U %S" -o "$WORK/time" "$@" > /dev/null 2>&1
  awk '{ printf "%-14s wall %7.2f s   processor %7.2f s\n", $1, $2, $3 + $4 }' "$WORK/time"
}

echo "$GENES genes, $REPLICATES replicates x 2 recombination parameters each; load: $(cut -d' ' -f1-3 /proc/loadavg)"
measure scan-1-thread "$HALVORN" scan "$WORK/genes" --outgroup-match sp2 --recombination 0,5 \
  --replicates "$REPLICATES" --seed 1 --threads 1 --quiet --force --table "$WORK/one.tsv"
measure scan-2-threads "$HALVORN" scan "$WORK/genes" --outgroup-match sp2 --recombination 0,5 \
  --replicates "$REPLICATES" --seed 1 --threads 2 --quiet --force --table "$WORK/two.tsv"
cmp "$WORK/one.tsv" "$WORK/two.tsv" && echo "tables on 1 and 2 threads: identical"
measure adaptive-1 "$HALVORN" scan "$WORK/genes" --outgroup-match sp2 --recombination 0,5 \
  --adaptive --replicates "$CAP" --seed 1 --threads 1 --quiet --force --table "$WORK/adaptive-one.tsv"
measure adaptive-2 "$HALVORN" scan "$WORK/genes" --outgroup-match sp2 --recombination 0,5 \
  --adaptive --replicates "$CAP" --seed 1 --threads 2 --quiet --force --table "$WORK/adaptive-two.tsv"
cmp "$WORK/adaptive-one.tsv" "$WORK/adaptive-two.tsv" && echo "adaptive tables on 1 and 2 threads: identical"
cat > "$WORK/loop.sh" <<LOOP
for gene in "$WORK"/genes/*.fa; do
  "$HALVORN" run --alignment "\$gene" --outgroup sp2_out --recombination 0,5 --replicates "$REPLICATES" \
    --seed 1 --quiet --force --output "$WORK/report.txt" --table "$WORK/run.tsv" || exit 1
done
LOOP
measure run-loop sh "$WORK/loop.sh"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
