/*
 * Every character passes through Get or Peek, which fold LF, CR and CR LF into one '\n' and share
 * pendingCr_, the note that an LF may still belong to the last CR. The line and item readers work
 * only through these two, so the line count stays in step with what was consumed. The two parse
 * functions keep no state and accept an item only when the whole of it is a number.
 */
#include "common/answer_reader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace halvorn {
namespace {

constexpr int kEnd = std::char_traits<char>::eof();

// kEnd is itself below 32, so without the first test ReadItem would skip separators forever at the
// end of the stream.
bool IsSeparator(int c) { return c != kEnd && c <= 32; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int AnswerReader::Get() {
  int c = in_.get();
  if (pendingCr_) {
    pendingCr_ = false;
    if (c == '\n') c = in_.get();
  }
  if (c == kEnd) return kEnd;
  if (c == '\r') pendingCr_ = true;
  if (c == '\r' || c == '\n') {
    ++lineEndsPassed_;
    return '\n';
  }
  return static_cast<unsigned char>(c);
}

int AnswerReader::Peek() {
  if (pendingCr_) {
    // This LF is the second half of a line end Get has already counted, so it is dropped without
    // touching lineEndsPassed_.
    if (in_.peek() == '\n') in_.get();
    pendingCr_ = false;
  }
  const int c = in_.peek();
  if (c == kEnd) return kEnd;
  if (c == '\r') return '\n';
  return static_cast<unsigned char>(c);
}

bool AnswerReader::AtEnd() { return Peek() == kEnd; }

std::optional<std::string> AnswerReader::ReadLinePart(std::size_t maxLength) {
  if (Peek() == kEnd) return std::nullopt;
  std::string text;
  while (text.size() < maxLength) {
    const int c = Peek();
    // Stopping before the line end lets DiscardRestOfLine finish this line and not swallow the
    // next one.
    if (c == kEnd || c == '\n') break;
    text += static_cast<char>(Get());
  }
  return text;
}

std::optional<std::string> AnswerReader::ReadItem() {
  while (IsSeparator(Peek())) Get();
  if (Peek() == kEnd) return std::nullopt;
  std::string item;
  for (int c = Peek(); c != kEnd && !IsSeparator(c); c = Peek()) item += static_cast<char>(Get());
  return item;
}

void AnswerReader::DiscardRestOfLine() {
  for (int c = Get(); c != kEnd && c != '\n'; c = Get()) {
  }
}

std::optional<std::int32_t> ParseWholeNumber(const std::string& item) {
  std::size_t i = 0;
  bool negative = false;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) negative = item[i++] == '-';
  if (i == item.size()) return std::nullopt;
  long long value = 0;
  for (; i < item.size(); ++i) {
    if (!IsDigit(item[i])) return std::nullopt;
    value = value * 10 + (item[i] - '0');
    // The limit is one above the largest positive value so that "-2147483648" passes; "2147483648"
    // is refused below, once the sign is known. Testing at each digit also keeps a long item from
    // overflowing value.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<double> ParseRealNumber(const std::string& item) {
  std::size_t i = 0;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < item.size() && IsDigit(item[i])) ++i, ++digits;
  if (i < item.size() && item[i] == '.') {
    ++i;
    while (i < item.size() && IsDigit(item[i])) ++i, ++digits;
  }
  // One count covers both sides of the point, so "5." and ".5" pass while "." and "-" do not.
  if (digits == 0) return std::nullopt;
  if (i < item.size() && (item[i] == 'e' || item[i] == 'E')) {
    ++i;
    if (i < item.size() && (item[i] == '+' || item[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < item.size() && IsDigit(item[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != item.size()) return std::nullopt;
  // The form is checked; strtod gives the nearest 64-bit real (an overflow
  // gives an infinity, which every range test refuses).
  errno = 0;
  return std::strtod(item.c_str(), nullptr);
}

}  // namespace halvorn
