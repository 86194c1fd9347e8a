/*
 * Turns a K/N argument into a Shard and checks that the files given to a merge make up one set.
 * Both functions throw at the first fault they find, with a message that repeats the offending
 * text or names the shard.
 */
#include "common/shard.h"

#include <charconv>
#include <map>
#include <optional>
#include <string_view>

#include "common/errors.h"

namespace halvorn {
namespace {

std::optional<std::uint64_t> Count(std::string_view text) {
  std::uint64_t value = 0;
  // At most nine digits keeps the value at 999999999 or below, so it cannot overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end is compared too: "10/3"
  // would otherwise read as 10.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

[[noreturn]] void RefuseForeignShard(const std::string& firstPath, const std::string& path, const Shard& shard,
                                     const std::string& difference, const std::string& kind) {
  throw UsageError(path + " is shard " + shard.Name() + " of another " + kind + " than " + firstPath +
                   " (the two differ in their " + difference + "); merge the shards of one " + kind);
}

}  // namespace

Shard ParseShard(const std::string& text) {
  const std::size_t slash = text.find('/');
  const std::string_view whole(text);
  const auto k = slash == std::string::npos ? std::nullopt : Count(whole.substr(0, slash));
  const auto n = slash == std::string::npos ? std::nullopt : Count(whole.substr(slash + 1));
  // A zero passes Count and is caught here: 0/5 fails K >= 1, and 1/0 fails K <= N.
  if (!k || !n || *k < 1 || *k > *n) {
    throw BadValue("--shard", text, "K/N, shard K of N with 1 <= K <= N (say 2/10; K counts from 1, as a job array)");
  }
  return {*k, *n};
}

void CheckShardSet(const std::vector<ShardFileEntry>& files, const std::string& kind) {
  if (files.empty()) return;
  const ShardFileEntry& first = files.front();
  std::map<std::uint64_t, const ShardFileEntry*> byNumber;
  for (const ShardFileEntry& file : files) {
    if (!file.difference.empty()) RefuseForeignShard(first.path, file.path, file.shard, file.difference, kind);
    // The map points into `files`, which outlives it. emplace keeps the earlier entry, so the
    // message can name both paths.
    const auto [place, added] = byNumber.emplace(file.shard.k, &file);
    if (!added) {
      throw UsageError("shard " + file.shard.Name() + " is given twice (" + place->second->path + " and " + file.path +
                       "); give each shard once");
    }
  }
  // The loop ends at the first gap, so even a huge N costs at most one lookup more than there are
  // files.
  for (std::uint64_t k = 1; k <= first.shard.n; ++k) {
    if (byNumber.count(k) == 0) {
      throw UsageError("shard " + Shard{k, first.shard.n}.Name() + " is missing; every shard 1 to " +
                       std::to_string(first.shard.n) + " is needed");
    }
  }
}

}  // namespace halvorn
