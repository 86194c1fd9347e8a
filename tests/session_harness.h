// Helpers for tests that run whole Halvorn sessions: a temporary program
// folder, input files, scripted answers and the console transcript.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "app/halvorn_program.h"

namespace halvorn::test_support {

// A fresh folder that is removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvorn-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  if (file.peek() != std::ifstream::traits_type::eof()) content << file.rdbuf();
  return content.str();
}

// One answer per line, each ended by LF.
inline std::string Lines(const std::vector<std::string>& answers) {
  std::string text;
  for (const auto& answer : answers) text += answer + "\n";
  return text;
}

// An input file whose sites alternate P, F, P, F, ... at positions 10, 20, ...
inline std::string AlternatingInput(int numVarSites, const std::string& geneName = "Test gene") {
  std::string text = geneName + "\n" + std::to_string(numVarSites) + "\n";
  for (int i = 1; i <= numVarSites; ++i) text += std::to_string(10 * i) + (i % 2 == 1 ? " P\n" : " F\n");
  return text;
}

struct SessionResult {
  int status = -1;
  std::string console;
};

// Runs a session in-process with `folder` as the program folder.
inline SessionResult RunSession(const TempFolder& folder, const std::string& input, std::uint32_t seed = 1,
                                const SessionOptions& options = {}) {
  std::istringstream in(input);
  std::ostringstream out;
  SessionResult result;
  result.status = RunHalvorn(in, out, folder / "halvorn", seed, options);
  result.console = out.str();
  return result;
}

inline std::size_t CountOccurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

inline const std::string kBanner =
    "=================================================================\n"
    "\n"
    "                Welcome to Halvorn.\n"
    "\n"
    "For help on formatting the input file and other documentation, \n"
    " or a version of this program for a different operating system, \n"
    " see README.md.\n"
    "\n";

inline const std::string kMenu =
    "\nNow what would you like to do?\n"
    "Enter \"a\" to analyze the data again, \"g\" to draw a graph, \"q\" to quit: ";

// Answers of the first dialogue with one recombination parameter.
// What the console shows when a run begins, right after the last file question.
inline const std::string kRunStart = "\n                   Progress Bar\n";

inline std::vector<std::string> FirstDialogueAnswers() {
  return {"Outgroup", "Ingroup", "10", "2000", "1", "0.5", "100"};
}

// The first dialogue's answers followed by an input file data.txt and an output file results.txt.
inline std::vector<std::string> AnswersUpToTheMenu() {
  auto answers = FirstDialogueAnswers();
  answers.insert(answers.end(), {"data", "results"});
  return answers;
}

}  // namespace halvorn::test_support
