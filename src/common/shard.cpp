#include "common/shard.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "common/errors.h"

namespace halvorn {
namespace {

std::optional<std::uint64_t> Count(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || text.size() > 9) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Shard ParseShard(const std::string& text) {
  const std::size_t slash = text.find('/');
  const std::string_view whole(text);
  const auto k = slash == std::string::npos ? std::nullopt : Count(whole.substr(0, slash));
  const auto n = slash == std::string::npos ? std::nullopt : Count(whole.substr(slash + 1));
  if (!k || !n || *k < 1 || *k > *n) {
    throw BadValue("--shard", text, "K/N, shard K of N with 1 <= K <= N (say 2/10; K counts from 1, as a job array)");
  }
  return {*k, *n};
}

}  // namespace halvorn
