/*
 * Asks for the input and output names in loops that end only when a name is usable, and keeps the
 * outcome in ProgramFiles. SelectInputFile must run first: it sets the program folder that both
 * full paths start with and the input identity that SelectOutputFile compares against. Problems
 * with a name are returned as text or printed, not thrown, so the user can simply answer again.
 */
#include "app/file_selection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/answer_ranges.h"
#include "common/echo_text.h"
#include "output/output_plan.h"

namespace halvorn {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Text of length zero counts as blank too, since the loop finds nothing against it.
bool IsBlank(const std::string& text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

// Why the typed name cannot be used at all, or nullopt.
std::optional<std::string> NameProblem(const std::string& typed, const std::string& completed,
                                       const std::string& fullPath) {
  // Tests the name as typed, because the completed one is never empty: a blank answer has ".txt"
  // appended.
  if (IsBlank(typed)) return "The name is empty";
  if (typed.size() > kMaxAnswerLength || fullPath.size() > kMaxFullPathLength) {
    return "The name " + EchoText(completed) + " is too long: with the program folder it makes " +
           std::to_string(fullPath.size()) + " characters, and at most " + std::to_string(kMaxFullPathLength) +
           " can be used";
  }
  return std::nullopt;
}

// Opens the input file for reading and notes its identity; otherwise says
// why it cannot be read.
std::optional<std::string> OpenInput(ProgramFiles& files) {
  const std::string shown = EchoText(files.InputFileString);
  struct stat info {};
  if (::stat(files.InputFileFullString.c_str(), &info) != 0) {
    // errno is copied at once, since building the message may call functions that change it.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return "I can't find the file " + shown;
    return "I can't open the file " + shown + " (" + std::strerror(error) + ")";
  }
  // The kind is checked before opening because opening a named pipe for reading can wait
  // indefinitely for a writer. stat follows links, so a link to a regular file is accepted.
  const std::string kind = NotARegularFile(info.st_mode);
  if (!kind.empty()) return "The file " + shown + " is " + kind + ", not a plain text file";
  if (::access(files.InputFileFullString.c_str(), R_OK) != 0) {
    return "I can't read the file " + shown + " (" + std::strerror(errno) + ")";
  }
  files.MyInput.open(files.InputFileFullString, std::ios::in | std::ios::binary);
  if (!files.MyInput.is_open()) return "I can't read the file " + shown;
  // Noted only once the file is open, so a refused name leaves no new identity behind.
  files.InputIdentity = IdentityOf(info);
  return std::nullopt;
}

}  // namespace

// Counting from 1 makes the last separator's position equal to the length of the folder part:
// "/opt/h/prog" gives 7 and so "/opt/h/".
std::string ProgramFolder(const std::string& programPath) {
  std::size_t lastSlashPos = 0;  // counted from 1; 0 when there is no separator
  for (std::size_t stringIndex = 1; stringIndex <= programPath.size(); ++stringIndex) {
    if (IsSeparator(programPath[stringIndex - 1])) lastSlashPos = stringIndex;
  }
  return programPath.substr(0, lastSlashPos);
}

std::string CompleteFileName(const std::string& typedName) {
  // The length test keeps the unsigned subtraction from wrapping. "data.csv" stays as typed, while
  // "data.fasta" has an 'a' in that place and becomes "data.fasta.txt".
  if (typedName.size() >= 4 && typedName[typedName.size() - 4] == '.') return typedName;
  return typedName + ".txt";
}

std::string NotARegularFile(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

void SelectInputFile(Console& console, const std::string& programPath, ProgramFiles& files) {
  files.ProgramFolderPath = ProgramFolder(programPath);
  while (true) {
    console.WriteLine("The input file must be a plain text file (with the extension \".txt\")");
    console.WriteLine("   in the same folder as this program.");
    console.WriteLine();
    console.Write("Enter the name of the input file: ");
    // One character more than the limit is requested, so that an overlong answer can be recognised
    // as too long by NameProblem.
    const std::string typed = console.ReadTextAnswer(kMaxAnswerLength + 1);
    files.InputFileString = CompleteFileName(typed);
    files.InputFileFullString = files.ProgramFolderPath + files.InputFileString;
    std::optional<std::string> problem = NameProblem(typed, files.InputFileString, files.InputFileFullString);
    // The file system is consulted only for a name that passed the first check, and the earlier
    // message is kept.
    if (!problem) problem = OpenInput(files);
    if (!problem) return;
    console.WriteLine();
    console.WriteLine(*problem + ", try again!");
  }
}

// The checks run from outright refusals to the overwrite question, so the user is asked to agree
// only to a file that could be used.
void SelectOutputFile(Console& console, ProgramFiles& files) {
  while (true) {
    console.WriteLine();
    console.Write("Enter the name of the output file: ");
    const std::string typed = console.ReadTextAnswer(kMaxAnswerLength + 1);
    files.OutputFileString = CompleteFileName(typed);
    files.OutputFileFullString = files.ProgramFolderPath + files.OutputFileString;
    if (const auto problem = NameProblem(typed, files.OutputFileString, files.OutputFileFullString)) {
      console.WriteLine(*problem + "; choose another name for the output file.");
      continue;
    }
    // What the name is now, by the output layer's rules; a missing folder is
    // found when the file is created.
    const OutputTarget target = InspectOutputPath(files.OutputFileFullString);
    if (target.kind == OutputTarget::Kind::kAbsent) {
      // The flag passed to Name is false for a name with nothing behind it and true only after the
      // user has agreed to overwrite.
      files.MyOutput.Name(files.OutputFileFullString, false);
      return;
    }
    // Comparing identities instead of names also catches the input file reached through a link or
    // another spelling.
    if (target.identity == files.InputIdentity) {
      console.WriteLine("That is the input file; choose another name for the output file.");
      continue;
    }
    const std::string shown = EchoText(files.OutputFileString);
    if (target.kind == OutputTarget::Kind::kOther) {
      std::string message = shown;
      message += " is " + target.kindName + ", not a file; choose another name for the output file.";
      console.WriteLine(message);
      continue;
    }
    // A link to nothing is replaced only when the user agrees, as a file is.
    if (target.kind == OutputTarget::Kind::kRegularFile && ::access(files.OutputFileFullString.c_str(), W_OK) != 0) {
      console.WriteLine("The file " + shown + " cannot be written (" + std::strerror(errno) +
                        "); choose another name for the output file.");
      continue;
    }
    console.WriteLine("File " + shown + " already exists. Do you want to overwrite it?");
    console.Write("Enter \"y\" or \"n\": ");
    const LetterAnswer overwriteYes = console.RequireLetterAnswer();
    // Any other letter falls through to the top of the loop and asks for a new name.
    if (overwriteYes.Is('y') || overwriteYes.Is('Y')) {
      files.MyOutput.Name(files.OutputFileFullString, true);
      return;
    }
  }
}

// The input is closed first, so it is closed even when closing the output fails and throws.
void CloseProgramFiles(ProgramFiles& files) {
  files.MyInput.close();
  files.MyOutput.Close();
}

}  // namespace halvorn
