// `halvorn scan`: the analysis of `halvorn run` on every gene of a study,
// one table for all of them.
//
// The command plans everything before any gene runs: the gene list (paths,
// folders, an alignment list), the names (unique: each gene's seed derives
// from its name), every input's SHA-256, every output path (refused when it
// exists, unless --force, and the journal unless --resume), and with
// --resume the journal's identity against this scan's. Then the genes run
// on the workers (scan/gene_pool.h), each finished gene goes to the journal
// at once, and at the end the table, the JSON file and the reports are
// written and the journal removed. A stop (SIGINT, SIGTERM, SIGHUP) keeps
// the journal with the finished genes and ends with status 128 + N.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/host_environment.h"
#include "cli/scan_html.h"
#include "cli/scan_vcf_options.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace halvorn {

// The options as typed.
struct ScanCommandLine {
  std::vector<std::string> inputs;
  std::string alignmentList;
  std::string outgroup, outgroupMatch, ingroupMatch;
  bool outgroupAll = false;  // --outgroup-all: every match of --outgroup-match is the outgroup
  std::string recombination, recombinationPerSite, replicates, seed, threads;
  std::string table, json, reportsDir;
  ScanPageOptions page;  // --html, --figures-dir and their settings
  std::string nullModel, divergenceTime;
  std::string demography, ingroupDeme, outgroupDeme;  // --demography FILE and its demes
  std::string shard;                                  // "K/N", or empty for the whole scan
  bool resume = false;
  bool force = false;
  bool quiet = false;
  bool adaptive = false;    // --adaptive
  std::string exceedances;  // --exceedances H, empty when not given
  std::string fdr;          // --fdr Q, empty when not given
  ScanVcfOptions vcf;       // --vcf and its options
  // Which options were given (CLI11 fills them).
  CLI::Option* seedOption = nullptr;
  CLI::Option* threadsOption = nullptr;
  CLI::Option* recombinationOption = nullptr;
  CLI::Option* perSiteOption = nullptr;
};

// Hooks for tests: called on the worker that ran it when the run of gene
// number `finished` (1, 2, ... in this process) is over, before the gene is
// filed; a stop requested there keeps that gene and starts no other.
struct ScanHooks {
  std::function<void(std::size_t finished)> afterGeneRun;
};

void DefineScanCommand(CLI::App& scan, ScanCommandLine& command);

// Returns the exit status; throws UsageError (before any file is written) or FailureStop.
int ExecuteScan(const ScanCommandLine& command, const std::vector<std::string>& commandLine, std::ostream& out,
                std::ostream& err, const HostEnvironment& host, const ScanHooks& hooks = {});

}  // namespace halvorn
