#include "records/scan_shard.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "common/errors.h"
#include "records/scan_json.h"
#include "scan/scan_pvalues.h"

namespace halvorn {
namespace {

using ordered_json = nlohmann::ordered_json;

std::optional<std::size_t> Count(std::string_view text) {
  std::size_t value = 0;
  if (text.empty() || text.size() > 9) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ShardSpec ParseShard(const std::string& text) {
  const std::size_t slash = text.find('/');
  const std::string_view whole(text);
  const auto k = slash == std::string::npos ? std::nullopt : Count(whole.substr(0, slash));
  const auto n = slash == std::string::npos ? std::nullopt : Count(whole.substr(slash + 1));
  if (!k || !n || *k < 1 || *k > *n) {
    throw BadValue("--shard", text, "K/N, shard K of N with 1 <= K <= N (say 2/10; K counts from 1, as a job array)");
  }
  return {*k, *n};
}

std::string ShardIdentityLine(const std::string& scanIdentity, const ShardSpec& shard) {
  ordered_json json = ordered_json::parse(scanIdentity);
  json["shard"] = {{"k", shard.k}, {"n", shard.n}};
  return json.dump();
}

std::string ScanShardJsonText(const ScanRecord& record, const ShardSpec& shard, std::size_t totalGenes) {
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
