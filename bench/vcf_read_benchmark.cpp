// Reading variant calls: records per second and genes per second of
// ForEachVcfGene over a VCF and a BED of genes, as `halvorn scan --vcf` reads
// them. Peak memory is measured around it with /usr/bin/time -v (see
// RESULTS.md); bench/make_large_vcf.py writes the 10-million-record VCF.
//
//   halvorn_vcf_bench VCF GENES.bed OUTGROUP [--variants-only]
#include <chrono>
#include <iostream>
#include <string>

#include "variants/gene_regions.h"
#include "variants/vcf_gene_sites.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: halvorn_vcf_bench VCF GENES OUTGROUP [--variants-only]\n";
    return 2;
  }
  try {
    const std::vector<std::string> args(argv, argv + argc);
    const auto genes = halvorn::ReadGeneFile(args[2], "gene");
    halvorn::VcfSiteRules rules;
    rules.variantsOnly = argc > 4 && args[4] == "--variants-only";
    long long sites = 0;
    long long complete = 0;
    std::size_t count = 0;
    const auto start = std::chrono::steady_clock::now();
    const halvorn::VcfReadSummary summary =
        halvorn::ForEachVcfGene(args[1], {args[3], ""}, rules, genes, [&](halvorn::VcfGeneSites&& gene) {
          ++count;
          sites += static_cast<long long>(gene.classification.sites.size());
          complete += gene.classification.completeColumns;
        });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << (summary.indexed ? "indexed" : "streamed") << ": " << summary.recordsRead << " records, " << count
              << " genes, " << complete << " complete positions, " << sites << " variable sites in " << seconds
              << " s: " << static_cast<double>(summary.recordsRead) / seconds << " records/s, "
              << static_cast<double>(count) / seconds << " genes/s\n";
  } catch (const std::exception& error) {
    std::cerr << "halvorn_vcf_bench: " << error.what() << "\n";
    return 2;
  }
  return 0;
}
