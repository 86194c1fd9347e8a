// The refusal of an alignment, of the options that select from it or of the
// sites file made from it. Its message names what was found and what is
// needed; the command line shows it as "halvorn sites: <message>" and ends
// with its usage exit status (cli/usage_error.h), having written no file.
#pragma once

#include <stdexcept>
#include <string>

namespace halvorn {

class AlignmentError : public std::runtime_error {
 public:
  explicit AlignmentError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace halvorn
