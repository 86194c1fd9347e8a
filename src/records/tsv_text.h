// Tab-separated text as Halvorn's tables write it: a field never holds a tab
// or a line break, a value that is not known is "NA", and a table read back
// is one vector of fields per line, the header first.
#pragma once

#include <string>
#include <vector>

namespace halvorn {

inline constexpr const char* kTsvMissing = "NA";

// `text` with every tab and line break made a blank, so it stays one field.
std::string TsvField(std::string text);

// The lines of `text`, each split at every tab (an empty line is one empty field).
std::vector<std::vector<std::string>> TsvRows(const std::string& text);

}  // namespace halvorn
