// Reading the input file into the observed variable-site table.
//
// The file holds the gene name on its first line, then the number of
// variable sites, then one line per site: its position and, within the 63
// characters after the position, a letter that classes it (the first of p, P,
// f, F: p for a polymorphism, f for a fixed difference). Lines end with LF,
// CR or CR LF; empty lines before a number are skipped.
//
// The reader refuses, with a FailureStop that names the file and the
// problem, every file the analysis cannot use: a malformed number ("Invalid
// input"), more than kMaxVarSites sites, a site without a class, a file that
// ends before all its site lines, and a file without at least one
// polymorphism and one fixed difference. So the table it returns always has
// NumVarSites == NumPoly + NumFixed, both counts at least 1. A file that
// is not plain text (a UTF-16 byte-order mark or NUL characters on its first
// line) is refused too.
//
// Some files read but are plainly not what the user meant; the analysis
// goes on as it would, and these warnings say so: a class letter taken from
// inside a word (the p of "snp" or "replacement"; a lone letter and a word
// that begins "poly" or "fix" are clear), more site lines after the last one
// the count line states, and (SitePositionWarnings) positions out of order,
// below 1 or beyond the sequence length. Each warning is one sentence without
// its full stop, in the order found.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "common/numeric_types.h"
#include "observed/observed_data.h"

namespace halvorn {

// How many characters after a position are searched for its class letter.
inline constexpr std::size_t kClassSearchLength = 63;
// The gene name keeps at most this many characters of the first line.
inline constexpr std::size_t kMaxGeneNameLength = 250;

// Reads the whole table from `in`, which stands at the start of the file.
// `fileName` names the file in the failure messages. Given `warnings`, the
// reader adds its warnings there and reads on to the end of the file to
// count ignored site lines; without, it reads nothing after the last site.
ObservedData ReadInputFile(std::istream& in, const std::string& fileName, std::vector<std::string>* warnings = nullptr);

// The warnings on the positions of a table read from a file, against the
// sequence length given: not strictly ascending (the first such pair), below
// 1, beyond sequenceLength.
std::vector<std::string> SitePositionWarnings(const ObservedData& data, LongInt sequenceLength);

}  // namespace halvorn
