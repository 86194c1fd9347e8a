// A shard of a scan: which part of the genes one job does (--shard K/N),
// and the shard file it writes for `halvorn merge`.
//
// Shard K of N (common/shard.h) takes gene i (from 0, in input order) when
// i mod N == K - 1; N may exceed the number of genes (a shard may be empty).
// The shard file is the scan's JSON (scan_json.h) with three changes: its
// "genes" hold only the shard's genes (each with its "index" in the whole
// scan) and no "p" or "q" (q-values need every gene), "summary" is left out,
// and "shard" {"k", "n", "genes" (the whole scan's gene count)} is added.
// "inputs" lists every input of the scan with its SHA-256, so that shards of
// one scan carry the same identity: version, seed, null model, settings,
// inputs, N and the gene count.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/shard.h"
#include "scan/scan_record.h"

namespace halvorn {

// The journal identity of a sharded scan: the scan's, with the shard added.
std::string ShardIdentityLine(const std::string& scanIdentity, const Shard& shard);

// The shard file; record.genes holds the shard's genes, record.inputs every input.
std::string ScanShardJsonText(const ScanRecord& record, const Shard& shard, std::size_t totalGenes);

// The whole scan's record joined from its shard files, given in any order,
// with q-values over all genes and `commandLine` as its command line. A
// UsageError refuses a file that is no scan shard, a shard of another scan
// (naming the first of its identity, history, N or gene count that
// differs), a shard given twice or missing, and a shard holding a gene it
// should not or a damaged one.
ScanRecord MergeScanShards(const std::vector<std::string>& paths, const std::vector<std::string>& commandLine);

}  // namespace halvorn
