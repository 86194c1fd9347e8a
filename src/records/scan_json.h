// The scan as JSON, and one gene's outcome as one JSON line for the journal.
//
// The file: {"program", "version", "format_version", "command_line", "seed", "null_model",
// "divergence_estimate" (the split pooled over the testable genes, or null),
// "divergence_time" (the split every gene used, or null), "settings"
// {"replicates", "recombination" (the list, or null), "recombination_per_site"
// (or null), "outgroup", "outgroup_match", "ingroup_match", with --vcf
// "vcf" {...}, for alignments placed by a gene file "place_file" {"path",
// "sha256", "feature"}}, "inputs" [{"gene",
// "path", "sha256"}], "genes" [one object per gene in input order, as
// GeneOutcomeJson, with "p" and "q" {max_g, runs, ks, avg_g} added],
// "summary" {"genes", "tested", "skipped" {reason: count}}}.
//
// A gene: {"index", "gene", "source", "chrom", "start", "end" (its place,
// 1-based, both included; null when the input gave none; absent from
// records of format 1), "seed", "classified", "sequences",
// "length", "polymorphisms", "fixed_differences", "gap_columns",
// "missing_columns", "other_columns", "skipped" (null or the reason),
// "skip_detail", "selected_outgroup" and "selected_ingroup" (what the
// sequence selection picked: the outgroup's name and the ingroup's size;
// absent from records written before they were kept), "replicates", "observed" {max_g, runs, ks, avg_g},
// "parameters" [{"recombination", "k" {max_g, runs, ks, avg_g}}]}; a value the
// gene does not have is null. Reals read back to the same 64-bit value.
#pragma once

#include <optional>
#include <string>

#include "scan/scan_record.h"

namespace halvorn {

// One line, no line end.
std::string GeneOutcomeLine(const GeneOutcome& gene);
// The gene of a line GeneOutcomeLine wrote; none when the line is not one.
std::optional<GeneOutcome> ParseGeneOutcomeLine(const std::string& line);

// The settings and inputs on one line: what a resumed scan must share.
std::string ScanIdentityLine(const ScanRecord& record);

// The version of the file's layout, "format_version" in the file.
// 2: the genes' "chrom", "start" and "end".
inline constexpr int kScanFormatVersion = 2;

std::string ScanJsonText(const ScanRecord& record);

// The record a scan's JSON (or a shard's) holds, its significance summarised
// again from its genes; ScanJsonText of it gives the same bytes. Throws
// UsageError naming `name` when the text is not a scan's JSON.
ScanRecord ReadScanJson(const std::string& text, const std::string& name);

}  // namespace halvorn
