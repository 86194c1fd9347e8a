/*
 * Each question follows one order: flush the output so the prompt shows, check for a stop, read,
 * check again, then drop the rest of the line. The numeric answers share ReadNumberItem and differ
 * only in the parser applied to its text.
 */
#include "common/console.h"

#include "common/errors.h"

namespace halvorn {
namespace {

[[noreturn]] void EndOfInput() { throw FailureStop("End of input"); }

}  // namespace

Console::Console(std::istream& in, std::ostream& out, bool flushEveryWrite, const StopSource* stop)
    : reader_(in), out_(out), flushEveryWrite_(flushEveryWrite), stop_(stop) {}

// Called after the flush, since a buffered write may fail only then.
void Console::CheckOutput() {
  if (!out_) throw FailureStop("Cannot write to the console");
}

void Console::Write(std::string_view text) {
  out_ << text;
  if (flushEveryWrite_) out_.flush();
  CheckOutput();
}

void Console::WriteLine(std::string_view text) {
  out_ << text << '\n';
  if (flushEveryWrite_) out_.flush();
  CheckOutput();
}

void Console::Flush() {
  out_.flush();
  CheckOutput();
}

std::string Console::ReadTextAnswer(std::size_t maxLength) {
  Flush();
  CheckStop();
  auto text = reader_.ReadLinePart(maxLength);
  CheckStop();
  if (!text) EndOfInput();
  reader_.DiscardRestOfLine();
  return *text;
}

std::string Console::ReadNumberItem() {
  Flush();
  CheckStop();
  auto item = reader_.ReadItem();
  // This must come before the test of item: a read cut short by a stop also returns nothing and
  // would pass for the end of input.
  CheckStop();
  if (!item) EndOfInput();
  // The line is dropped before the item is parsed, so "12 abc" answers 12.
  reader_.DiscardRestOfLine();
  return *item;
}

std::int32_t Console::ReadWholeAnswer() {
  const auto value = ParseWholeNumber(ReadNumberItem());
  if (!value) throw FailureStop("Invalid input");
  return *value;
}

double Console::ReadRealAnswer() {
  const auto value = ParseRealNumber(ReadNumberItem());
  if (!value) throw FailureStop("Invalid input");
  return *value;
}

LetterAnswer Console::ReadLetterAnswer() {
  Flush();
  LetterAnswer answer;
  CheckStop();
  auto first = reader_.ReadLinePart(1);
  CheckStop();
  if (!first) {
    answer.endOfInput = true;
    return answer;
  }
  // An empty line arrives as an empty text, not as nullopt, and leaves both flags false.
  if (!first->empty()) {
    answer.hasLetter = true;
    answer.letter = (*first)[0];
  }
  reader_.DiscardRestOfLine();
  return answer;
}

LetterAnswer Console::RequireLetterAnswer() {
  const LetterAnswer answer = ReadLetterAnswer();
  if (answer.endOfInput) EndOfInput();
  return answer;
}

}  // namespace halvorn
