/*
 * Writes a scan as JSON in three forms and reads two of them back: one line per gene and one
 * identity line for the journal, and the whole indented record. The forms share GeneJson,
 * SettingsJson and InputsJson, so a field added there reaches the journal and the record alike.
 * ReadScanJson hands each gene to ParseGeneOutcomeLine, which gives both sources the same checks.
 * P-values and q-values are written for other tools but computed again from the counts on reading.
 * Objects keep their insertion order, which matters because identity lines are compared as text.
 */
#include "records/scan_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "common/errors.h"
#include "common/version.h"
#include "records/json_limits.h"
#include "records/number_text.h"
#include "records/result_json.h"
#include "scan/fdr_stopping.h"
#include "scan/scan_pvalues.h"
#include "sim/null_model.h"

namespace halvorn {
namespace {

using nlohmann::ordered_json;

// No value becomes an explicit null, so the key is still there and the reader can use at() on it.
template <typename T>
ordered_json Optional(const std::optional<T>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

// Keys the values by TestName, the same names ParseGeneOutcomeLine looks up; a changed name makes
// older records unreadable.
ordered_json PerTest(const std::array<std::optional<double>, kTestCount>& values) {
  ordered_json object = ordered_json::object();
  for (std::size_t t = 0; t < kTestCount; ++t) object[std::string(TestName(t))] = Optional(values[t]);
  return object;
}

// A field of a record read back that is not of its type or range.
struct BadField {};

// WholeNumber's empty answer becomes a BadField, so a field of the wrong kind ends the parse
// instead of being rounded or wrapped.
template <typename Int>
Int Whole(const ordered_json& value) {
  const std::optional<Int> number = WholeNumber<Int>(value);
  if (!number) throw BadField{};
  return *number;
}

// A value that is not a number makes get() throw the library's type error; BadField covers a
// number that is not finite. ParseGeneOutcomeLine treats both alike.
double Real(const ordered_json& value) {
  const double number = value.get<double>();
  if (!std::isfinite(number)) throw BadField{};
  return number;
}

// The order of the assignments is the order of the keys in the text. Fields that belong to an
// option are added only when it is in use, and the reader has to accept their absence.
ordered_json GeneJson(const GeneOutcome& gene) {
  ordered_json json;
  json["index"] = gene.index;
  json["gene"] = gene.gene;
  json["source"] = gene.source;
  json["chrom"] = gene.locus ? ordered_json(gene.locus->chromosome) : ordered_json(nullptr);
  json["start"] = gene.locus ? ordered_json(gene.locus->start) : ordered_json(nullptr);
  json["end"] = gene.locus ? ordered_json(gene.locus->end) : ordered_json(nullptr);
  json["seed"] = gene.seed;
  json["classified"] = gene.classified;
  json["sequences"] = gene.sequences;
  json["length"] = gene.completeColumns;
  json["polymorphisms"] = gene.polymorphisms;
  json["fixed_differences"] = gene.fixedDifferences;
  json["gap_columns"] = gene.gapColumns;
  json["missing_columns"] = gene.missingColumns;
  json["other_columns"] = gene.otherColumns;
  // Null marks a tested gene. The reader then leaves the reason unset, so a reason is text only
  // for a gene that was left out.
  json["skipped"] = gene.Tested() ? ordered_json(nullptr) : ordered_json(gene.skipped);
  json["skip_detail"] = gene.skipDetail;
  json["selected_outgroup"] =
      gene.selectedOutgroup.empty() ? ordered_json(nullptr) : ordered_json(gene.selectedOutgroup);
  json["selected_ingroup"] = Optional(gene.selectedIngroup);
  // Only with the whole outgroup sample, so that other records keep their bytes.
  if (gene.outgroupSequences > 0) {
    json["outgroup_sequences"] = gene.outgroupSequences;
    json["outgroup_polymorphisms"] = gene.outgroupPolymorphisms;
  }
  json["replicates"] = gene.replicates;
  // Its presence tells the two ways of stopping apart: without it the count is 0 on reading and
  // every test used the same number of replicates.
  if (gene.exceedances > 0) json["exceedances"] = gene.exceedances;
  json["observed"] = PerTest(gene.observed);
  ordered_json parameters = ordered_json::array();
  for (const ParameterOutcome& parameter : gene.parameters) {
    ordered_json k = ordered_json::object();
    ordered_json b = ordered_json::object();
    // Null in k or b means the test has no count for this parameter, which is different from a
    // count of 0.
    for (std::size_t t = 0; t < kTestCount; ++t) {
      k[std::string(TestName(t))] = Optional(parameter.k[t]);
      b[std::string(TestName(t))] = Optional(parameter.b[t]);
    }
    ordered_json item = {{"recombination", parameter.recombination}, {"k", k}};
    // b only with sequential stopping: with a fixed B every test used B.
    if (gene.exceedances > 0) item["b"] = b;
    parameters.push_back(item);
  }
  json["parameters"] = parameters;
  // FDR-aware stopping: each test's decision (none where it has no P-value).
  if (std::any_of(gene.fdr.begin(), gene.fdr.end(), [](const auto& d) { return d.has_value(); })) {
    ordered_json decisions = ordered_json::object();
    for (std::size_t t = 0; t < kTestCount; ++t) {
      decisions[std::string(TestName(t))] =
          gene.fdr[t] ? ordered_json(std::string(FdrDecisionName(*gene.fdr[t]))) : ordered_json(nullptr);
    }
    json["fdr"] = decisions;
  }
  return json;
}

// Shared by the identity line and the full record, so a setting added here also makes journals
// written without it unfit to resume. Seed, null model, divergence time and species history are
// not included; both callers write those themselves.
ordered_json SettingsJson(const ScanRecord& record) {
  const ScanSettings& s = record.settings;
  ordered_json json;
  json["replicates"] = s.replicates;
  // Sequential stopping: "replicates" is the cap.
  if (s.exceedances > 0) json["adaptive"] = {{"exceedances", s.exceedances}, {"cap", s.replicates}};
  // FDR-aware stopping: the level, the error shared by every decision, and the checkpoints.
  if (s.fdr) {
    json["fdr"] = {
        {"q", *s.fdr}, {"error", static_cast<double>(kFdrError)}, {"checkpoints", FdrCheckpoints(s.replicates)}};
  }
  // With a rate per site the list is written as null, so a record never shows a list that was not
  // the one asked for.
  json["recombination"] = s.recombinationPerSite ? ordered_json(nullptr) : ordered_json(s.recombination);
  json["recombination_per_site"] = Optional(s.recombinationPerSite);
  json["outgroup"] = record.rules.outgroup;
  json["outgroup_match"] = record.rules.outgroupMatch;
  json["ingroup_match"] = record.rules.ingroupMatch;
  // Written only when true; the reader takes a missing key as the default.
  if (record.rules.outgroupAll) json["outgroup_all"] = true;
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
  if (record.placeFile) {
    const ScanPlaceFile& p = *record.placeFile;
    json["place_file"] = {{"path", p.path}, {"sha256", p.sha256}, {"feature", p.feature}};
  }
  return json;
}

ordered_json InputsJson(const ScanRecord& record) {
  ordered_json inputs = ordered_json::array();
  for (const ScanInput& input : record.inputs) {
    // A braced list of pairs that each start with a string becomes a JSON object, so each input is
    // one object in the array, in the scan's order.
    inputs.push_back({{"gene", input.entry.name}, {"path", input.entry.source}, {"sha256", input.sha256}});
  }
  return inputs;
}

}  // namespace

// dump() without an indent puts no line breaks in and escapes those inside strings, so a gene is
// exactly one line, as the journal needs.
std::string GeneOutcomeLine(const GeneOutcome& gene) { return GeneJson(gene).dump(); }

// Gives nothing for a line that is malformed, lacks a required field or has one of the wrong type;
// it does not throw for these. Keys it does not look up, such as the p and q of a full record, are
// passed over. Whether the values fit the scan's settings is a separate question, which
// ScanJournalFile::Resumed puts to GeneOutcomeProblem.
std::optional<GeneOutcome> ParseGeneOutcomeLine(const std::string& line) {
  // Asked before the parse, so that text nested too deep is refused without building its tree.
  if (!JsonDepthWithin(line)) return std::nullopt;
  try {
    const ordered_json json = ordered_json::parse(line);
    GeneOutcome gene;
    gene.index = Whole<std::size_t>(json.at("index"));
    gene.gene = json.at("gene").get<std::string>();
    gene.source = json.at("source").get<std::string>();
    // Absent from records of format 1; null for a gene without a place.
    if (json.contains("chrom") && !json.at("chrom").is_null()) {
      GeneLocus locus{json.at("chrom").get<std::string>(), Whole<std::int64_t>(json.at("start")),
                      Whole<std::int64_t>(json.at("end"))};
      // Positions count from 1 and the end is included: 5 to 5 is a place of one base, while a
      // start of 0 or a range of 9 to 5 is refused.
      if (locus.chromosome.empty() || locus.start < 1 || locus.start > locus.end) throw BadField{};
      gene.locus = std::move(locus);
    }
    gene.seed = Whole<std::uint32_t>(json.at("seed"));
    gene.classified = json.at("classified").get<bool>();
    gene.sequences = Whole<LongInt>(json.at("sequences"));
    gene.completeColumns = Whole<LongInt>(json.at("length"));
    gene.polymorphisms = Whole<LongInt>(json.at("polymorphisms"));
    gene.fixedDifferences = Whole<LongInt>(json.at("fixed_differences"));
    gene.gapColumns = Whole<LongInt>(json.at("gap_columns"));
    gene.missingColumns = Whole<LongInt>(json.at("missing_columns"));
    gene.otherColumns = Whole<LongInt>(json.at("other_columns"));
    if (!json.at("skipped").is_null()) gene.skipped = json.at("skipped").get<std::string>();
    gene.skipDetail = json.at("skip_detail").get<std::string>();
    // Absent from records written before they were kept.
    if (json.contains("selected_outgroup") && !json.at("selected_outgroup").is_null()) {
      gene.selectedOutgroup = json.at("selected_outgroup").get<std::string>();
    }
    if (json.contains("selected_ingroup") && !json.at("selected_ingroup").is_null()) {
      gene.selectedIngroup = Whole<LongInt>(json.at("selected_ingroup"));
    }
    // The two outgroup fields are written together, so the first without the second makes at()
    // throw and the gene is refused.
    if (json.contains("outgroup_sequences")) {
      gene.outgroupSequences = Whole<LongInt>(json.at("outgroup_sequences"));
      gene.outgroupPolymorphisms = Whole<LongInt>(json.at("outgroup_polymorphisms"));
    }
    gene.replicates = Whole<LongInt>(json.at("replicates"));
    if (json.contains("exceedances")) gene.exceedances = Whole<LongInt>(json.at("exceedances"));
    // Every test's key must be there; a null leaves the value empty.
    for (std::size_t t = 0; t < kTestCount; ++t) {
      const ordered_json& value = json.at("observed").at(std::string(TestName(t)));
      if (!value.is_null()) gene.observed[t] = Real(value);
    }
    for (const ordered_json& item : json.at("parameters")) {
      ParameterOutcome parameter;
      parameter.recombination = Real(item.at("recombination"));
      for (std::size_t t = 0; t < kTestCount; ++t) {
        const ordered_json& value = item.at("k").at(std::string(TestName(t)));
        if (!value.is_null()) parameter.k[t] = Whole<LongInt>(value);
        // "b" is missing as a whole with a fixed number of replicates, and parameter.b then stays
        // empty. Where it is present, it needs a key for every test.
        if (item.contains("b")) {
          const ordered_json& used = item.at("b").at(std::string(TestName(t)));
          if (!used.is_null()) parameter.b[t] = Whole<LongInt>(used);
        }
      }
      gene.parameters.push_back(parameter);
    }
    return gene;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  } catch (const BadField&) {
    return std::nullopt;
  }
}

// Holds what must be equal for a journal to be continued. The command line is left out, so the
// same scan may be typed in another way, such as with --resume added.
std::string ScanIdentityLine(const ScanRecord& record) {
  ordered_json json;
  json["journal"] = "halvorn scan";
  json["version"] = HalvornVersion();
  json["seed"] = record.settings.seed;
  json["null_model"] = NullModelName(record.settings.model);
  json["divergence_time"] = Optional(record.settings.divergenceTime);
  // The hash stands for the species history, so its file may be moved or renamed between a stop
  // and the resumption, but not changed.
  if (record.settings.demography) json["demography_sha256"] = record.settings.demography->sha256;
  json["settings"] = SettingsJson(record);
  json["inputs"] = InputsJson(record);
  return json.dump();
}

// The significance must already be computed for these genes: its p and q are indexed by the gene's
// position in record.genes.
std::string ScanJsonText(const ScanRecord& record) {
  ordered_json json;
  json["program"] = "halvorn";
  json["version"] = HalvornVersion();
  json["format_version"] = kScanFormatVersion;
  json["command_line"] = record.commandLine;
  json["seed"] = record.settings.seed;
  json["null_model"] = NullModelName(record.settings.model);
  json["divergence_estimate"] = Optional(record.divergenceEstimate);
  json["divergence_time"] = Optional(record.settings.divergenceTime);
  if (record.settings.demography) {
    // Parsed back into a value so that it nests as an object; assigning the text itself would
    // store one long string.
    json["demography"] = ordered_json::parse(DemographyJsonText(*record.settings.demography));
  }
  json["settings"] = SettingsJson(record);
  json["inputs"] = InputsJson(record);
  ordered_json genes = ordered_json::array();
  // Counts the genes left out by reason. The map sorts the reasons, so the summary does not depend
  // on which gene met a reason first.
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
  // Of 10 genes with two skipped for one reason and one for another, skippedCount is 3 and
  // "tested" is 7.
  for (const auto& [reason, count] : skipped) skippedCount += count;
  json["summary"] = {{"genes", record.genes.size()},
                     {"tested", record.genes.size() - skippedCount},
                     {"skipped", ordered_json(skipped)}};
  return json.dump(2) + "\n";
}

// The name is used only in messages. Every refusal is a UsageError: those thrown inside the try
// pass through its catch, which takes the JSON library's exceptions alone and replaces them.
ScanRecord ReadScanJson(const std::string& text, const std::string& name) {
  ScanRecord record;
  std::string modelName;
  if (!JsonDepthWithin(text)) throw UsageError(name + " is not the JSON of a halvorn scan: it is nested too deep");
  try {
    const ordered_json first = ordered_json::parse(text);
    if (first.contains("command_line")) record.commandLine = first.at("command_line").get<std::vector<std::string>>();
    const ordered_json& settings = first.at("settings");
    const std::optional<std::uint32_t> seed = WholeNumber<std::uint32_t>(first.at("seed"));
    if (!seed) throw UsageError(name + " has a seed that is not a whole number of 32 bits");
    record.settings.seed = *seed;
    modelName = first.at("null_model").get<std::string>();
    // The model and the split every gene was simulated with: a table renders
    // each gene's split from them.
    const std::optional<NullModel> model = ParseNullModel(modelName);
    // An unknown name leaves the default model in place for now and is refused after the try.
    if (model) record.settings.model = *model;
    if (first.contains("divergence_time") && !first.at("divergence_time").is_null()) {
      record.settings.divergenceTime = first.at("divergence_time").get<double>();
    }
    if (first.contains("demography")) {
      try {
        // DemographyJsonText's counterpart checks the epochs. Its ResultJsonError is turned into a
        // UsageError here, because the outer catch does not take it.
        record.settings.demography =
            std::make_shared<const DemographyRecord>(ReadDemographyJson(first.at("demography").dump()));
      } catch (const ResultJsonError& error) {
        throw UsageError(name + " holds a damaged species history (" + error.what() + ")");
      }
      // The split is stored twice, in divergence_time and in the history, and the two must agree
      // exactly. No tolerance is needed, since a double is written so that it reads back
      // unchanged.
      if (record.settings.model != NullModel::kCoalescent ||
          record.settings.divergenceTime != record.settings.demography->history.splitTime) {
        throw UsageError(name + " holds a species history whose split or null model is not the scan's");
      }
    }
    const std::optional<LongInt> replicates = WholeNumber<LongInt>(settings.at("replicates"));
    if (!replicates || *replicates < 1) throw UsageError(name + " has no number of replicates of 1 or more");
    record.settings.replicates = *replicates;
    // Only the exceedances are taken from here; the cap equals "replicates", read just above.
    if (settings.contains("adaptive")) {
      const std::optional<LongInt> exceedances = WholeNumber<LongInt>(settings.at("adaptive").at("exceedances"));
      if (!exceedances || *exceedances < 1) throw UsageError(name + " has no number of exceedances of 1 or more");
      record.settings.exceedances = *exceedances;
    }
    // Both keys must be present, and the one not in use is null and leaves its setting at the
    // default.
    if (!settings.at("recombination").is_null()) {
      record.settings.recombination = settings.at("recombination").get<std::vector<double>>();
    }
    if (!settings.at("recombination_per_site").is_null()) {
      record.settings.recombinationPerSite = settings.at("recombination_per_site").get<double>();
    }
    record.rules.outgroup = settings.at("outgroup").get<std::string>();
    record.rules.outgroupMatch = settings.at("outgroup_match").get<std::string>();
    record.rules.ingroupMatch = settings.at("ingroup_match").get<std::string>();
    if (settings.contains("outgroup_all")) record.rules.outgroupAll = settings.at("outgroup_all").get<bool>();
    if (settings.contains("vcf")) {
      const ordered_json& vcf = settings.at("vcf");
      ScanVcfInputs inputs;
      inputs.vcf = vcf.at("path").get<std::string>();
      inputs.vcfSha256 = vcf.at("sha256").get<std::string>();
      inputs.genes = vcf.at("genes").get<std::string>();
      inputs.genesSha256 = vcf.at("genes_sha256").get<std::string>();
      inputs.feature = vcf.at("feature").get<std::string>();
      inputs.ingroupSamples = vcf.at("ingroup_samples").get<std::string>();
      if (!vcf.at("min_qual").is_null()) inputs.minQual = vcf.at("min_qual").get<double>();
      inputs.passOnly = vcf.at("pass_only").get<bool>();
      inputs.mask = vcf.at("mask").get<std::string>();
      inputs.maskSha256 = vcf.at("mask_sha256").get<std::string>();
      inputs.variantsOnly = vcf.at("variants_only").get<bool>();
      record.vcf = inputs;
    }
    if (settings.contains("place_file")) {
      const ordered_json& places = settings.at("place_file");
      record.placeFile = ScanPlaceFile{places.at("path").get<std::string>(), places.at("sha256").get<std::string>(),
                                       places.at("feature").get<std::string>()};
    }
    if (!first.at("divergence_estimate").is_null()) {
      record.divergenceEstimate = first.at("divergence_estimate").get<double>();
    }
    for (const ordered_json& input : first.at("inputs")) {
      record.inputs.push_back({{input.at("gene").get<std::string>(), input.at("path").get<std::string>()},
                               input.at("sha256").get<std::string>()});
    }
    for (const ordered_json& item : first.at("genes")) {
      // Written out again and parsed as a journal line, so a gene is checked in one place
      // whichever source it came from.
      std::optional<GeneOutcome> gene = ParseGeneOutcomeLine(item.dump());
      if (!gene) throw UsageError(name + " holds a damaged gene");
      record.genes.push_back(std::move(*gene));
    }
  } catch (const nlohmann::json::exception&) {
    // The library's own message is dropped: a missing key, a wrong type and a syntax error all
    // read the same to the user.
    throw UsageError(name + " is not the JSON of a halvorn scan");
  }
  if (!ParseNullModel(modelName)) throw UsageError(name + " names an unknown null model, " + modelName);
  // Run once all genes are in, since it takes the whole list; the p and q written in the record
  // are not used.
  record.significance = SummariseSignificance(record.genes);
  return record;
}

}  // namespace halvorn
