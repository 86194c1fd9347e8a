#!/bin/sh
# Fixed replicates against sequential stopping on a synthetic genome: null
# genes from scrm and genes with planted clustering (synthetic_genome.py),
# scanned with a fixed B, with --adaptive and with --adaptive --fdr 0.05,
# each on every processor.
# Prints each scan's wall and processor time, how many planted genes reach
# q <= 0.05 in some test, and the share of null genes with P < 0.05 in each
# test.
#
#   bench/synthetic_genome_benchmark.sh [HALVORN] [NULL_GENES] [PLANTED] [B] [CAP]
#
# Defaults: ./build/halvorn, 2000 null genes, 20 planted, B = 1000, a cap of
# 100000. Recombination parameter 5, the model's true value. Nothing is
# timed by a test; read the ratios.
set -eu
HALVORN=${1:-./build/halvorn}
GENES=${2:-2000}
PLANTED=${3:-20}
B=${4:-1000}
CAP=${5:-100000}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

/usr/bin/python3 "$HERE/synthetic_genome.py" "$WORK/genome" --genes "$GENES" --planted "$PLANTED"

# Prints the label, wall and processor time of the scan, then what it found.
scan() {
  label=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$WORK/time" "$HALVORN" scan "$WORK/genome" --outgroup out --recombination 5 \
    --seed 1 --quiet --force --table "$WORK/$label.tsv" "$@" > /dev/null 2>&1
  awk -v label="$label" '{ printf "%-22s wall %8.2f s   processor %8.2f s\n", label, $1, $2 + $3 }' "$WORK/time"
  /usr/bin/python3 - "$WORK/$label.tsv" <<'PY'
import csv, sys
tests = ("max_g", "runs", "ks", "avg_g")
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
def number(text):
    return float(text) if text not in ("", "NA") else None
planted = [r for r in rows if r["gene"].startswith("planted")]
found = sum(1 for r in planted if any((number(r["q_" + t]) or 1.0) <= 0.05 for t in tests))
null = [r for r in rows if r["gene"].startswith("null")]
shares = []
for t in tests:
    p = [number(r["p_" + t]) for r in null if number(r["p_" + t]) is not None]
    shares.append(f"{t} {sum(1 for x in p if x < 0.05) / len(p):.3f} of {len(p)}")
print(f"    planted found at q <= 0.05: {found} of {len(planted)}; null genes with P < 0.05: " + ", ".join(shares))
if rows and "fdr_runs" in rows[0]:
    rejected = sum(1 for r in planted if any(r["fdr_" + t] == "rejected" for t in tests))
    false = sum(1 for r in null if any(r["fdr_" + t] == "rejected" for t in tests))
    undecided = sum(1 for r in rows if any(r["fdr_" + t] == "undecided" for t in tests))
    print(f"    --fdr rejected: {rejected} of {len(planted)} planted, {false} null; genes with a test undecided: {undecided}")
PY
}

echo "$GENES null genes, $PLANTED planted; load: $(cut -d' ' -f1-3 /proc/loadavg)"
scan "fixed-B-$B" --replicates "$B"
scan "adaptive-cap-$CAP" --adaptive --replicates "$CAP"
scan "adaptive-fdr-cap-$CAP" --adaptive --fdr 0.05 --replicates "$CAP"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
