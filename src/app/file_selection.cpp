#include "app/file_selection.h"

#include <sys/stat.h>

#include "app/run_dialogue.h"

namespace halvorn {
namespace {

constexpr std::size_t kMaxPathLength = 250;

std::string CutToMaxPath(std::string path) {
  if (path.size() > kMaxPathLength) path.resize(kMaxPathLength);
  return path;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// True when `path` names an existing directory entry; fills `info`.
bool StatPath(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

// Opens the input file for reading and notes its identity; a folder cannot
// be read as a file and counts as not found.
bool OpenInput(ProgramFiles& files) {
  struct stat info {};
  if (!StatPath(files.InputFileFullString, info) || S_ISDIR(info.st_mode)) return false;
  files.MyInput.open(files.InputFileFullString, std::ios::in | std::ios::binary);
  if (!files.MyInput.is_open()) return false;
  files.InputDevice = info.st_dev;
  files.InputInode = info.st_ino;
  return true;
}

}  // namespace

std::string ProgramFolder(const std::string& programPath) {
  const std::string path = CutToMaxPath(programPath);
  std::size_t lastSlashPos = 0;  // counted from 1; 0 when there is no separator
  for (std::size_t stringIndex = 1; stringIndex <= path.size(); ++stringIndex) {
    if (IsSeparator(path[stringIndex - 1])) lastSlashPos = stringIndex;
  }
  return path.substr(0, lastSlashPos);
}

std::string CompleteFileName(const std::string& typedName) {
  if (typedName.size() >= 4 && typedName[typedName.size() - 4] == '.') return typedName;
  return CutToMaxPath(typedName + ".txt");
}

void SelectInputFile(Console& console, const std::string& programPath, ProgramFiles& files) {
  bool rangeBad = true;
  while (rangeBad) {
    console.WriteLine("The input file must be a plain text file (with the extension \".txt\")");
    console.WriteLine("   in the same folder as this program.");
    console.WriteLine();
    console.Write("Enter the name of the input file: ");
    files.InputFileString = CompleteFileName(console.ReadTextAnswer(kMaxAnswerLength));
    files.ProgramFolderPath = ProgramFolder(programPath);
    files.InputFileFullString = CutToMaxPath(files.ProgramFolderPath + files.InputFileString);
    if (OpenInput(files)) {
      rangeBad = false;
    } else {
      console.WriteLine();
      console.WriteLine("I can't find the file " + files.InputFileString + ", try again!");
    }
  }
}

void SelectOutputFile(Console& console, ProgramFiles& files) {
  bool rangeBad = true;
  while (rangeBad) {
    console.WriteLine();
    console.Write("Enter the name of the output file: ");
    files.OutputFileString = CompleteFileName(console.ReadTextAnswer(kMaxAnswerLength));
    files.OutputFileFullString = CutToMaxPath(files.ProgramFolderPath + files.OutputFileString);
    rangeBad = false;
    struct stat info {};
    if (!StatPath(files.OutputFileFullString, info)) continue;
    if (info.st_dev == files.InputDevice && info.st_ino == files.InputInode) {
      console.WriteLine("That is the input file; choose another name for the output file.");
      rangeBad = true;
      continue;
    }
    console.WriteLine("File " + files.OutputFileString + " already exists. Do you want to overwrite it?");
    console.Write("Enter \"y\" or \"n\": ");
    const LetterAnswer overwriteYes = console.RequireLetterAnswer();
    if (!overwriteYes.Is('y') && !overwriteYes.Is('Y')) rangeBad = true;
  }
  files.MyOutput.Create(files.OutputFileFullString);
}

void CloseProgramFiles(ProgramFiles& files) {
  files.MyInput.close();
  files.MyOutput.Close();
}

}  // namespace halvorn
