#include "cli/sites_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "alignment/alignment_error.h"
#include "cli/usage_error.h"

namespace halvorn {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void RefuseWrite(const std::string& path, int error) {
  throw AlignmentError("cannot write the output file " + path + ": " + std::strerror(error));
}

// Refuses an output path the command must not write, before any work is done.
void CheckOutputPath(const SitesOptions& options) {
  const std::string& path = options.outputPath;
  std::error_code error;
  if (fs::is_directory(path, error)) {
    throw AlignmentError("--output " + path + " is a folder; give the path of the sites file to write");
  }
  if (!fs::exists(path, error)) return;
  // The file is written beside its target and renamed over it: a device or
  // a pipe would be replaced by a plain file, so only plain files are.
  if (!fs::is_regular_file(path, error)) {
    throw AlignmentError("--output " + path +
                         " is not a regular file (a device, pipe or socket); give the path of the sites file to "
                         "write, or leave --output out to write to standard output");
  }
  if (fs::equivalent(path, options.source.path, error)) {
    throw AlignmentError("--output " + path + " is the alignment file itself; give another path for the sites file");
  }
  if (!options.force) {
    throw AlignmentError("the output file " + path +
                         " exists already; choose another path or add --force to replace it");
  }
}

class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) : target_(target) {
    const fs::path targetPath(target);
    const fs::path folder = targetPath.parent_path();
    const std::string stem = "." + targetPath.filename().string() + ".tmp" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 1000; ++attempt) {
      path_ = (folder / (stem + std::to_string(attempt))).string();
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) return;
      if (errno != EEXIST) break;
    }
    const int error = errno;
    path_.clear();
    RefuseWrite(target_, error);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  void Write(std::string_view text) {
    while (!text.empty()) {
      const ssize_t written = ::write(fd_, text.data(), text.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        RefuseWrite(target_, errno);
      }
      text.remove_prefix(static_cast<std::size_t>(written));
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) RefuseWrite(target_, errno);
  }

  // Moves the written file to the target; without `replace`, refuses a target
  // that has appeared meanwhile (a hard link cannot replace a file).
  void MoveIntoPlace(bool replace) {
    if (!replace) {
      if (::link(path_.c_str(), target_.c_str()) == 0) return;  // the destructor removes the temporary name
      if (errno == EEXIST) {
        throw AlignmentError("the output file " + target_ +
                             " exists already; choose another path or add --force to replace it");
      }
      // Folders that cannot hold hard links: check, then rename.
      std::error_code error;
      if (fs::exists(target_, error)) {
        throw AlignmentError("the output file " + target_ +
                             " exists already; choose another path or add --force to replace it");
      }
    }
    if (::rename(path_.c_str(), target_.c_str()) != 0) RefuseWrite(target_, errno);
    path_.clear();
  }

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace

void WriteWholeFile(const std::string& path, std::string_view text, bool replace) {
  TemporaryFile file(path);
  file.Write(text);
  file.MoveIntoPlace(replace);
}

int RunSitesCommand(const SitesOptions& options, std::ostream& out, std::ostream& err) {
  try {
    if (!options.outputPath.empty()) CheckOutputPath(options);
    const AlignmentSites sites = MakeAlignmentSites(options.source);
    const std::string summary = SummaryText(options.source.path, sites);
    if (options.outputPath.empty()) {
      out << sites.sitesText << std::flush;
      err << summary << "Sites file: written to standard output\n"
          << "Saved as " << DefaultSitesPath(options.source.path) << ", analyse it with:\n"
          << RunCommandText(DefaultSitesPath(options.source.path), sites.classification) << std::flush;
    } else {
      WriteWholeFile(options.outputPath, sites.sitesText, options.force);
      out << summary << "Sites file: " << options.outputPath << "\n"
          << "Analyse it with:\n"
          << RunCommandText(options.outputPath, sites.classification) << std::flush;
    }
    return 0;
  } catch (const AlignmentError& refusal) {
    err << "halvorn sites: " << refusal.what() << "\n" << std::flush;
    return kUsageExitStatus;
  }
}

}  // namespace halvorn
