/*
 * Puts rendered outputs on the disk by way of a temporary file in the target's own folder, since a
 * rename cannot cross from one file system to another. WriteCompleteFile creates the
 * TemporaryFile, writes and closes it, and then moves it to the target, with or without the right
 * to replace. Unless Keep() was called, the destructor removes the temporary name, which covers
 * the error paths. WriteCompleteFiles does this for a list of outputs in order.
 */
#include "output/output_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/errors.h"
#include "common/file_identity.h"

namespace halvorn {
namespace {

std::string Describe(const PlannedOutput& output) { return output.role + " " + output.path; }

[[noreturn]] void FailWrite(const PlannedOutput& output, int error) {
  throw FailureStop("Cannot write " + Describe(output) + ": " + std::strerror(error));
}

// A temporary file beside the target; removed again unless Keep() was called.
class TemporaryFile {
 public:
  explicit TemporaryFile(const PlannedOutput& output) : output_(output) {
    const std::size_t slash = output.path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : output.path.substr(0, slash + 1);
    // The name is shortened so that the temporary name stays within NAME_MAX.
    const std::string name = output.path.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    // For "out/r.txt" in process 4711 the first name is "out/.r.txt.tmp-4711-0". The process
    // number keeps programs apart; the shared counter keeps the threads and successive files of
    // one program apart.
    const std::string stem = folder + "." + name + ".tmp-" + std::to_string(::getpid()) + "-";
    static std::atomic<int> counter{0};
    for (int attempt = 0; attempt < 1000; ++attempt) {
      path_ = stem + std::to_string(counter++);
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) return;
      // Only a name already taken is worth another number; other errors, such as a missing folder,
      // end the loop at once.
      if (errno != EEXIST) break;
    }
    const int error = errno;
    path_.clear();
    FailWrite(output_, error);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  const std::string& Path() const { return path_; }
  void Keep() { path_.clear(); }

  void WriteAndClose(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      // write may take only part of the bytes, and the loop then goes on with the rest. A result
      // of 0 sets no errno and is reported as a full disk.
      if (written <= 0) FailWrite(output_, written < 0 ? errno : ENOSPC);
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    const int fd = fd_;
    // Marked closed first, so the destructor does not close the same number again if close fails.
    // close is checked because a write error can surface as late as this.
    fd_ = -1;
    if (::close(fd) != 0) FailWrite(output_, errno);
  }

 private:
  const PlannedOutput& output_;
  std::string path_;
  int fd_ = -1;
};

[[noreturn]] void RefuseAppeared(const PlannedOutput& output, TemporaryFile& file) {
  // Copied before Keep() clears the path. Keep() stops the destructor from deleting the file that
  // the message points to.
  const std::string kept = file.Path();
  file.Keep();
  throw FailureStop(Describe(output) +
                    " was created by another program during the run and is left as it was (--force replaces it); "
                    "this run's file is kept as " +
                    kept);
}

// Moves the written file to its target without ever replacing a file.
void MoveWithoutReplacing(const PlannedOutput& output, TemporaryFile& file) {
  const char* from = file.Path().c_str();
  const char* to = output.path.c_str();
  // After a rename the temporary name is gone, so Keep() leaves the destructor nothing to remove.
  // from points into the path that Keep() clears and must not be used afterwards.
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
    file.Keep();
    return;
  }
  if (errno == EEXIST) RefuseAppeared(output, file);
  // A file system without RENAME_NOREPLACE: a hard link is never made over a
  // file either; the destructor removes the temporary name.
  if (::link(from, to) == 0) return;
  if (errno == EEXIST) RefuseAppeared(output, file);
  // Nor hard links: look, then rename.
  struct stat info {};
  // lstat does not follow links, so a symbolic link to nothing also counts as a file that
  // appeared.
  if (::lstat(to, &info) == 0) RefuseAppeared(output, file);
  if (::rename(from, to) != 0) FailWrite(output, errno);
  file.Keep();
}

}  // namespace

void WriteCompleteFile(const PlannedOutput& output, std::string_view bytes) {
  TemporaryFile file(output);
  file.WriteAndClose(bytes);
  if (!output.replace) {
    MoveWithoutReplacing(output, file);
    return;
  }
  if (::rename(file.Path().c_str(), output.path.c_str()) != 0) FailWrite(output, errno);
  file.Keep();
}

void WriteCompleteFiles(const std::vector<RenderedOutput>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    try {
      WriteCompleteFile(outputs[i].output, outputs[i].bytes);
    } catch (const FailureStop& failure) {
      // No output came before the first one, so its error goes out unchanged.
      if (i == 0) throw;
      std::string removed;
      for (std::size_t j = 0; j < i; ++j) {
        ::unlink(outputs[j].output.path.c_str());
        removed += (j == 0 ? "" : ", ") + outputs[j].output.path;
      }
      throw FailureStop(std::string(failure.what()) + "\nSo that no output is left without the others, " + removed +
                        (i == 1 ? " was" : " were") + " removed again.");
    }
  }
}

void NameReport(OutputFile& report, const PlannedOutput& output) {
  // Whether the file exists is looked up now, when the report is named, and not taken from the
  // plan.
  report.Name(output.path, IdentityOf(output.path).has_value(), output.replace);
}

}  // namespace halvorn
