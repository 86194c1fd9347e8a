// The HTML reports: one self-contained page for one gene (`halvorn run
// --html`) or for a scan. A page asks for nothing outside itself: its CSS and
// its small script (sorting and filtering the gene table) are inline, its
// figures inline SVG or PNG in data: URIs, so it reads the same offline and
// from a mail attachment.
//
// The views are plain values the callers fill; every number in them is text,
// shown exactly as given (the scan passes its TSV fields, or P- and q-values
// rounded for reading while the table file keeps them exact). Text may hold
// anything: the page escapes it.
// A figure holds an SVG document or PNG bytes, drawn by the figure library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "figure/genome_figures.h"

namespace halvorn {

// A table of text: a header and rows of as many cells.
struct HtmlTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// A figure for a page: SVG text (inlined) or, when svg is empty, PNG bytes.
struct HtmlFigure {
  std::string title;
  std::string svg;
  std::string png;
};

using HtmlFields = std::vector<std::pair<std::string, std::string>>;

struct GenePageView {
  std::string geneName;
  std::string generator;           // "Halvorn 0.1.0"
  HtmlFields settings;             // label, value: in the order shown
  HtmlFields observed;             // the observed statistics
  HtmlTable results;               // a row per recombination parameter: its P-values
  HtmlTable critical;              // a row per recombination parameter: its critical values
  std::vector<std::string> notes;  // sentences under the tables
  std::vector<HtmlFigure> figures;
};

// A gene with a section of its own on the scan page.
struct ScanGeneSection {
  std::string gene;
  HtmlFields facts;  // its P- and q-values, as in the table
  std::vector<HtmlFigure> figures;
};

// The scan page leads with the answer: a sentence and the genes it names,
// then the counts, the gene table, the figures, and last the settings and
// inputs, folded.
struct ScanPageView {
  std::string title;      // the study, or "Genome scan"
  std::string generator;  // "Halvorn 0.1.0"
  HtmlFields settings;    // version, seed, null model, divergence estimate...
  HtmlFields inputs;      // path, SHA-256: each file once
  // "3 of 7 tested genes have q <= 0.05 in at least one test." and those
  // genes, most significant first (no rows: the sentence alone).
  std::string answer;
  HtmlTable significant;
  HtmlFields summary;  // shown before the counts below q thresholds
  // The gene table, in the order shown. nameColumn names the gene (kept in
  // view when the table scrolls sideways);
  // qColumn, when set, holds the q-value the filter reads (a cell that is not a
  // number, as "NA" for a skipped gene, never passes a q filter).
  HtmlTable genes;
  std::size_t nameColumn = 0;
  std::optional<std::size_t> qColumn;
  // The genome figures: one entry per test panel (the chosen test alone, or
  // every test); empty for none.
  std::vector<GenomeFigureData> genome;
  std::vector<ScanGeneSection> sections;
};

// Beyond this many tested genes a genome figure goes into the page as one
// PNG image instead of an SVG of as many marks.
inline constexpr std::size_t kMostSvgGenomePoints = 2000;

// The gene table draws its first this many rows (in the order shown); the
// rest are in the page, found by the filters and drawn on request: a table
// of tens of thousands of drawn rows takes a browser many seconds to lay out.
inline constexpr std::size_t kDrawnGeneRows = 1000;

// The q thresholds the scan page counts genes below.
inline constexpr double kSummaryQThresholds[] = {0.01, 0.05, 0.1};

// The genes (indexes into data.genes) that get a section: those with q at
// most qThreshold, or every tested gene when there are at most fewGenes.
std::vector<std::size_t> GenesWithSections(const GenomeFigureData& data, double qThreshold, std::size_t fewGenes = 12);

// The figures of the genome figure data in the form a page holds them.
std::vector<HtmlFigure> GenomeHtmlFigures(const std::vector<GenomeFigureData>& panels);

std::string GenePageHtml(const GenePageView& view);
std::string ScanPageHtml(const ScanPageView& view);

// Text safe in HTML content and attribute values.
std::string HtmlEscaped(const std::string& text);

std::string Base64(const std::string& bytes);

}  // namespace halvorn
