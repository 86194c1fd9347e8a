// The figures of a genome scan: -log10 P along the genome (genes placed by
// chromosome and position), a QQ plot of the P-values against the uniform,
// and a histogram of the P-values, each for one test or with a panel per test.
//
// GenomeFigureData is a plain value the scan fills, one per test: per gene its
// name, its chromosome and coordinates when known, and the test's P- and
// q-value (none for a gene not tested). Genes with a chromosome and a start
// are placed along their chromosome, chromosomes in natural order (chr2
// before chr10), each at the midpoint of its start and end; genes without
// (alignments given without coordinates) follow in input order, one step
// each. When no tested gene has a place the plot's title, axis and caption
// say it is in input order. A gene is significant when its q-value is at
// most qThreshold. P-values lie in [0, 1]; a P of 0 (no replicate at least as
// large) is drawn at minimumP, the smallest P the run can give, as a
// triangle. Text fields hold valid UTF-8 (see FigureSafeText).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "figure/figure_canvas.h"

namespace halvorn {

struct GenomeGene {
  std::string name;
  std::optional<std::string> chromosome;
  std::optional<double> start;  // bp, 1-based
  std::optional<double> end;
  std::optional<double> pValue;  // none: the gene was not tested
  std::optional<double> qValue;
};

struct GenomeFigureData {
  std::string studyName;  // the figures' titles begin with it
  std::string testName;   // "max G", "runs", "K-S", "avg. G"
  double qThreshold = 0.05;
  double minimumP = 0.0;  // 1 / replicates; 0 takes the smallest positive P
  std::vector<GenomeGene> genes;
};

enum class GenomeFigureKind { kManhattan, kQq, kHistogram };

// At most this many genes are named in the Manhattan plot, the smallest
// q-values first, and none whose label would cover another.
inline constexpr int kMostGenomeLabels = 20;

// The largest P among the significant genes: the threshold line's P; none
// when no gene is significant.
std::optional<double> GenomeThresholdP(const GenomeFigureData& data);

// The genes' places along the x axis of the Manhattan plot, in their order
// (none for an untested gene), and the chromosome blocks it labels.
struct GenomeBlock {
  std::string label;  // the chromosome, or "no position"
  double from = 0.0;
  double to = 0.0;
};
struct GenomeLayout {
  std::vector<std::optional<double>> x;
  std::vector<GenomeBlock> blocks;
  double end = 1.0;  // the axis spans 0 to end
  // Whether a tested gene has a place: the axis is then the genome, each
  // chromosome a block as long as its last gene's end, genes at their
  // midpoints; otherwise the genes stand in input order.
  bool byChromosome = false;
};
GenomeLayout LayOutGenome(const GenomeFigureData& data);

// The lower and upper 95% bounds of the k-th smallest (1-based) of n uniform
// P-values: quantiles 0.025 and 0.975 of Beta(k, n - k + 1).
std::pair<double, double> UniformOrderBand(long k, long n);

// The page height of a figure of the given kind with one panel per entry.
double GenomeFigureHeight(GenomeFigureKind kind, std::size_t panels);
std::string GenomeFigureTitle(GenomeFigureKind kind, const std::vector<GenomeFigureData>& panels);
std::string GenomeFigureCaption(GenomeFigureKind kind, const std::vector<GenomeFigureData>& panels);

// Draws the figure, a panel per entry of `panels` one below the other.
void DrawGenomeFigure(FigureCanvas& canvas, GenomeFigureKind kind, const std::vector<GenomeFigureData>& panels);

}  // namespace halvorn
