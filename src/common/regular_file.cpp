/*
 * Opens a path once and asks the open descriptor what it is, so type, size and identity all belong
 * to the same file. The constructor leaves either an open descriptor or a problem code with fd_ at
 * -1; a move hands the descriptor on, and the destructor closes what is still held. NotRegularFile
 * opens a file of its own just to name its kind.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace halvorn {

RegularFile::RegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error_ = errno;
    problem_ = error_ == EISDIR ? OpenProblem::kFolder : OpenProblem::kCannotOpen;
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // errno is saved before close(), which may overwrite it.
    error_ = errno;
    problem_ = OpenProblem::kCannotOpen;
    ::close(fd);
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    // No system call failed here, so error_ stays 0 and the problem code alone tells what
    // happened.
    problem_ = S_ISDIR(info.st_mode) ? OpenProblem::kFolder : OpenProblem::kNotRegular;
    ::close(fd);
    return;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error_ = errno;
    problem_ = OpenProblem::kCannotOpen;
    ::close(fd);
    return;
  }
  // fd_ is set after the last check, so a constructor that gave up early leaves IsOpen() false.
  fd_ = fd;
  problem_ = OpenProblem::kNone;
  size_ = static_cast<std::uint64_t>(info.st_size);
  device_ = static_cast<std::uint64_t>(info.st_dev);
  inode_ = static_cast<std::uint64_t>(info.st_ino);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      problem_(other.problem_),
      error_(other.error_),
      size_(other.size_),
      device_(other.device_),
      inode_(other.inode_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  // Without this test a self-move would close the very descriptor it goes on holding.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    problem_ = other.problem_;
    error_ = other.error_;
    size_ = other.size_;
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> NotRegularFile(const std::string& path) {
  const RegularFile file(path);
  switch (file.Problem()) {
    case OpenProblem::kFolder:
      return "a folder";
    case OpenProblem::kNotRegular:
      return "a FIFO, device or socket";
    default:
      return std::nullopt;
  }
}

bool RegularFile::Rewind() const { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }

}  // namespace halvorn
