#include "records/scan_shard.h"

#include <nlohmann/json.hpp>

#include "records/scan_json.h"
#include "scan/scan_pvalues.h"

namespace halvorn {
namespace {

using ordered_json = nlohmann::ordered_json;

}  // namespace

std::string ShardIdentityLine(const std::string& scanIdentity, const Shard& shard) {
  ordered_json json = ordered_json::parse(scanIdentity);
  json["shard"] = {{"k", shard.k}, {"n", shard.n}};
  return json.dump();
}

std::string ScanShardJsonText(const ScanRecord& record, const Shard& shard, std::size_t totalGenes) {
  ScanRecord part = record;
  part.significance = SummariseSignificance(part.genes);
  ordered_json json = ordered_json::parse(ScanJsonText(part));
  for (ordered_json& gene : json.at("genes")) {
    gene.erase("p");
    gene.erase("q");
  }
  json.erase("summary");
  json["shard"] = {{"k", shard.k}, {"n", shard.n}, {"genes", totalGenes}};
  return json.dump(2) + "\n";
}

}  // namespace halvorn
