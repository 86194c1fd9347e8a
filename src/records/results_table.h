// The run's tab-separated table: a header row, then one row per
// recombination parameter, for R, pandas and spreadsheets.
//
// Each row repeats the settings (gene, species, sequences, length, counts of
// the two classes, replicates, seed, stream mode, null model), then the
// parameter, the observed statistics, each of the four P-values as
// (k + 1) / (B + 1) in full precision followed by its k (replicates at least
// as extreme as the data) and B (replicates counted), the
// 5% and 1% critical values of the largest G, and TRUE in graph_parameter for
// the parameter the graph's P-values use (FALSE elsewhere). Where no G-test
// could be done the G columns hold NA. Tabs and line ends in names become
// blanks, so every row has as many fields as the header.
//
// A run stopped part-way (GeneResult::stopped) keeps a row for every
// parameter asked for, so the table keeps its shape and needs no comment
// lines: the rows of the parameters it did not finish hold NA in every
// P-value, k, B and critical value, and FALSE in graph_parameter. p_runs is
// never NA in a finished row, so it tells the two kinds of row apart.
#pragma once

#include <string>

#include "results/gene_result.h"

namespace halvorn {

// The whole table, each row ended by a line feed.
std::string ResultsTableText(const GeneResult& result);

}  // namespace halvorn
