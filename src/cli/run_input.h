// The input of `halvorn run`, opened once: a regular file whose one
// descriptor serves its SHA-256 and its reading, so the digest in the record
// is always that of the bytes analysed.
//
// The file is hashed through the descriptor, which is then rewound and read
// again by the sites-file or FASTA reader: a file moved over the path
// meanwhile is not seen, as the descriptor holds the file first opened.
#pragma once

#include <array>
#include <streambuf>
#include <string>

#include "common/file_identity.h"
#include "common/regular_file.h"

namespace halvorn {

// Opens the input of `option` (--input or --alignment), described as
// `kind` ("a sites file"); refuses a missing, unreadable or non-regular file
// with a UsageError before anything is read from it.
RegularFile OpenRunInput(const std::string& path, const std::string& option, const std::string& kind);

inline FileIdentity IdentityOf(const RegularFile& file) {
  return FileIdentity{static_cast<dev_t>(file.Device()), static_cast<ino_t>(file.Inode())};
}

// The SHA-256 of the whole file, read from its start through its descriptor
// (left at the file's end). Throws FailureStop naming `path` on a read error.
std::string Sha256OfFile(const RegularFile& file, const std::string& path);

// Refuses, with a UsageError that says to give it with --alignment, a file
// given to --input that is plainly an alignment: gzip data, or a first line
// beginning with '>' followed by a line that is not a number.
void RefuseAlignmentAsSitesFile(const RegularFile& file, const std::string& path);

// A read-only stream over the file's descriptor, from its start; a read
// error sets badbit.
class DescriptorStreamBuffer : public std::streambuf {
 public:
  explicit DescriptorStreamBuffer(const RegularFile& file);

 protected:
  int_type underflow() override;

 private:
  int fd_;
  std::array<char, 65536> buffer_{};
};

}  // namespace halvorn
