// An aligned FASTA file as read: the sequences' names and their rows, in file
// order.
//
// The reader takes plain, gzip or bgzip files, sequences wrapped over any
// number of lines, LF or CR LF line ends. A sequence's name is the first word
// of its '>' line; the rest of that line is ignored. White space inside the
// sequence lines (CR included) is dropped; every other character is kept as
// written, case included. After reading, names.size() == rows.size() >= 1,
// the names are distinct and not empty, and every row holds `columns`
// characters, columns >= 1. Anything else is refused with an AlignmentError.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/numeric_types.h"

namespace halvorn {

struct Alignment {
  std::vector<std::string> names;
  std::vector<std::string> rows;
  LongInt columns = 0;
};

// Reads the alignment file at `path`; its messages name the file by `path`.
Alignment ReadFastaAlignment(const std::string& path);

// "a, b, c" for the names, at most `shown` of them followed by "and N more".
std::string ListNames(const std::vector<std::string>& names, std::size_t shown = 10);

}  // namespace halvorn
