// The SHA-256 digest of a file's bytes, for the record of a run.
#pragma once

#include <istream>
#include <string>

namespace halvorn {

// Reads `in` from where it stands to its end and returns the SHA-256 of what
// it read as 64 lowercase hexadecimal digits. Leaves `in` at its end with
// its state cleared. Throws FailureStop naming `fileName` if it cannot read.
std::string Sha256Hex(std::istream& in, const std::string& fileName);

// The same for the bytes read from `fd`, from where it stands to its end.
std::string Sha256HexOfDescriptor(int fd, const std::string& fileName);

// The SHA-256 of the file at `path`, or "" when the path is empty, a folder
// or a file that cannot be read: what a scan records for each input.
std::string FileSha256(const std::string& path);

}  // namespace halvorn
