#!/usr/bin/env python3
"""A stand-in for `halvorn scan` and `halvorn merge` in the cluster test.

It keeps the shard and merge contract the cluster scripts rely on, with a
trivial analysis (each gene's sequence count and SHA-256), so that the Slurm
array, its merge job and the Snakemake workflow run for real while the
program's own commands are not there:

  scan INPUT... --outgroup NAME [--shard K/N --json PATH | --table PATH]
      INPUT is an alignment file or a folder (its *.fa, *.fasta, *.fas files,
      optionally .gz, sorted by name). Gene i (from 0) goes to shard K of N
      when i mod N == K - 1. An input that does not exist: exit status 2.
  merge SHARD.json... --table PATH [--json PATH]
      Refuses (exit status 2, naming the shard as K/N) a shard that is
      missing, given twice, or from other settings or inputs.
"""

import argparse
import hashlib
import json
import os
import sys

EXTENSIONS = (".fa", ".fasta", ".fas")


def is_alignment(name):
    lower = name.lower()
    if lower.endswith(".gz"):
        lower = lower[:-3]
    return lower.endswith(EXTENSIONS)


def gene_paths(inputs):
    paths = []
    for path in inputs:
        if os.path.isdir(path):
            paths += [os.path.join(path, n) for n in sorted(os.listdir(path)) if is_alignment(n)]
        elif os.path.exists(path):
            paths.append(path)
        else:
            print(f"halvorn scan: the input {path} does not exist; expected an alignment file or a folder",
                  file=sys.stderr)
            sys.exit(2)
    return paths


def gene_name(path):
    name = os.path.basename(path)
    while "." in name and is_alignment(name):
        name = name.rsplit(".", 1)[0]
    return name


def table_text(rows):
    lines = ["gene\tsequences\tsha256"] + ["\t".join(str(v) for v in row) for row in rows]
    return "\n".join(lines) + "\n"


def write(path, text):
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def scan(argv):
    parser = argparse.ArgumentParser(prog="halvorn scan")
    parser.add_argument("inputs", nargs="+")
    parser.add_argument("--outgroup", required=True)
    parser.add_argument("--recombination", default="0")
    parser.add_argument("--replicates", default="100")
    parser.add_argument("--seed", default="1")
    parser.add_argument("--threads", default="1")
    parser.add_argument("--shard")
    parser.add_argument("--table")
    parser.add_argument("--json")
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args(argv)
    paths = gene_paths(args.inputs)
    digests = [hashlib.sha256(open(p, "rb").read()).hexdigest() for p in paths]
    rows = []
    for index, path in enumerate(paths):
        with open(path, "rb") as alignment:
            sequences = sum(1 for line in alignment if line.startswith(b">"))
        rows.append([index, gene_name(path), sequences, digests[index]])
    settings = {"outgroup": args.outgroup, "recombination": args.recombination,
                "replicates": args.replicates, "seed": args.seed, "inputs": digests}
    if args.shard:
        k, n = (int(v) for v in args.shard.split("/"))
        if not 1 <= k <= n or not args.json:
            parser.error("--shard K/N takes 1 <= K <= N and needs --json")
        mine = [row for row in rows if row[0] % n == k - 1]
        write(args.json, json.dumps({"shard": [k, n], "settings": settings, "genes": mine}, indent=1) + "\n")
        return 0
    if args.table:
        write(args.table, table_text(row[1:] for row in rows))
    if args.json:
        write(args.json, json.dumps({"settings": settings, "genes": rows}, indent=1) + "\n")
    return 0


def merge(argv):
    parser = argparse.ArgumentParser(prog="halvorn merge")
    parser.add_argument("shards", nargs="+")
    parser.add_argument("--table", required=True)
    parser.add_argument("--json")
    args = parser.parse_args(argv)
    seen = {}
    settings = None
    count = None
    for path in args.shards:
        with open(path, encoding="utf-8") as shard_file:
            shard = json.load(shard_file)
        k, n = shard["shard"]
        if settings is None:
            settings, count = shard["settings"], n
        elif shard["settings"] != settings or n != count:
            print(f"halvorn merge: {path} (shard {k}/{n}) comes from other settings or inputs than {args.shards[0]}",
                  file=sys.stderr)
            return 2
        if k in seen:
            print(f"halvorn merge: shard {k}/{n} is given twice: {seen[k][0]} and {path}", file=sys.stderr)
            return 2
        seen[k] = (path, shard["genes"])
    missing = [k for k in range(1, count + 1) if k not in seen]
    if missing:
        names = ", ".join(f"{k}/{count}" for k in missing)
        verb = "shard {} is".format(names) if len(missing) == 1 else "shards {} are".format(names)
        print(f"halvorn merge: {verb} missing; every shard 1 to {count} is needed", file=sys.stderr)
        return 2
    rows = sorted((row for _, genes in seen.values() for row in genes), key=lambda row: row[0])
    write(args.table, table_text(row[1:] for row in rows))
    if args.json:
        write(args.json, json.dumps({"settings": settings, "genes": rows}, indent=1) + "\n")
    return 0


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("scan", "merge"):
        print("usage: halvorn-standin.py scan|merge ...", file=sys.stderr)
        return 2
    return scan(sys.argv[2:]) if sys.argv[1] == "scan" else merge(sys.argv[2:])


if __name__ == "__main__":
    sys.exit(main())
