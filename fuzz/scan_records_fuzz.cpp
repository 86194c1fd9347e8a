// Fuzz target: the readers of a scan's records, the JSON of a whole scan or
// of a shard (ReadScanJson, which merge reads shards with) and a journal's
// gene lines (ParseGeneOutcomeLine, which --resume reads the journal with).
// Any input must be refused (a UsageError, or no gene for a line) or read
// as a record or gene that, written again and read back, gives the same
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/errors.h"
#include "records/scan_json.h"

namespace {

void CheckScanJson(const std::string& text) {
  std::string written;
  try {
    written = halvorn::ScanJsonText(halvorn::ReadScanJson(text, "fuzz"));
  } catch (const halvorn::UsageError&) {
    return;
  }
  if (halvorn::ScanJsonText(halvorn::ReadScanJson(written, "fuzz")) != written) std::abort();
}

void CheckGeneLine(const std::string& line) {
  const std::optional<halvorn::GeneOutcome> gene = halvorn::ParseGeneOutcomeLine(line);
  if (!gene) return;
  const std::string written = halvorn::GeneOutcomeLine(*gene);
  const std::optional<halvorn::GeneOutcome> again = halvorn::ParseGeneOutcomeLine(written);
  if (!again || halvorn::GeneOutcomeLine(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckScanJson(text);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    CheckGeneLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return 0;
}
