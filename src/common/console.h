// The console: the user's answers from one input stream and everything the
// program shows on one output stream.
//
// Output is flushed before every read, and after every write when the output
// is a terminal, so a prompt or a progress mark is seen the moment it is
// written. Every answer is followed by discarding the rest of its line. A
// numeric answer that is not a number is a failure stop ("Invalid input");
// so is the end of input at any question, except that a letter answer
// reports it to its caller, since the menu treats it as "q".
//
// Given a stop source, every read checks it before and after reading and
// throws InterruptStop when a stop was requested, so an interrupted read is
// never taken for an answer or for the end of the input.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "common/answer_reader.h"
#include "common/stop_source.h"

namespace halvorn {

// The first character of an answer line. An empty line gives no letter.
struct LetterAnswer {
  bool endOfInput = false;
  bool hasLetter = false;
  char letter = '\0';

  bool Is(char c) const { return hasLetter && letter == c; }
};

class Console {
 public:
  Console(std::istream& in, std::ostream& out, bool flushEveryWrite, const StopSource* stop = nullptr);

  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  void Flush();

  // Text answer: at most maxLength characters of the answer line.
  std::string ReadTextAnswer(std::size_t maxLength);
  // Whole-number answer, read as a signed 32-bit integer.
  std::int32_t ReadWholeAnswer();
  // Real-number answer, converted to a 64-bit real.
  double ReadRealAnswer();
  // Letter answer; endOfInput is set when the input has ended.
  LetterAnswer ReadLetterAnswer();
  // Letter answer where the end of input is a failure stop.
  LetterAnswer RequireLetterAnswer();

 private:
  std::string ReadNumberItem();
  void CheckOutput();
  void CheckStop() const { ThrowIfStopRequested(stop_); }

  AnswerReader reader_;
  std::ostream& out_;
  bool flushEveryWrite_;
  const StopSource* stop_;
};

}  // namespace halvorn
