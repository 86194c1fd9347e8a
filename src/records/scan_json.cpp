#include "records/scan_json.h"

#include <map>
#include <nlohmann/json.hpp>

#include "common/version.h"
#include "records/number_text.h"
#include "sim/null_model.h"

namespace halvorn {
namespace {

using nlohmann::ordered_json;

template <typename T>
ordered_json Optional(const std::optional<T>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json PerTest(const std::array<std::optional<double>, kScanTests>& values) {
  ordered_json object = ordered_json::object();
  for (std::size_t t = 0; t < kScanTests; ++t) object[std::string(ScanTestName(t))] = Optional(values[t]);
  return object;
}

ordered_json GeneJson(const GeneOutcome& gene) {
  ordered_json json;
  json["index"] = gene.index;
  json["gene"] = gene.gene;
  json["source"] = gene.source;
  json["seed"] = gene.seed;
  json["classified"] = gene.classified;
  json["sequences"] = gene.sequences;
  json["length"] = gene.length;
  json["polymorphisms"] = gene.polymorphisms;
  json["fixed_differences"] = gene.fixedDifferences;
  json["gap_columns"] = gene.gapColumns;
  json["missing_columns"] = gene.missingColumns;
  json["other_columns"] = gene.otherColumns;
  json["skipped"] = gene.Tested() ? ordered_json(nullptr) : ordered_json(gene.skipped);
  json["skip_detail"] = gene.skipDetail;
  json["replicates"] = gene.replicates;
  json["observed"] = PerTest(gene.observed);
  ordered_json parameters = ordered_json::array();
  for (const ParameterOutcome& parameter : gene.parameters) {
    ordered_json k = ordered_json::object();
    for (std::size_t t = 0; t < kScanTests; ++t) k[std::string(ScanTestName(t))] = Optional(parameter.k[t]);
    parameters.push_back({{"recombination", parameter.recombination}, {"k", k}});
  }
  json["parameters"] = parameters;
  return json;
}

ordered_json SettingsJson(const ScanRecord& record) {
  const ScanSettings& s = record.settings;
  ordered_json json;
  json["replicates"] = s.replicates;
  json["recombination"] = s.recombinationPerSite ? ordered_json(nullptr) : ordered_json(s.recombination);
  json["recombination_per_site"] = Optional(s.recombinationPerSite);
  json["outgroup"] = record.rules.outgroup;
  json["outgroup_match"] = record.rules.outgroupMatch;
  json["ingroup_match"] = record.rules.ingroupMatch;
  if (record.vcf) {
    const ScanVcfInputs& v = *record.vcf;
    json["vcf"] = {{"path", v.vcf},
                   {"sha256", v.vcfSha256},
                   {"genes", v.genes},
                   {"genes_sha256", v.genesSha256},
                   {"feature", v.feature},
                   {"ingroup_samples", v.ingroupSamples},
                   {"min_qual", Optional(v.minQual)},
                   {"pass_only", v.passOnly},
                   {"mask", v.mask},
                   {"mask_sha256", v.maskSha256},
                   {"variants_only", v.variantsOnly}};
  }
  return json;
}

ordered_json InputsJson(const ScanRecord& record) {
  ordered_json inputs = ordered_json::array();
  for (const ScanInput& input : record.inputs) {
    inputs.push_back({{"gene", input.entry.name}, {"path", input.entry.source}, {"sha256", input.sha256}});
  }
  return inputs;
}

}  // namespace

std::string GeneOutcomeLine(const GeneOutcome& gene) { return GeneJson(gene).dump(); }

std::optional<GeneOutcome> ParseGeneOutcomeLine(const std::string& line) {
  try {
    const ordered_json json = ordered_json::parse(line);
    GeneOutcome gene;
    gene.index = json.at("index").get<std::size_t>();
    gene.gene = json.at("gene").get<std::string>();
    gene.source = json.at("source").get<std::string>();
    gene.seed = json.at("seed").get<std::uint32_t>();
    gene.classified = json.at("classified").get<bool>();
    gene.sequences = json.at("sequences").get<LongInt>();
    gene.length = json.at("length").get<LongInt>();
    gene.polymorphisms = json.at("polymorphisms").get<LongInt>();
    gene.fixedDifferences = json.at("fixed_differences").get<LongInt>();
    gene.gapColumns = json.at("gap_columns").get<LongInt>();
    gene.missingColumns = json.at("missing_columns").get<LongInt>();
    gene.otherColumns = json.at("other_columns").get<LongInt>();
    if (!json.at("skipped").is_null()) gene.skipped = json.at("skipped").get<std::string>();
    gene.skipDetail = json.at("skip_detail").get<std::string>();
    gene.replicates = json.at("replicates").get<LongInt>();
    for (std::size_t t = 0; t < kScanTests; ++t) {
      const ordered_json& value = json.at("observed").at(std::string(ScanTestName(t)));
      if (!value.is_null()) gene.observed[t] = value.get<double>();
    }
    for (const ordered_json& item : json.at("parameters")) {
      ParameterOutcome parameter;
      parameter.recombination = item.at("recombination").get<double>();
      for (std::size_t t = 0; t < kScanTests; ++t) {
        const ordered_json& value = item.at("k").at(std::string(ScanTestName(t)));
        if (!value.is_null()) parameter.k[t] = value.get<LongInt>();
      }
      gene.parameters.push_back(parameter);
    }
    return gene;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::string ScanIdentityLine(const ScanRecord& record) {
  ordered_json json;
  json["journal"] = "halvorn scan";
  json["version"] = HalvornVersion();
  json["seed"] = record.settings.seed;
  json["null_model"] = NullModelName(record.settings.model);
  json["divergence_time"] = Optional(record.settings.divergenceTime);
  json["settings"] = SettingsJson(record);
  json["inputs"] = InputsJson(record);
  return json.dump();
}

std::string ScanJsonText(const ScanRecord& record) {
  ordered_json json;
  json["program"] = "halvorn";
  json["version"] = HalvornVersion();
  json["command_line"] = record.commandLine;
  json["seed"] = record.settings.seed;
  json["null_model"] = NullModelName(record.settings.model);
  json["divergence_estimate"] = Optional(record.divergenceEstimate);
  json["divergence_time"] = Optional(record.settings.divergenceTime);
  json["settings"] = SettingsJson(record);
  json["inputs"] = InputsJson(record);
  ordered_json genes = ordered_json::array();
  std::map<std::string, std::size_t> skipped;
  for (std::size_t g = 0; g < record.genes.size(); ++g) {
    ordered_json gene = GeneJson(record.genes[g]);
    gene["p"] = PerTest(record.significance.p[g]);
    gene["q"] = PerTest(record.significance.q[g]);
    genes.push_back(gene);
    if (!record.genes[g].Tested()) ++skipped[record.genes[g].skipped];
  }
  json["genes"] = genes;
  std::size_t skippedCount = 0;
  for (const auto& [reason, count] : skipped) skippedCount += count;
  json["summary"] = {{"genes", record.genes.size()},
                     {"tested", record.genes.size() - skippedCount},
                     {"skipped", ordered_json(skipped)}};
  return json.dump(2) + "\n";
}

}  // namespace halvorn
