/*
 * Checks text parsing at two levels: strict conversion of a whole string to a number, and a reader
 * that takes lines or items from a stream. A rejected string or exhausted input shows up as an
 * empty optional. Reading a line part leaves the line end in place, so the tests discard the rest
 * of the line before reading the next one.
 */
#include "common/answer_reader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace halvorn {
namespace {

TEST(ParseWholeNumberTest, AcceptsSignedDecimalsIn32Bits) {
  EXPECT_EQ(ParseWholeNumber("42"), 42);
  EXPECT_EQ(ParseWholeNumber("+42"), 42);
  // Written as a difference because 2147483648 does not fit a 32-bit int before the minus applies.
  EXPECT_EQ(ParseWholeNumber("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(ParseWholeNumber("2147483647"), 2147483647);
  EXPECT_EQ(ParseWholeNumber("007"), 7);
  for (const char* bad :
       {"42x", "4.2", "x", "2147483648", "-2147483649", "10.0", "+", "-", "", "99999999999999999999"}) {
    EXPECT_FALSE(ParseWholeNumber(bad).has_value()) << bad;
  }
}

TEST(ParseRealNumberTest, AcceptsDecimalsWithExponents) {
  EXPECT_EQ(ParseRealNumber(".5"), 0.5);
  EXPECT_EQ(ParseRealNumber("5."), 5.0);
  EXPECT_EQ(ParseRealNumber("1e2"), 100.0);
  EXPECT_EQ(ParseRealNumber("2E-1"), 0.2);
  EXPECT_EQ(ParseRealNumber("-0.000005"), -0.000005);
  EXPECT_EQ(ParseRealNumber("+3"), 3.0);
  for (const char* bad : {".", "1e", "e5", "1.2.3", "0x10", "inf", "nan", "1e+", "--1", "1,5"}) {
    EXPECT_FALSE(ParseRealNumber(bad).has_value()) << bad;
  }
}

TEST(AnswerReaderTest, LineEndsAreLfCrOrCrLf) {
  std::istringstream in("one\rtwo\r\nthree\nfour");
  AnswerReader reader(in);
  for (const char* expected : {"one", "two", "three", "four"}) {
    EXPECT_EQ(reader.ReadLinePart(250), expected);
    reader.DiscardRestOfLine();
  }
  // No input left gives no value, whereas an empty line gives an empty string.
  EXPECT_FALSE(reader.ReadLinePart(250).has_value());
}

TEST(AnswerReaderTest, CrLfIsOneLineEndSoNoEmptyLineAppears) {
  std::istringstream in("a\r\n\r\nb\r\n");
  AnswerReader reader(in);
  EXPECT_EQ(reader.ReadLinePart(10), "a");
  reader.DiscardRestOfLine();
  EXPECT_EQ(reader.ReadLinePart(10), "");
  reader.DiscardRestOfLine();
  EXPECT_EQ(reader.ReadLinePart(10), "b");
}

TEST(AnswerReaderTest, ItemsSkipBlanksAndLineEndsAndLeaveTheirTerminator) {
  std::istringstream in("\n\n   42 and more\r\n\t17\tP x\n");
  AnswerReader reader(in);
  EXPECT_EQ(reader.ReadItem(), "42");
  EXPECT_EQ(reader.ReadLinePart(63), " and more");
  reader.DiscardRestOfLine();
  EXPECT_EQ(reader.ReadItem(), "17");
  // The tab that ended "17" is still unread, so it leads the line part.
  EXPECT_EQ(reader.ReadLinePart(63), "\tP x");
  reader.DiscardRestOfLine();
  EXPECT_FALSE(reader.ReadItem().has_value());
  EXPECT_TRUE(reader.AtEnd());
}

TEST(AnswerReaderTest, LongLinesAreCutAndTheRestDiscarded) {
  std::istringstream in(std::string(300, 'x') + "\nnext\n");
  AnswerReader reader(in);
  // The other 50 characters stay on the line until the discard drops them.
  EXPECT_EQ(reader.ReadLinePart(250), std::string(250, 'x'));
  reader.DiscardRestOfLine();
  EXPECT_EQ(reader.ReadLinePart(250), "next");
}

}  // namespace
}  // namespace halvorn
