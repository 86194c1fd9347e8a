/*
 * Lays out a scan record as tab-separated text, one header line and then one line per gene. The
 * column names and the row cells are built separately, in ScanTableColumns and ScanTableText, and
 * match only by position, so a column added, moved or made conditional in one needs the same
 * change in the other. Both follow the parameter count and the two flags for optional columns,
 * which ScanTableText takes from the record.
 */
#include "records/scan_table.h"

#include <algorithm>
#include <utility>

#include "records/number_text.h"
#include "records/tsv_text.h"
#include "sim/divergence_time.h"
#include "sim/null_model.h"

namespace halvorn {
namespace {

constexpr const char* kMissing = kTsvMissing;

std::string Real(const std::optional<double>& value) { return value ? ShortestReal(*value) : kMissing; }

// The flag decides, not the value, so a counted 0 is written as 0 and only an unknown count as
// missing.
std::string Count(bool known, LongInt value) { return known ? std::to_string(value) : kMissing; }

// The split a tested gene was simulated with: the scan's, or without one the
// gene's own estimate, as `halvorn run` makes it.
std::optional<double> GeneDivergenceTime(const ScanSettings& settings, const GeneOutcome& gene) {
  if (!gene.Tested()) return std::nullopt;
  if (settings.divergenceTime) return settings.divergenceTime;
  // The outgroup size is raised to at least 1, so a gene that records 0 outgroup sequences is
  // estimated with one.
  return SimulationDivergenceTime(settings.model, static_cast<SmallInt>(gene.sequences), gene.polymorphisms,
                                  gene.fixedDifferences,
                                  static_cast<SmallInt>(std::max<LongInt>(1, gene.outgroupSequences)));
}

}  // namespace

// With four tests each parameter brings 1 + 4 x 4 = 17 columns, so one parameter without the
// optional columns gives 12 + 17 + 8 + 1 + 2 + 3 = 43.
std::vector<std::string> ScanTableColumns(std::size_t parameters, bool outgroupSample, bool fdr) {
  std::vector<std::string> columns = {
      "gene",        "source",          "sequences",     "length", "polymorphisms", "fixed_differences",
      "gap_columns", "missing_columns", "other_columns", "seed",   "null_model",    "divergence_time"};
  for (std::size_t i = 1; i <= parameters; ++i) {
    const std::string prefix = "r" + std::to_string(i) + "_";
    columns.push_back(prefix + "recombination");
    for (std::size_t t = 0; t < kTestCount; ++t) {
      const std::string test(TestName(t));
      // ScanTableText pushes its four cells per test in this same order.
      for (const char* what : {"observed_", "k_", "b_", "p_"}) {
        std::string column = prefix;
        column += what;
        column += test;
        columns.push_back(std::move(column));
      }
    }
  }
  for (const char* what : {"p_", "q_"}) {
    for (std::size_t t = 0; t < kTestCount; ++t) columns.push_back(what + std::string(TestName(t)));
  }
  columns.emplace_back("skipped");
  // Added after the first release of the table: appended, so that no column moves.
  columns.emplace_back("selected_outgroup");
  columns.emplace_back("selected_ingroup");
  // The gene's place on the genome, appended likewise.
  columns.emplace_back("chrom");
  columns.emplace_back("start");
  columns.emplace_back("end");
  if (outgroupSample) {
    columns.emplace_back("outgroup_sequences");
    columns.emplace_back("outgroup_polymorphisms");
  }
  if (fdr) {
    for (std::size_t t = 0; t < kTestCount; ++t) columns.push_back("fdr_" + std::string(TestName(t)));
  }
  return columns;
}

std::string ScanTableText(const ScanRecord& record) {
  // The count comes from the settings, not from a gene, so the rows keep one width whatever each
  // gene holds.
  const std::size_t parameters = record.settings.ParameterCount();
  std::string text;
  const bool outgroupSample = record.rules.outgroupAll;
  const bool fdr = record.settings.fdr.has_value();
  const std::vector<std::string> columns = ScanTableColumns(parameters, outgroupSample, fdr);
  for (std::size_t i = 0; i < columns.size(); ++i) text += (i == 0 ? "" : "\t") + columns[i];
  text += '\n';
  for (std::size_t g = 0; g < record.genes.size(); ++g) {
    const GeneOutcome& gene = record.genes[g];
    const bool c = gene.classified;
    std::vector<std::string> row = {
        TsvField(gene.gene),
        TsvField(gene.source),
        Count(c, gene.sequences),
        Count(c, gene.completeColumns),
        Count(c, gene.polymorphisms),
        Count(c, gene.fixedDifferences),
        Count(c, gene.gapColumns),
        Count(c, gene.missingColumns),
        Count(c, gene.otherColumns),
        std::to_string(gene.seed),
        TsvField(NullModelName(record.settings.model) + (record.settings.demography ? "+demography" : "")),
        Real(GeneDivergenceTime(record.settings, gene))};
    for (std::size_t i = 0; i < parameters; ++i) {
      // A gene with fewer outcomes than the scan has parameters gets missing marks in the cells
      // left over.
      const ParameterOutcome* parameter = i < gene.parameters.size() ? &gene.parameters[i] : nullptr;
      row.push_back(parameter != nullptr ? ShortestReal(parameter->recombination) : kMissing);
      for (std::size_t t = 0; t < kTestCount; ++t) {
        // Without a count k for the test all four cells are marked missing, even if the gene holds
        // an observed value.
        const bool counted = parameter != nullptr && parameter->k[t].has_value();
        row.push_back(counted ? Real(gene.observed[t]) : kMissing);
        row.push_back(counted ? std::to_string(*parameter->k[t]) : kMissing);
        row.push_back(counted ? std::to_string(parameter->Used(t, gene.replicates)) : kMissing);
        row.push_back(counted ? ShortestReal(ParameterP(gene, *parameter, t)) : kMissing);
      }
    }
    // Significance is looked up by the gene's position, so p and q must hold one entry per gene in
    // the order of record.genes; after a change to the genes it has to be summarised again before
    // this runs.
    for (std::size_t t = 0; t < kTestCount; ++t) row.push_back(Real(record.significance.p[g][t]));
    for (std::size_t t = 0; t < kTestCount; ++t) row.push_back(Real(record.significance.q[g][t]));
    row.push_back(TsvField(gene.skipped));
    row.push_back(gene.selectedOutgroup.empty() ? std::string(kMissing) : TsvField(gene.selectedOutgroup));
    row.push_back(gene.selectedIngroup ? std::to_string(*gene.selectedIngroup) : std::string(kMissing));
    // Empty, not NA, where a gene has no place: no place is not a missing value.
    row.push_back(gene.locus ? TsvField(gene.locus->chromosome) : std::string());
    row.push_back(gene.locus ? std::to_string(gene.locus->start) : std::string());
    row.push_back(gene.locus ? std::to_string(gene.locus->end) : std::string());
    if (outgroupSample) {
      row.push_back(Count(c, gene.outgroupSequences));
      row.push_back(Count(c, gene.outgroupPolymorphisms));
    }
    // The flag is part of the loop condition, so without FDR settings no cells are added; with
    // them, a test without a decision is marked missing.
    for (std::size_t t = 0; fdr && t < kTestCount; ++t) {
      row.push_back(gene.fdr[t] ? std::string(FdrDecisionName(*gene.fdr[t])) : std::string(kMissing));
    }
    for (std::size_t i = 0; i < row.size(); ++i) text += (i == 0 ? "" : "\t") + row[i];
    text += '\n';
  }
  return text;
}

}  // namespace halvorn
