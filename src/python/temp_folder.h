// A private temporary folder (mkdtemp under TMPDIR, else /tmp), removed with
// everything in it when the object goes; the module's files that no user
// sees live there for one call.
#pragma once

#include <string>

namespace halvorn::python {

class TempFolder {
 public:
  TempFolder();  // throws FailureStop when no folder can be made
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  // The path of `name` inside the folder.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole file at `path`; throws FailureStop when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace halvorn::python
