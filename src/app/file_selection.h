// The input and output files and how the user chooses them.
//
// Both files lie in the program folder (ProgramFolderPath: the folder part of
// the path the program was started by, ending with its last separator, or
// empty for the current directory). A name is never cut: one whose full path
// (folder and name) is longer than kMaxFullPathLength, an empty name, a name
// that is not a regular file (a folder, a device, a named pipe) and an input
// file that cannot be read are refused with a message saying which, and
// asked for again. Once selection is done, MyInput is open for reading at the
// start of the input file, a regular file, and MyOutput is named but not yet
// created: it is created (or emptied) when its first section is finished
// (common/output_file.h). The output file is never the input file (compared
// by device and inode, however the two names are spelt), so the input file is
// never emptied.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <fstream>
#include <string>

#include "common/console.h"
#include "common/file_identity.h"
#include "common/output_file.h"

namespace halvorn {

// The longest full path (program folder and name) Halvorn opens.
inline constexpr std::size_t kMaxFullPathLength = 250;

struct ProgramFiles {
  std::string ProgramFolderPath;     // the program folder, "" or ending with '/' or '\'
  std::string InputFileString;       // input name as typed and completed
  std::string InputFileFullString;   // ProgramFolderPath + InputFileString, at most kMaxFullPathLength characters
  std::string OutputFileString;      // output name as typed and completed
  std::string OutputFileFullString;  // ProgramFolderPath + OutputFileString, at most kMaxFullPathLength characters
  std::ifstream MyInput;
  OutputFile MyOutput;
  // Identity of the open input file, so that no output name can replace it.
  FileIdentity InputIdentity;
};

// The folder part of the program path: up to and including its last '/' or
// '\', or "" when it has none.
std::string ProgramFolder(const std::string& programPath);

// A name whose fourth character from the end is a full stop is kept as
// typed; any other gets ".txt" appended.
std::string CompleteFileName(const std::string& typedName);

// What kind of directory entry a file mode is, for messages: "a folder",
// "a named pipe", "a device", "a socket"; "" for a regular file.
std::string NotARegularFile(mode_t mode);

// Asks for the input file until one of that name in the program folder can
// be opened for reading, and leaves it open in files.MyInput.
void SelectInputFile(Console& console, const std::string& programPath, ProgramFiles& files);

// Asks for the output file, with the overwrite question for an existing
// file, and names it in files.MyOutput without creating it.
void SelectOutputFile(Console& console, ProgramFiles& files);

// Closes both files; a failure to close the output file is a FailureStop.
void CloseProgramFiles(ProgramFiles& files);

}  // namespace halvorn
