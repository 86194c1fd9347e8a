// The refusal of an alignment, of the options that select from it or of the
// sites file made from it. Its message names what was found and what is
// needed; the command line shows it as "halvorn sites: <message>" and ends
// with exit status 2, having written no file.
#pragma once

#include <stdexcept>
#include <string>

namespace halvorn {

inline constexpr int kAlignmentRefusalStatus = 2;

class AlignmentError : public std::runtime_error {
 public:
  explicit AlignmentError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace halvorn
