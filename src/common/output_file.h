// The output file: created (or emptied) once, written through a buffer and
// appended to until it is closed.
//
// Every failure to create, write or close it is a failure stop whose message
// names the file and gives the operating system's reason. Destroying an open
// file closes it with what it holds, so a failure stop elsewhere never loses
// what was already written.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace halvorn {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  void Create(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }

  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});

  void Close();

 private:
  [[noreturn]] void Fail(const char* what, int error);

  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace halvorn
