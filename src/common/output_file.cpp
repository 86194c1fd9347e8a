#include "common/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/errors.h"

namespace halvorn {

OutputFile::~OutputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void OutputFile::Fail(const char* what, int error) {
  throw FailureStop(std::string(what) + " the output file " + path_ + ": " + std::strerror(error));
}

void OutputFile::Name(const std::string& path, bool existed, bool replace) {
  path_ = path;
  existed_ = existed;
  replace_ = replace;
}

void OutputFile::Create(const std::string& path) {
  Name(path, false, true);
  Open();
}

void OutputFile::Open() {
  // Non-blocking only while opening: a named pipe without a reader is then an
  // error at once instead of a wait without end. Never through a symbolic
  // link: the file it names is not the one planned.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
  int descriptor = ::open(path_.c_str(), kFlags | (replace_ ? 0 : O_EXCL), 0666);
  struct stat link {};
  if (descriptor < 0 && errno == ELOOP && replace_ && ::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // Replacing a symbolic link at the name puts a new file in its place,
    // as the complete-file writers' rename does; what it pointed to stays
    // as it was. O_EXCL: a link planted again meanwhile is not followed.
    descriptor = ::unlink(path_.c_str()) == 0 ? ::open(path_.c_str(), kFlags | O_EXCL, 0666) : -1;
  }
  if (descriptor < 0) {
    const int error = errno;
    if (error == EEXIST) existed_ = true;  // another program's file, left as it is
    Fail("Cannot create", error);
  }
  // One writer at a time; a file system without locks still gets the report.
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(descriptor);
    existed_ = true;
    throw FailureStop("Cannot write the output file " + path_ + ": another program is writing it");
  }
  struct stat info {};
  if (replace_ && ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(descriptor, 0) != 0) {
    const int error = errno;
    ::close(descriptor);
    Fail("Cannot empty", error);
  }
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  descriptor_ = descriptor;
  everOpened_ = true;
  finishedBytes_ = 0;
}

void OutputFile::Write(std::string_view text) { section_.append(text); }

void OutputFile::WriteLine(std::string_view text) {
  section_.append(text);
  section_.push_back('\n');
}

void OutputFile::FinishSection() {
  if (path_.empty() || section_.empty()) return;
  if (descriptor_ < 0) {
    if (everOpened_) return;  // closed: nothing more goes to the file
    Open();
  }
  std::size_t done = 0;
  while (done < section_.size()) {
    const ssize_t written = ::write(descriptor_, section_.data() + done, section_.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : ENOSPC;
      section_.clear();
      // Cut the part written off again, so that the file ends with a finished
      // section; if even that fails, the stop's report cannot say more.
      if (done > 0 && ::ftruncate(descriptor_, static_cast<off_t>(finishedBytes_)) != 0) done = 0;
      Fail("Cannot write", error);
    }
    done += static_cast<std::size_t>(written);
  }
  finishedBytes_ += section_.size();
  section_.clear();
}

void OutputFile::Close() {
  FinishSection();
  if (descriptor_ < 0) return;
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0) Fail("Cannot close", errno);
}

std::optional<std::string> OutputFile::CloseAfterStop() {
  DiscardSection();
  try {
    Close();
  } catch (const FailureStop& closing) {
    return closing.what();
  }
  return std::nullopt;
}

std::string OutputFile::StateAfterStop() const {
  if (path_.empty()) return "";
  if (!everOpened_) {
    return existed_ ? "The output file " + path_ + " was left as it was."
                    : "The output file " + path_ + " was not created.";
  }
  if (finishedBytes_ == 0) return "The output file " + path_ + " is empty.";
  return "The output file " + path_ + " holds every section of the report finished before the stop.";
}

}  // namespace halvorn
