// The JSON record of a run, for tools: Halvorn's version, the command line,
// the seed, the date, the input file (path and SHA-256), every parameter,
// the observed statistics, the counts, P-values and critical values of every
// recombination parameter, the parameter the graph's P-values use, and the
// window table and table of possible values of every graph.
//
// Numbers are written in the shortest form that reads back to the same
// 64-bit real; a value that does not exist (a G statistic where no G-test
// could be done, a P-value without a graph parameter) is null.
#pragma once

#include <string>

#include "cli/run_record.h"
#include "results/gene_result.h"

namespace halvorn {

// The record as indented JSON text, ended by a line feed.
std::string RunJsonText(const GeneResult& result, const RunProvenance& provenance);

}  // namespace halvorn
