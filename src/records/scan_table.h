// The scan's tab-separated table: a header line, then one row per gene in
// input order. Columns: gene, source, sequences, length, polymorphisms,
// fixed_differences, gap_columns, missing_columns, other_columns, seed,
// null_model; for each recombination parameter i (1, 2, ...)
// r<i>_recombination and, per test t (max_g, runs, ks, avg_g),
// r<i>_observed_<t>, r<i>_k_<t>, r<i>_b_<t>, r<i>_p_<t>; then p_max_g,
// p_runs, p_ks, p_avg_g (the largest P over the parameters), q_max_g,
// q_runs, q_ks, q_avg_g (Benjamini-Hochberg per test over the genes with
// that P), skipped (the reason a gene was not tested, empty otherwise),
// selected_outgroup and selected_ingroup (what the sequence selection
// picked), and chrom, start, end (the gene's place, 1-based and both
// included; all three empty for a gene whose input gave none). Columns added
// after the first release are appended, so no column ever moves. Last come
// the columns that only some settings bring, so that every other scan's
// table keeps its columns: for a scan on the whole outgroup sample
// (--outgroup-all) outgroup_sequences (the sample's size, the outgroup
// lineages simulated) and outgroup_polymorphisms (columns polymorphic in the
// outgroup only, left out); with FDR-aware stopping (--fdr) fdr_max_g,
// fdr_runs, fdr_ks, fdr_avg_g: each test's decision, rejected, not_rejected
// or undecided. NA marks a value the gene does not have. Reals are written
// in their shortest form that reads back to the same 64-bit value.
#pragma once

#include <string>
#include <vector>

#include "scan/scan_record.h"

namespace halvorn {

std::vector<std::string> ScanTableColumns(std::size_t parameters, bool outgroupSample = false, bool fdr = false);

std::string ScanTableText(const ScanRecord& record);

}  // namespace halvorn
