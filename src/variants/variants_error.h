// The refusal of a VCF, of a gene list or of the options that select from
// them. It is an AlignmentError, so every command that refuses an alignment
// with "halvorn <command>: <message>" and exit status 2 refuses these alike.
#pragma once

#include <string>

#include "alignment/alignment_error.h"

namespace halvorn {

class VariantsError : public AlignmentError {
 public:
  explicit VariantsError(const std::string& what) : AlignmentError(what) {}
};

}  // namespace halvorn
