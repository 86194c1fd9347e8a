// Reading answers and items from a text stream, line by line.
//
// A line ends with LF, CR, or CR followed by LF (one line end); the reader
// hands every line end to its callers as '\n'. It never looks ahead past a
// line end it has not been asked to pass, so on an interactive console no
// read blocks before the question has been asked. The same reader serves the
// console answers and the input file's items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>

namespace halvorn {

class AnswerReader {
 public:
  explicit AnswerReader(std::istream& in) : in_(in) {}

  // The characters from the current position up to the line end (not
  // consumed), at most maxLength of them; the rest stays for DiscardRestOfLine.
  // nullopt only when the stream has ended before any character or line end.
  std::optional<std::string> ReadLinePart(std::size_t maxLength);

  // Skips every character with a code of 32 or less (line ends included) and
  // returns the run of characters up to the next such character, which is
  // left unread. nullopt when the stream ends before an item begins.
  std::optional<std::string> ReadItem();

  // Discards the rest of the current line and its line end.
  void DiscardRestOfLine();

  // True once no character is left.
  bool AtEnd();

  // The number (from 1) of the line the next character belongs to.
  std::size_t LineNumber() const { return lineEndsPassed_ + 1; }

 private:
  int Get();
  int Peek();

  std::istream& in_;
  bool pendingCr_ = false;  // a CR was read: an LF right after it belongs to it
  std::size_t lineEndsPassed_ = 0;
};

// A decimal integer with an optional sign within the signed 32-bit range.
std::optional<std::int32_t> ParseWholeNumber(const std::string& item);

// A decimal real: sign, digits with an optional point (a digit on at least
// one side), optional exponent; converted to the nearest 64-bit real.
std::optional<double> ParseRealNumber(const std::string& item);

}  // namespace halvorn
