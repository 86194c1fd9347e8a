/*
 * Looks up what an output path names on the disk and decides whether a command may write there.
 * InspectOutputPath gathers the facts into an OutputTarget and stops early when the rest cannot be
 * found out. Add turns those facts into refusals, compares the target with the inputs and with the
 * outputs accepted so far, and records it. An input must therefore be added before the outputs
 * that are to be compared with it.
 */
#include "output/output_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "common/errors.h"

namespace halvorn {
namespace {

// PATH_MAX counts the closing null byte, so a path of exactly that length is already too long. The
// loop measures the names between slashes: "ab/c" gives 2 and 1, and a trailing slash gives an
// empty last name.
bool TooLong(const std::string& path) {
  if (path.size() >= PATH_MAX) return true;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end - start > NAME_MAX) return true;
    start = end + 1;
  }
  return false;
}

std::string KindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

OutputTarget InspectOutputPath(const std::string& path) {
  OutputTarget target;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    target.folder = ".";
    target.name = path;
  } else {
    // The root needs its own case, since nothing stands before the slash in "/r.txt". "d/r.txt"
    // splits into "d" and "r.txt", and "d/" into "d" and an empty name.
    target.folder = slash == 0 ? "/" : path.substr(0, slash);
    target.name = path.substr(slash + 1);
  }
  if (target.name == "." || target.name == "..") target.name.clear();
  target.tooLong = TooLong(path);
  if (target.tooLong) return target;

  // O_PATH gives a handle for lookups without needing permission to read the folder. The lookups
  // below go through it, so they all concern the folder whose identity is recorded.
  const Descriptor folder(::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) {
    target.folderError = errno;
    return target;
  }
  struct stat info {};
  if (::fstat(folder.Get(), &info) != 0) {
    target.folderError = errno;
    return target;
  }
  target.folderIdentity = IdentityOf(info);
  // Making or renaming an entry in a folder needs both write and search permission.
  if (::faccessat(folder.Get(), ".", W_OK | X_OK, 0) != 0) target.folderWriteError = errno;
  if (target.name.empty()) return target;

  if (::fstatat(folder.Get(), target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return target;  // absent
  // The first look does not follow a link. This second one does and overwrites info, so the lines
  // below describe the file linked to.
  if (S_ISLNK(info.st_mode) && ::fstatat(folder.Get(), target.name.c_str(), &info, 0) != 0) {
    target.kind = OutputTarget::Kind::kDanglingLink;
    return target;
  }
  target.identity = IdentityOf(info);
  if (S_ISREG(info.st_mode)) {
    target.kind = OutputTarget::Kind::kRegularFile;
  } else {
    target.kind = OutputTarget::Kind::kOther;
    target.kindName = KindName(info.st_mode);
  }
  return target;
}

void OutputPlan::AddInput(const std::string& role, const std::string& path, const std::string& description) {
  if (const auto identity = IdentityOf(path)) inputs_.push_back(Input{role, path, description, *identity});
}

PlannedOutput OutputPlan::Add(const std::string& role, const std::string& path) {
  const auto refuse = [&](const std::string& takes) { return BadValue(role, path, takes); };
  if (path.empty()) throw refuse("the path of a file to write");
  const OutputTarget target = InspectOutputPath(path);
  // The order follows InspectOutputPath: after a path that is too long or a folder error, the
  // later fields still hold their defaults and would read as an absent file.
  if (target.tooLong) {
    throw refuse("a path shorter than " + std::to_string(PATH_MAX) + " characters whose names have at most " +
                 std::to_string(NAME_MAX) + " characters each");
  }
  if (target.folderError != 0) {
    throw refuse("a file in a folder that exists (" + target.folder + ": " + std::strerror(target.folderError) + ")");
  }
  if (target.name.empty()) throw refuse("the path of a file to write; " + path + " is a folder");
  if (target.folderWriteError != 0) {
    throw refuse("a file in a folder Halvorn can write to (" + target.folder + ": " +
                 std::strerror(target.folderWriteError) + ")");
  }
  if (target.kind == OutputTarget::Kind::kOther) {
    if (target.kindName == "a folder") throw refuse("the path of a file to write; " + path + " is a folder");
    throw refuse("the path of a file to write; " + path + " is not a regular file but " + target.kindName +
                 ", which is never replaced, even with --force");
  }
  for (const Input& input : inputs_) {
    if (target.identity && *target.identity == input.identity) {
      throw refuse("a file other than the input file; " + path + " is " + input.description + " itself (" + input.role +
                   " " + input.path + ")");
    }
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    // The name test catches two outputs that do not exist yet; the identity test catches one
    // existing file under two names, such as hard links. Both apply with force too.
    const bool sameName = entry.folder == target.folderIdentity && entry.name == target.name;
    const bool sameFile = entry.file && target.identity && *entry.file == *target.identity;
    if (sameName || sameFile) {
      throw refuse("a file other than the one " + outputs_[i].role + " names (" + outputs_[i].path + ")");
    }
  }
  if (!force_ && target.kind == OutputTarget::Kind::kRegularFile) {
    throw refuse("a file that does not exist yet, or --force to replace it");
  }
  if (!force_ && target.kind == OutputTarget::Kind::kDanglingLink) {
    throw refuse("a file that does not exist yet, or --force to replace it; " + path +
                 " is a symbolic link to a file that does not exist");
  }
  // entries_ and outputs_ grow together, so index i means the same output in both; the message for
  // a repeated output relies on it.
  entries_.push_back(Entry{target.folderIdentity, target.name, target.identity});
  outputs_.push_back(PlannedOutput{role, path, force_});
  return outputs_.back();
}

}  // namespace halvorn
