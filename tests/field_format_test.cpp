#include "common/field_format.h"

#include <gtest/gtest.h>

namespace halvorn {
namespace {

struct RealCase {
  long double value;
  RealWidth width;
  int fieldWidth;
  int decimals;
  const char* expected;
};

class RealFieldTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealFieldTest, WritesFixedNotation) {
  const RealCase& c = GetParam();
  EXPECT_EQ(TextField(FixedNotation(c.value, c.decimals, c.width), c.fieldWidth), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    HalvesAndNeighbours, RealFieldTest,
    ::testing::Values(RealCase{0.125L, RealWidth::k80, 0, 2, "0.13"},  // a half goes away from zero
                      RealCase{0.03125L, RealWidth::k80, 0, 4, "0.0313"},
                      RealCase{0.99996L, RealWidth::k80, 0, 4, "1.0000"},  // the carry reaches the integer part
                      RealCase{9.99996L, RealWidth::k80, 0, 4, "10.0000"},
                      RealCase{0.285, RealWidth::k64, 0, 2, "0.29"},         // 64-bit nearest lies just below .285
                      RealCase{2.675, RealWidth::k64, 0, 2, "2.67"},         // ... and further below 2.675
                      RealCase{-0.00001L, RealWidth::k80, 0, 4, "-0.0000"},  // negative values keep their sign
                      RealCase{-0.0L, RealWidth::k80, 0, 2, "-0.00"},
                      RealCase{12345.6789L, RealWidth::k80, 6, 2, "12345.68"},  // never cut
                      RealCase{-3.14159L, RealWidth::k80, 8, 4, " -3.1416"},
                      RealCase{0.0L, RealWidth::k80, 8, 4, "  0.0000"}, RealCase{10.0, RealWidth::k64, 6, 2, " 10.00"},
                      RealCase{100.0L, RealWidth::k80, 6, 1, " 100.0"},
                      RealCase{0.375f, RealWidth::k32, 9, 3, "    0.375"},
                      // A 32-bit fraction is not nudged, and the 80-bit half of the last
                      // decimal lies just below the true half: an exact half is cut down.
                      RealCase{0.0625f, RealWidth::k32, 0, 3, "0.062"},
                      RealCase{0.0625L, RealWidth::k80, 0, 3, "0.063"},
                      RealCase{300.5f, RealWidth::k32, 10, 1, "     300.5"}, RealCase{7.0L, RealWidth::k80, 0, 0, "7"},
                      RealCase{2.5L, RealWidth::k80, 0, 0, "3"}));

TEST(IntFieldTest, RightAlignsWithoutCutting) {
  EXPECT_EQ(IntField(123456, 4), "123456");
  EXPECT_EQ(IntField(-7, 4), "  -7");
  EXPECT_EQ(IntField(45, 6), "    45");
  EXPECT_EQ(IntField(5, 1), "5");
  EXPECT_EQ(IntField(5, 0), "5");
}

TEST(TextFieldTest, PadsOnTheLeft) {
  EXPECT_EQ(TextField("ab", 4), "  ab");
  EXPECT_EQ(TextField("abcdef", 4), "abcdef");
}

}  // namespace
}  // namespace halvorn
