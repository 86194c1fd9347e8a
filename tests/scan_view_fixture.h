// A made-up scan for the page and figure tests: genes spread over a few
// chromosomes, some without a position (as alignments given alone), some
// skipped with a reason, P-values mostly uniform with a few small ones, and
// q-values by Benjamini-Hochberg. The numbers are written as a TSV would
// hold them, and the view is filled as the scan fills it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "figure/genome_figures.h"
#include "html/html_report.h"

namespace halvorn::test_support {

// A deterministic stream of uniform numbers in (0, 1).
class Uniforms {
 public:
  explicit Uniforms(std::uint64_t seed) : state_(seed) {}
  double Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(state_ >> 11) + 0.5) / 9007199254740992.0;
  }

 private:
  std::uint64_t state_;
};

struct MadeUpScan {
  GenomeFigureData genome;
  ScanPageView view;
};

inline MadeUpScan MakeScan(std::size_t genes, std::size_t unplacedEvery = 50, std::size_t skippedEvery = 97) {
  MadeUpScan scan;
  GenomeFigureData& data = scan.genome;
  data.studyName = "Made-up scan";
  data.testName = "max G";
  data.qThreshold = 0.05;
  data.minimumP = 1.0 / 1000.0;
  Uniforms uniform(genes);
  std::vector<std::string> reasons(genes);
  for (std::size_t i = 0; i < genes; ++i) {
    GenomeGene gene;
    gene.name = "gene" + std::to_string(i + 1);
    if (unplacedEvery == 0 || i % unplacedEvery != 7) {
      // Twelve chromosomes of about as many genes each, 5 kb apart.
      const std::size_t perChromosome = genes / 12 + 1;
      gene.chromosome = "chr" + std::to_string(1 + i / perChromosome);
      gene.start = 1000.0 + 5000.0 * static_cast<double>(i % perChromosome);
      gene.end = *gene.start + 2000.0;
    }
    if (skippedEvery != 0 && i % skippedEvery == 3) {
      reasons[i] = "fewer than 2 fixed differences";
    } else {
      double p = uniform.Next();
      if (i % 41 == 5) p *= 1e-3;                          // a few clustered genes
      p = std::max(std::round(p * 1000.0) / 1000.0, 0.0);  // P from 1000 replicates
      gene.pValue = p;
    }
    data.genes.push_back(gene);
  }
  // Benjamini-Hochberg q-values over the tested genes.
  std::vector<std::size_t> tested;
  for (std::size_t i = 0; i < genes; ++i) {
    if (data.genes[i].pValue) tested.push_back(i);
  }
  std::stable_sort(tested.begin(), tested.end(),
                   [&](std::size_t a, std::size_t b) { return *data.genes[a].pValue < *data.genes[b].pValue; });
  double running = 1.0;
  for (std::size_t k = tested.size(); k-- > 0;) {
    const double q = *data.genes[tested[k]].pValue * static_cast<double>(tested.size()) / static_cast<double>(k + 1);
    running = std::min(running, q);
    data.genes[tested[k]].qValue = running;
  }

  ScanPageView& view = scan.view;
  view.title = "Made-up scan";
  view.generator = "Halvorn (test)";
  view.settings = {{"Seed", "1"}, {"Null model", "two species, recombination R = 10"}, {"Divergence", "1.5"}};
  view.inputs = {{"genes.fa", std::string(64, 'a')}};
  view.summary = {{"Genes tested", std::to_string(tested.size())},
                  {"Genes skipped", std::to_string(genes - tested.size())}};
  // The columns the scan's page shows, P- and q-values to three significant digits.
  view.genes.header = {"gene",   "q_max_g", "q_runs",  "q_ks",          "q_avg_g",           "p_max_g",
                       "p_runs", "p_ks",    "p_avg_g", "polymorphisms", "fixed_differences", "skipped"};
  view.nameColumn = 0;
  view.qColumn = 1;
  const auto rounded = [](const std::optional<double>& value) {
    if (!value) return std::string("NA");
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3g", *value);
    return std::string(buffer);
  };
  for (std::size_t i = 0; i < genes; ++i) {
    const GenomeGene& gene = data.genes[i];
    std::vector<std::string> row = {gene.name};
    for (int t = 0; t < 4; ++t) row.push_back(rounded(gene.qValue));
    for (int t = 0; t < 4; ++t) row.push_back(rounded(gene.pValue));
    row.push_back(std::to_string(20 + i % 37));
    row.push_back(std::to_string(3 + i % 11));
    row.push_back(reasons[i]);
    view.genes.rows.push_back(std::move(row));
  }
  view.genome = {data};
  return scan;
}

}  // namespace halvorn::test_support
