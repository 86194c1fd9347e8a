#include "common/output_file.h"

#include <cerrno>
#include <cstring>

#include "common/failure_stop.h"

namespace halvorn {

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void OutputFile::Fail(const char* what, int error) {
  throw FailureStop(std::string(what) + " the output file " + path_ + ": " + std::strerror(error));
}

void OutputFile::Create(const std::string& path) {
  path_ = path;
  errno = 0;
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) Fail("Cannot create", errno);
}

void OutputFile::Write(std::string_view text) {
  if (file_ == nullptr) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) Fail("Cannot write", errno);
}

void OutputFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\n");
}

void OutputFile::Close() {
  if (file_ == nullptr) return;
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  if (std::fclose(file) != 0) Fail("Cannot close", errno);
}

}  // namespace halvorn
