// The input and output files and how the user chooses them.
//
// Both files lie in the program folder (ProgramFolderPath: the folder part of the
// path the program was started by, ending with its last separator, or empty
// for the current directory). Once selection is done, MyInput is open for
// reading at the start of the input file and MyOutput is created empty; both
// stay open until the program ends. The output file is never the input file
// (compared by device and inode, however the two names are spelt), so the
// input file is never emptied.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

#include "common/console.h"
#include "common/output_file.h"

namespace halvorn {

struct ProgramFiles {
  std::string ProgramFolderPath;     // the program folder (InputPath), "" or ending with '/' or '\'
  std::string InputFileString;       // input name as typed and completed
  std::string InputFileFullString;   // ProgramFolderPath + InputFileString, at most 250 characters
  std::string OutputFileString;      // output name as typed and completed
  std::string OutputFileFullString;  // ProgramFolderPath + OutputFileString, at most 250 characters
  std::ifstream MyInput;
  OutputFile MyOutput;
  // Identity of the open input file, so that no output name can replace it.
  dev_t InputDevice = 0;
  ino_t InputInode = 0;
};

// The folder part of the program path (cut to 250 characters first): up to
// and including its last '/' or '\', or "" when it has none.
std::string ProgramFolder(const std::string& programPath);

// A name whose fourth character from the end is a full stop is kept as
// typed; any other gets ".txt" appended, cut to 250 characters.
std::string CompleteFileName(const std::string& typedName);

// Asks for the input file until one of that name in the program folder can
// be opened for reading, and leaves it open in files.MyInput.
void SelectInputFile(Console& console, const std::string& programPath, ProgramFiles& files);

// Asks for the output file, with the overwrite question for an existing
// file, and creates it empty in files.MyOutput. A failure to create it is a
// FailureStop giving the operating system's reason.
void SelectOutputFile(Console& console, ProgramFiles& files);

// Closes both files; a failure to close the output file is a FailureStop.
void CloseProgramFiles(ProgramFiles& files);

}  // namespace halvorn
