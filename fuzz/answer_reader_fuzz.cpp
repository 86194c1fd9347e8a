// Fuzz target: the console's answers. The input is the whole of what the user
// types: it drives the first dialogue and then the re-entry dialogue, and the
// same bytes go through the raw reader and the number parsers. Any input must
// end in answers within their ranges or in a FailureStop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/run_dialogue.h"
#include "common/answer_ranges.h"
#include "common/answer_reader.h"
#include "common/console.h"
#include "common/errors.h"
#include "common/run_parameters.h"

namespace {

void CheckParameters(const halvorn::RunParameters& parameters) {
  if (parameters.NumRecomb < 1 || parameters.NumRecomb > halvorn::kMaxRecomb || parameters.NumReps < 1 ||
      parameters.NumReps > 100000) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::istringstream in(text);
    std::ostringstream out;
    halvorn::Console console(in, out, false);
    halvorn::RunParameters parameters;
    try {
      halvorn::AskFirstDialogue(console, parameters);
      CheckParameters(parameters);
      if (parameters.NumSequences < 2 || parameters.NumSequences > 500 || parameters.NumSites < 10 ||
          parameters.NumSites > 50000 || parameters.OutgroupName.size() > halvorn::kMaxAnswerLength) {
        std::abort();
      }
      halvorn::AskReentryDialogue(console, parameters);
      CheckParameters(parameters);
      console.ReadLetterAnswer();
    } catch (const halvorn::FailureStop&) {
    }
  }
  std::istringstream in(text);
  halvorn::AnswerReader reader(in);
  while (!reader.AtEnd()) {
    if (const auto item = reader.ReadItem()) {
      halvorn::ParseWholeNumber(*item);
      halvorn::ParseRealNumber(*item);
    }
    if (const auto part = reader.ReadLinePart(7); part && part->size() > 7) std::abort();
    reader.DiscardRestOfLine();
  }
  return 0;
}
