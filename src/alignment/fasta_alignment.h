// An aligned FASTA file as read: the sequences' names and the rows of the
// sequences asked for, in file order.
//
// The reader takes plain, gzip or bgzip files, sequences wrapped over any
// number of lines, LF or CR LF line ends. A sequence's name is the first word
// of its '>' line; the rest of that line is ignored. White space inside the
// sequence lines (CR included) is dropped; every other character is kept as
// written, case included, one byte per base. After reading, names.size() ==
// rows.size() >= 1, the names are distinct and not empty, every sequence of
// the file has `columns` characters, columns >= 1, and rows[i] holds them
// when sequence i was kept (kept[i]) and is empty otherwise. Anything else is
// refused with an RefusedInput.
//
// Memory: only the kept rows are stored, each in one allocation of its exact
// size (the first sequence, whose length is not known ahead, is gathered in
// mapped blocks of 256 KiB and then copied block by block, each unmapped once
// copied), so the peak is close to the kept bytes plus one block.
// An allocation that fails ends the read with an AlignmentMemoryError; the
// reader never writes past what it allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/numeric_types.h"

namespace halvorn {

class StopSource;

struct Alignment {
  std::vector<std::string> names;
  std::vector<std::string> rows;
  std::vector<bool> kept;
  LongInt columns = 0;
};

// The most bytes the reader takes from a file once decompressed, unless the
// user raises it (--max-alignment-size): 4 GiB.
inline constexpr std::uint64_t kDefaultMaxAlignmentBytes = std::uint64_t{4} << 30;

struct FastaReadOptions {
  // The names of the sequences whose rows are kept; empty: every sequence.
  std::vector<std::string> keep;
  // Refused beyond this many decompressed bytes.
  std::uint64_t maxBytes = kDefaultMaxAlignmentBytes;
  // Polled every 64 KiB read; a stop request ends the read with InterruptStop.
  const StopSource* stop = nullptr;
};

// The file cannot be read in the memory this process may use: a failure
// stop (exit 217), its message naming the file, its size and the memory
// given.
class AlignmentMemoryError : public FailureStop {
 public:
  explicit AlignmentMemoryError(const std::string& what) : FailureStop(what) {}
};

// Reads the alignment file at `path`; its messages name the file by `path`.
// A path that is not a regular file (a folder, FIFO or device) is refused
// before it is opened for reading.
Alignment ReadFastaAlignment(const std::string& path, const FastaReadOptions& options = {});

// Reads the alignment from the open file `fd`, from where it stands; `fd`
// stays open and the caller's. Messages name the file by `path`.
Alignment ReadFastaAlignment(int fd, const std::string& path, const FastaReadOptions& options = {});

// "a, b, c" for the names, at most `shown` of them followed by "and N more".
std::string ListNames(const std::vector<std::string>& names, std::size_t shown = 10);

}  // namespace halvorn
