/*
 * Checks when console output is flushed and what each kind of read does once the input has ended,
 * with string streams standing in for the user's side.
 */
#include "common/console.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/errors.h"

namespace halvorn {
namespace {

// An output buffer that counts how often it is flushed.
class CountingBuffer : public std::stringbuf {
 public:
  int flushes = 0;

 protected:
  int sync() override {
    ++flushes;
    return std::stringbuf::sync();
  }
};

TEST(ConsoleTest, OnATerminalEveryWriteIsShownAtOnce) {
  // On a terminal the three writes give three flushes and the read a fourth; otherwise the text
  // waits in the buffer and the read causes the only flush.
  for (const bool terminal : {true, false}) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    std::istringstream in("7\n");
    Console console(in, out, terminal);
    console.Write("|");
    console.Write("|");
    console.WriteLine("x");
    const int beforeRead = buffer.flushes;
    EXPECT_EQ(beforeRead, terminal ? 3 : 0);
    EXPECT_EQ(console.ReadWholeAnswer(), 7);
    EXPECT_EQ(buffer.flushes, beforeRead + 1) << "a prompt is flushed before every read";
    EXPECT_EQ(buffer.str(), "||x\n");
  }
}

TEST(ConsoleTest, EndOfInputIsAFailureStopExceptForALetterAnswer) {
  std::ostringstream out;
  std::istringstream in("");
  Console console(in, out, false);
  // Only this call reports the end in its result; the calls below throw at that same exhausted
  // stream.
  EXPECT_TRUE(console.ReadLetterAnswer().endOfInput);
  EXPECT_THROW(console.RequireLetterAnswer(), FailureStop);
  EXPECT_THROW(console.ReadWholeAnswer(), FailureStop);
  EXPECT_THROW(console.ReadRealAnswer(), FailureStop);
  EXPECT_THROW(console.ReadTextAnswer(250), FailureStop);
}

}  // namespace
}  // namespace halvorn
