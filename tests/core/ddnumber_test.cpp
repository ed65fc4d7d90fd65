/*
 * Checks the conversion of double-double numbers between decimal text and pairs of doubles, with
 * fixed cases and random pairs. Reading must give one particular pair, so the parts are compared
 * without tolerance; writing must give a text that reads back to the same pair with no digit to
 * spare above a floor of 18. The last test takes centres through the region text, where the number
 * of digits decides whether a low part is kept.
 */
#include "model/ddnumber.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "model/planeregion.h"

namespace {

using doubledouble::Dd;

// hi: the double nearest the text, ties to even; lo: the double nearest the rest (mpmath at
// 400 bits).
TEST(DoubleDoubleText, ReadsTheNearestPair) {
  struct Case {
    const char* text;
    double hi, lo;
  };
  // hi is rounded first and lo takes what remains, so the two may differ in sign:
  // -999999.99999999999999999999999999 is nearest to -1000000, which leaves +1e-26.
  const Case cases[] = {
      {"1.4142135623730950488016887242096980786", 1.4142135623730951, -9.667293313452913e-17},
      {"-3.14159265358979323846264338327950288", -3.141592653589793, -1.2246467991473532e-16},
      {"0.1000000000000000000", 0.1, -5.551115123125783e-18},
      {"1e-30", 1e-30, -8.333642060758599e-47},
      {"123456789012345678901234567890e-5", 1.2345678901234568e+24, -35463302.3211},
      {"0.33333333333333333333333333333333", 0.3333333333333333, 1.8503717077085938e-17},
      {"-999999.99999999999999999999999999", -1000000.0, 1e-26},
      {"2.50000000000000000000000000000001", 2.5, 1e-32},
      // 1 + 2^-53 exactly is a tie that goes to the even 1; a hair more goes up.
      {"1.00000000000000011102230246251565404236316680908203125", 1.0, 1.1102230246251565e-16},
      {"1.000000000000000111022302462515654042363166809082031250000001", 1.0000000000000002,
       -1.1102230246251565e-16},
      {"7.2345678901234567890123456789012e-17", 7.234567890123457e-17, 1.3593313235980235e-33},
      {"-0.000012345678901234567890123456789012", -1.2345678901234568e-05, -8.266169236747262e-23},
      {"+2", 2, 0},
      {"-0", -0.0, 0},
      {"0.000", 0, 0},
      {".5e1", 5, 0},
      {"1e300", 1e300, 0},
      {"5e-324", 5e-324, 0},
  };
  for (const Case& c : cases) {
    Dd value{NAN, NAN};
    ASSERT_TRUE(ReadDoubleDouble(c.text, &value)) << c.text;
    EXPECT_EQ(value.hi, c.hi) << c.text;
    EXPECT_EQ(value.lo, c.lo) << c.text;
    // -0.0 == 0.0 holds, so only the sign bit tells whether "-0" kept its sign.
    EXPECT_EQ(std::signbit(value.hi), std::signbit(c.hi)) << c.text;
  }
  for (const char* bad : {"", "-", ".", "e5", "1e", "1.2.3", "1,5", " 1", "1 ", "nan", "inf",
                          "0x1p3", "1e400", "--1"}) {
    // A refused text must leave hi as it was, here 7. 1e400 is well formed but too large for a
    // double, and is refused as well.
    Dd value{7, 7};
    EXPECT_FALSE(ReadDoubleDouble(bad, &value)) << bad;
    EXPECT_EQ(value.hi, 7) << bad;
  }
}

TEST(DoubleDoubleText, CountsSignificantDigitsAsWritten) {
  // Leading zeros and the exponent do not count, trailing zeros do: 0.1500 has 4 digits, 1.5E+300
  // has 2 and a plain 0 has none.
  const std::pair<const char*, int> cases[] = {
      {"0", 0},        {"0.1500", 4},  {"-00012.30", 4}, {"1e-30", 1},
      {"1.5E+300", 2}, {".000007", 1}, {"100", 3},       {"12345678901234567890", 20}};
  for (const auto& [text, digits] : cases) EXPECT_EQ(SignificantDigits(text), digits) << text;
}

// Every pair written reads back to itself, with 18 digits or more, and no fewer digits would
// do; random pairs over many sizes and low parts down to 2^-20 of an ulp.
TEST(DoubleDoubleText, WrittenPairsReadBackExactly) {
  std::mt19937_64 random(28);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    const double hi =
        std::ldexp(double(random() >> 11), -53 + int(random() % 60) - 30) * (random() % 2 ? 1 : -1);
    // With e = ilogb(hi), lo stays below 2^53 * 2^(e - 106) = 2^(e - 53), half an ulp of hi. For
    // hi = 1.5, e is 0 and lo is below 2^-53. QuickTwoSum relies on its first argument being the
    // larger.
    double lo = std::ldexp(double(random() >> 11), std::ilogb(hi) - 106 - int(random() % 20));
    if (random() % 2) lo = -lo;
    const Dd value = doubledouble::QuickTwoSum(hi, lo);
    if (value.lo == 0) continue;
    const std::string text = ExactDoubleDouble(value);
    Dd back{NAN, NAN};
    ASSERT_TRUE(ReadDoubleDouble(text, &back)) << text;
    ASSERT_EQ(back.hi, value.hi) << text;
    ASSERT_EQ(back.lo, value.lo) << text;
    const int digits = SignificantDigits(text);
    EXPECT_GE(digits, 18) << text;
    // At the floor a shorter text may do: 1e-30 reads as the very pair that is written with 17
    // zeros after the point. Above the floor, one digit fewer must give another pair.
    if (digits > 18) {
      Dd shorter;
      ASSERT_TRUE(ReadDoubleDouble(RoundedDoubleDouble(value, digits - 1), &shorter));
      EXPECT_FALSE(shorter.hi == value.hi && shorter.lo == value.lo) << text;
    }
    ++checked;
  }
  // Keeps the skip of zero low parts from hollowing out the test: fewer than 1000 of the 20000
  // pairs may be left out.
  EXPECT_GT(checked, 19000);
}

TEST(DoubleDoubleText, WritesTheNotationOfExactNumber) {
  const std::pair<Dd, const char*> cases[] = {
      {{1.4142135623730951, -9.667293313452913e-17}, "1.4142135623730950488016887242097"},
      {{-3.141592653589793, -1.2246467991473532e-16}, "-3.1415926535897932384626433832795"},
      {{0.1, -5.551115123125783e-18}, "0.100000000000000000"},
      {{1e-30, -8.333642060758599e-47}, "1.00000000000000000e-30"},
      {{-1000000.0, 1e-26}, "-999999.99999999999999999999999999"},
      {{2.5, 1e-32}, "2.50000000000000000000000000000001"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(ExactDoubleDouble(value), text);
  EXPECT_EQ(RoundedDoubleDouble({1.4142135623730951, -9.667293313452913e-17}, 20),
            "1.4142135623730950488");
  // Rounding drops trailing zeros and has no floor of 18 digits, unlike ExactDoubleDouble.
  EXPECT_EQ(RoundedDoubleDouble({2.5, 1e-32}, 20), "2.5");
  EXPECT_EQ(RoundedDoubleDouble({-1e-30, 0}, 4), "-1e-30");
  EXPECT_EQ(RoundedDoubleDouble({0.25, 0}, 4), RoundedNumber(0.25, 4));
}

// A centre of up to 17 digits reads and writes as it always has: plain doubles, the texts of
// ExactNumber; a longer one keeps its low parts through a saved picture's text.
TEST(DoubleDoubleText, CentresRoundTripThroughTheRegionText) {
  const char* centres[] = {"0.5,-0.25", "0.1,0.2", "1.2345678901234567,-3", "-0.3,0.7",
                           "1e-07,3.1415926535897931"};
  for (const char* centre : centres) {
    PlaneRegion region;
    std::string message;
    ASSERT_TRUE(ReadRegionText(centre, "1", 512, &region, &message)) << message;
    EXPECT_EQ(region.CenterLow.re, 0.0) << centre;
    EXPECT_EQ(region.CenterLow.im, 0.0) << centre;
    EXPECT_EQ(WriteCenter(region), WritePoint(region.Center)) << centre;
    Complex plain;
    ASSERT_TRUE(ReadPoint(centre, &plain));
    EXPECT_EQ(region.Center.re, plain.re);
    EXPECT_EQ(region.Center.im, plain.im);
  }
  const std::pair<const char*, const char*> deep[] = {
      {"1.4142135623730950488016887242097,0", "1.4142135623730950488016887242097,0"},
      {"3.14159265358979323846264338327950288,-1e-30", "3.1415926535897932384626433832795,-1e-30"},
      {"0.100000000000000000000,0.5", "0.100000000000000000,0.5"},
  };
  // The zeros of 0.100000000000000000 matter: with 17 digits or fewer it would read back as the
  // plain double 0.1 with a zero low part.
  for (const auto& [centre, written] : deep) {
    PlaneRegion region;
    std::string message;
    ASSERT_TRUE(ReadRegionText(centre, "1e-25", 512, &region, &message)) << message;
    EXPECT_EQ(WriteCenter(region), written);
    // Reads what was written, not the source text, so the comparison covers digits dropped in
    // writing: π comes in with 36 digits and goes out with 32.
    PlaneRegion back;
    ASSERT_TRUE(ReadRegionText(WriteCenter(region), "1e-25", 512, &back, &message)) << message;
    EXPECT_TRUE(back == region) << written;
  }
}

}  // namespace
