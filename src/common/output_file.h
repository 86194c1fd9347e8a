// The output file: the report, written section by section.
//
// The file is named first (Name) and not touched until its first section is
// finished, so a session stopped before that leaves no new empty file behind
// and an existing file the user agreed to replace keeps its old report. Write
// and WriteLine add to the section under way, in memory; FinishSection
// creates the file (or empties the existing one) the first time, then writes
// the section whole, so a finished section is in the file at once and
// survives any later stop. DiscardSection drops a section cut short.
//
// Two writers never mix their reports in one file. A file that may not be
// replaced is created with O_EXCL, so a file that appeared since it was named
// is left as it is (a failure stop). A file that may be replaced is opened
// without O_TRUNC, locked with flock() for as long as it stays open, and only
// then emptied; a second Halvorn that finds it locked stops instead of
// writing. The file keeps its identity (its links, its mode) when replaced.
//
// Every failure to create, write or close the file is a failure stop whose
// message names the file and gives the operating system's reason. A section
// that cannot be written whole is cut off again, so the file always ends with
// a finished section (or is empty). Closing finishes the section under way;
// destroying the object drops it and closes the file with the sections
// already finished.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Names the file; `existed` says it exists and the user agreed to replace
  // it, `replace` that a file found there at the first section may be
  // replaced (without it the file is created with O_EXCL).
  void Name(const std::string& path, bool existed, bool replace);
  void Name(const std::string& path, bool existed) { Name(path, existed, existed); }
  // Names the file and creates it (or empties it) at once.
  void Create(const std::string& path);

  // True once the file has been created (or emptied).
  bool IsOpen() const { return descriptor_ >= 0; }
  const std::string& Path() const { return path_; }
  // The bytes of the finished sections, all of them in the file.
  std::size_t FinishedBytes() const { return finishedBytes_; }

  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});

  // Writes the section under way to the file, creating the file first if
  // need be. Nothing happens while no file is named or the section is empty.
  void FinishSection();
  void DiscardSection() { section_.clear(); }

  // Finishes the section under way and closes the file.
  void Close();

  // After a stop: drops the section under way and closes the file with the
  // sections finished. Returns the message of a failed close, if any,
  // instead of throwing it.
  std::optional<std::string> CloseAfterStop();

  // One sentence that says truthfully what the file holds after a stop, for
  // the stop's report on the console; "" when no file was named.
  std::string StateAfterStop() const;

 private:
  void Open();
  [[noreturn]] void Fail(const char* what, int error);

  std::string path_;
  bool existed_ = false;
  bool replace_ = false;
  bool everOpened_ = false;
  int descriptor_ = -1;
  std::string section_;
  std::size_t finishedBytes_ = 0;
};

}  // namespace halvorn
