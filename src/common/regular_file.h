// Opening an input file that must be a regular file, and owning its
// descriptor.
//
// The file is opened without blocking, so a FIFO whose writer never comes
// cannot hang the program, and its type is checked on the open descriptor:
// a folder, FIFO, device or socket is refused before anything is read. The
// descriptor handed back is blocking again and close-on-exec. Whoever reads
// the file reads it through this one descriptor, so what is hashed and what
// is parsed are the same file even if another is moved over its path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace halvorn {

enum class OpenProblem { kNone, kCannotOpen, kFolder, kNotRegular, kCannotRead };

class RegularFile {
 public:
  RegularFile() = default;
  explicit RegularFile(const std::string& path);
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  ~RegularFile();

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  OpenProblem Problem() const { return problem_; }
  // errno of a failed open or read, 0 otherwise.
  int Error() const { return error_; }
  std::uint64_t SizeOnDisk() const { return size_; }
  std::uint64_t Device() const { return device_; }
  std::uint64_t Inode() const { return inode_; }

  // Moves the descriptor back to the file's start; false on failure.
  bool Rewind() const;

 private:
  int fd_ = -1;
  OpenProblem problem_ = OpenProblem::kCannotOpen;
  int error_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// What `path` is when it exists but is no regular file ("a folder", "a FIFO,
// device or socket"), found without blocking; none for a regular file or a
// path that cannot be opened (its reader says why). Readers that open a
// path by name ask this first, so a FIFO never hangs them.
std::optional<std::string> NotRegularFile(const std::string& path);

}  // namespace halvorn
