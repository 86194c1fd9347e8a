// The refusal of a VCF, of a gene list or of the options that select from
// them: a RefusedInput (common/errors.h), so every command shows it as
// "halvorn <command>: <message>" and ends with exit status 2, having written
// no file. Its message names what was found and what is needed.
#pragma once

#include <string>

#include "common/errors.h"

namespace halvorn {

class VariantsError : public RefusedInput {
 public:
  explicit VariantsError(const std::string& what) : RefusedInput(what) {}
};

}  // namespace halvorn
