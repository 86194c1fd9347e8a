// Fuzz target: the reader of a run's JSON record (a whole run or a run
// shard). Any input must be refused with a ResultJsonError or read as a
// document whose record, written again and read back, gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "records/result_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  halvorn::ResultDocument document;
  try {
    document = halvorn::ReadResultJson(text);
  } catch (const halvorn::ResultJsonError&) {
    return 0;
  }
  const std::string written = halvorn::ResultJsonText(document);
  if (halvorn::ResultJsonText(halvorn::ReadResultJson(written)) != written) std::abort();
  return 0;
}
