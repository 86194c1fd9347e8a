/*
 * Opens a run's input once and lets each later step work through that one descriptor. OpenRunInput
 * turns a failed open into a usage error. The alignment check, the hash and the stream buffer each
 * rewind before reading, so one can follow another, but their reads must not be interleaved, as
 * they share one file offset.
 */
#include "cli/run_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ios>

#include "common/errors.h"
#include "output/file_digest.h"

namespace halvorn {

RegularFile OpenRunInput(const std::string& path, const std::string& option, const std::string& kind) {
  RegularFile file(path);
  switch (file.Problem()) {
    case OpenProblem::kNone:
      return file;
    case OpenProblem::kFolder:
    case OpenProblem::kNotRegular:
      throw BadValue(option, path, kind + " in a regular file, not a folder, FIFO or device");
    case OpenProblem::kCannotOpen:
    case OpenProblem::kCannotRead:
      break;
  }
  // For a missing file and the kind "a sites file" the message asks for "a sites file that
  // exists", with the system's reason in brackets.
  const int error = file.Error();
  throw BadValue(option, path,
                 kind + (error == ENOENT ? " that exists" : " that can be read") + " (" + std::strerror(error) + ")");
}

std::string Sha256OfFile(const RegularFile& file, const std::string& path) {
  if (!file.Rewind()) throw FailureStop("Cannot read " + path + ": " + std::strerror(errno));
  return Sha256HexOfDescriptor(file.Descriptor(), path);
}

void RefuseAlignmentAsSitesFile(const RegularFile& file, const std::string& path) {
  if (!file.Rewind()) return;
  std::array<char, 4096> head{};
  const ssize_t got = ::pread(file.Descriptor(), head.data(), head.size(), 0);
  if (got <= 0) return;
  const std::string text(head.data(), static_cast<std::size_t>(got));
  const std::string hint =
      "; give an alignment with --alignment PATH --outgroup NAME, or make a sites file from it "
      "with 'halvorn sites'";
  // The bytes 1f 8b open a gzip file. They are compared as unsigned, since a signed char would
  // make 8b negative and never match.
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0x1f && static_cast<unsigned char>(text[1]) == 0x8b) {
    throw BadValue("--input", path, "a sites file, not gzip data (this looks like a compressed alignment)" + hint);
  }
  if (text.empty() || text[0] != '>') return;
  // After a '>' line the first non-blank character decides: "12" passes as a sites file, "ACGT" is
  // refused. Where the bytes read show no line end, or nothing after it, the file passes
  // undecided.
  const std::size_t lineEnd = text.find('\n');
  if (lineEnd == std::string::npos) return;
  const std::size_t next = text.find_first_not_of(" \t\r\n", lineEnd);
  if (next == std::string::npos || (text[next] >= '0' && text[next] <= '9')) return;
  throw UsageError("--input " + path +
                   " begins with a '>' line and then sequence: this looks like an aligned "
                   "FASTA file: give it with --alignment PATH --outgroup NAME, or make a sites file from it with "
                   "'halvorn sites'");
}

DescriptorStreamBuffer::DescriptorStreamBuffer(const RegularFile& file) : fd_(file.Descriptor()) {
  // The failure is kept as -1 for underflow to throw, because the istream turns an exception there
  // into badbit, while one thrown here would reach whoever builds the buffer.
  if (!file.Rewind()) fd_ = -1;
}

DescriptorStreamBuffer::int_type DescriptorStreamBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd_ < 0) throw std::ios_base::failure("cannot rewind");
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got == 0) return traits_type::eof();
    if (got < 0) {
      if (errno == EINTR) continue;
      // Thrown, the istream sets badbit.
      throw std::ios_base::failure(std::strerror(errno));
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    return traits_type::to_int_type(*gptr());
  }
}

}  // namespace halvorn
