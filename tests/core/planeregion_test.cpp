/*
 * Checks the rectangle of the complex plane that a picture shows, along with the number texts that
 * describe it. A region is a centre and a half width; it is validated for a pixel width and a
 * precision, then set on a model and sampled by RenderPixels. Zooming, shifting and cropping
 * return new regions, and GridPoint ties them back to single pixels. Several tests use the formula
 * z, so a pixel's colour gives away the point it was sampled at. Most comparisons are exact,
 * because a last-bit difference would already move a sample.
 */
#include "model/planeregion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/chromaplane.h"
#include "model/pixelcolor.h"
#include "tests/core/testing.h"

namespace {

TEST(Region, CheckNamesTheFirstProblem) {
  struct Case {
    PlaneRegion region;
    int32_t width;
    RegionProblem expected;
    // Rows that leave this out are checked for plain double, where running out of distinct sample
    // points is TooNarrow; TooDeep appears in the rows that name another precision.
    Precision precision = Precision::Double;
  };
  constexpr Precision Auto = Precision::Auto, DoubleDouble = Precision::DoubleDouble;
  // The limits are tested from both sides. For the centre -3e5 + 2i the depth limit is 3e5 * 1e-28
  // = 3e-23, so 3.1e-23 passes and 2.9e-23 is TooDeep. With a width of 1 there is no step between
  // pixels, so even 1e-14 around 0.5 is accepted.
  const Case cases[] = {
      {{{0, 0}, 3}, 512, RegionProblem::None},
      {{{0, 0}, 3}, 16384, RegionProblem::None},
      {{{NaN, 0}, 3}, 512, RegionProblem::NotFinite},
      {{{0, -Inf}, 3}, 512, RegionProblem::NotFinite},
      {{{0, 0}, Inf}, 512, RegionProblem::NotFinite},
      {{{0, 0}, NaN}, 512, RegionProblem::NotFinite},
      {{{0, 0}, 0}, 512, RegionProblem::NotPositive},
      {{{0, 0}, -0.0}, 512, RegionProblem::NotPositive},
      {{{0, 0}, -1}, 512, RegionProblem::NotPositive},
      {{{0, 0}, 1e6}, 512, RegionProblem::None},
      {{{0, 0}, 1.000001e6}, 512, RegionProblem::TooWide},
      {{{1e6, -1e6}, 1e6}, 512, RegionProblem::None},
      {{{1.000001e6, 0}, 1}, 512, RegionProblem::TooFar},
      {{{0, -1.000001e6}, 1}, 512, RegionProblem::TooFar},
      // Near 0.5 a double is 1.1e-16 from the next: 511 steps over 2e-12 are 35 of those, over
      // 2e-14 less than one.
      {{{0.5, 0.25}, 1e-12}, 512, RegionProblem::None},
      {{{0.5, 0.25}, 1e-14}, 512, RegionProblem::TooNarrow},
      {{{0, 0.5}, 1e-14}, 512, RegionProblem::TooNarrow},
      {{{0.5, 0.25}, 1e-14}, 1, RegionProblem::None},
      {{{0, 0}, 5e-324}, 512, RegionProblem::TooNarrow},
      {{{0, 0}, 1e-300}, 512, RegionProblem::None},
      // Drawn in double-double (the default where double runs out), zooming stops at 1e-28 of
      // the largest coordinate in view, or of 1 near 0; near 0 itself double goes on as ever.
      {{{0.5, 0.25}, 1e-14}, 512, RegionProblem::None, Auto},
      {{{0, 0.5}, 1e-14}, 512, RegionProblem::None, Auto},
      {{{0, 0}, 3}, 512, RegionProblem::None, Auto},
      {{{1, 0.5}, 1.1e-28}, 512, RegionProblem::None, Auto},
      {{{1, 0.5}, 1.1e-28}, 16384, RegionProblem::None, Auto},
      {{{1, 0.5}, 0.9e-28}, 512, RegionProblem::TooDeep, Auto},
      {{{-3e5, 2}, 3.1e-23}, 512, RegionProblem::None, Auto},
      {{{-3e5, 2}, 2.9e-23}, 512, RegionProblem::TooDeep, Auto},
      {{{0.5, 0}, 1.1e-28}, 512, RegionProblem::None, Auto},
      {{{0.5, 0}, 0.9e-28}, 512, RegionProblem::TooDeep, Auto},
      {{{1e-20, 0}, 1e-40}, 512, RegionProblem::TooDeep, Auto},
      {{{1e-20, 0}, 1.1e-28}, 512, RegionProblem::None, Auto},
      {{{0, 0}, 0.9e-28}, 512, RegionProblem::None, Auto},
      {{{0, 0}, 5e-324}, 512, RegionProblem::TooNarrow, Auto},
      {{{0, 0}, 5e-324}, 512, RegionProblem::TooNarrow, DoubleDouble},
      {{{0, 0}, 3}, 512, RegionProblem::None, DoubleDouble},
      {{{0, 0}, 1e-300}, 512, RegionProblem::TooDeep, DoubleDouble},
      {{{1e6, 0}, 1e-6}, 512, RegionProblem::None, Auto},
      {{{0, 0}, 1e6}, 512, RegionProblem::None, Auto},
      {{{NaN, 0}, 3}, 512, RegionProblem::NotFinite, Auto},
      {{{1.000001e6, 0}, 1}, 512, RegionProblem::TooFar, Auto},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckRegion(c.region, c.width, c.precision), c.expected)
        << c.region.Center << " " << c.region.HalfWidth << " at " << c.width << " "
        << PrecisionName(c.precision);
}

// Three samples across a width of 1 lie 0.5 apart, so the first and last fall on the edges
// themselves, not half a pixel inside.
TEST(Region, RenderSamplesTheRegionOnItsEdges) {
  Chromaplane m;
  m.SetFormula(u"z");
  m.SetRegion({{1, 2}, 0.5});
  std::vector<uint32_t> p(9, 0);
  m.RenderPixels(p.data(), 3, 3);
  // Row by row, index = row * 3 + column. Column 0 has the largest real part and row 0 the largest
  // imaginary part, so the real axis runs from right to left.
  const Complex expected[9] = {{1.5, 2.5}, {1, 2.5},   {0.5, 2.5}, {1.5, 2},  {1, 2},
                               {0.5, 2},   {1.5, 1.5}, {1, 1.5},   {0.5, 1.5}};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(p[i], PixelColor(expected[i])) << i;
  // The model keeps the point it evaluated last, here that of the final pixel.
  EXPECT_TRUE(SameComplex(m.CurrentPoint, {0.5, 1.5}));
  EXPECT_EQ(m.Region().Right(), 1.5);
  EXPECT_EQ(m.Region().Bottom(), 1.5);
}

TEST(Region, BackToTheDefaultGivesTheDefaultPictureAgain) {
  Chromaplane fresh, moved;
  fresh.SelectPreset(1);
  moved.SelectPreset(1);
  // Moving away first makes the return to the default do real work: anything left over from this
  // region would show in the pixels.
  moved.SetRegion({{-0.3, 0.7}, 0.01});
  moved.SetRegion(PlaneRegion());
  EXPECT_TRUE(moved.Region().IsDefault());
  EXPECT_EQ(moved.Region().Right(), 3.0);
  EXPECT_EQ(moved.Region().Left(), -3.0);
  std::vector<uint32_t> a(97 * 97), b(97 * 97);
  fresh.RenderPixels(a.data(), 97, 97);
  moved.RenderPixels(b.data(), 97, 97);
  EXPECT_TRUE(a == b);
}

TEST(Region, GridPointIsTheRenderersSample) {
  Chromaplane m;
  m.SetFormula(u"z");
  // None of these decimals is exact in binary, so a GridPoint that rounded in another order than
  // the renderer would be likely to differ in the last bit.
  const PlaneRegion region{{-0.1, 0.3}, 0.003};
  m.SetRegion(region);
  std::vector<uint32_t> p(64 * 64);
  m.RenderPixels(p.data(), 64, 64);
  EXPECT_TRUE(SameComplex(GridPoint(region, 63, 63, 64), m.CurrentPoint));
  // GridPoint takes the column before the row, while the buffer index is row * 64 + column.
  for (int c : {0, 17, 63})
    for (int r : {0, 40, 63}) EXPECT_EQ(p[r * 64 + c], PixelColor(GridPoint(region, c, r, 64)));
}

TEST(Region, ZoomKeepsThePointAtItsPixelAndShiftMovesWholePixels) {
  // All these values are exact in binary, so the results below can be compared with ==.
  const PlaneRegion view{{0.25, -0.5}, 0.75};
  // 4 × 4 grid over 1 .. -0.5 across (step 0.5) and 0.25 .. -1.25 down.
  const PlaneRegion in = ZoomedAbout(view, 1, 3, 4, 0.5);
  // Pixel (1, 3) lies at 0.5 - 1.25i. Halving the centre's distance from it gives 0.5 - 0.25 / 2 =
  // 0.375 and -1.25 + 0.75 / 2 = -0.875.
  EXPECT_EQ(in, (PlaneRegion{{0.375, -0.875}, 0.375}));
  EXPECT_TRUE(SameComplex(GridPoint(in, 1, 3, 4), GridPoint(view, 1, 3, 4)));
  // Pixel positions may be fractional: (1.5, 1.5) is the middle of a 4 × 4 grid, so the centre
  // stays and just the half width doubles.
  EXPECT_EQ(ZoomedAbout(view, 1.5, 1.5, 4, 2), (PlaneRegion{{0.25, -0.5}, 1.5}));
  // Two columns right and one row up: the picture moves, the region goes the other way
  // in pixels, which is towards larger real and smaller imaginary parts.
  const PlaneRegion moved = Shifted(view, 2, -1, 4);
  // With a step of 0.5, two columns add 1 to the real part and one row up takes 0.5 from the
  // imaginary part. What was at pixel (1, 1) is now at (3, 0).
  EXPECT_EQ(moved, (PlaneRegion{{1.25, -1.0}, 0.75}));
  EXPECT_TRUE(SameComplex(GridPoint(moved, 3, 0, 4), GridPoint(view, 1, 1, 4)));
  // The top-left 3 × 3 of a 5 × 5 picture over -1..1 (step 0.5).
  EXPECT_EQ(TopLeftPart({{0, 0}, 1}, 5, 3), (PlaneRegion{{0.5, 0.5}, 0.5}));
  // A part as large as the picture is the view itself, without rounding.
  EXPECT_EQ(TopLeftPart(view, 4, 4), view);
}

// The exact form has enough digits to read back as the same double; the rounded one counts
// significant digits, so 1234567 to four becomes 1.235e+06.
TEST(Numbers, WrittenExactlyAndRounded) {
  struct Case {
    double value;
    std::string exact;
    std::string rounded4;
  };
  const Case cases[] = {
      {3, "3", "3"},
      {-0.5, "-0.5", "-0.5"},
      {0.1, "0.1", "0.1"},
      {1.0 / 3, "0.3333333333333333", "0.3333"},
      {-1e-7, "-1e-07", "-1e-07"},
      {1234567, "1234567", "1.235e+06"},
      {-0.0, "-0", "-0"},
      {Inf, "inf", "inf"},
      {-Inf, "-inf", "-inf"},
      {NaN, "nan", "nan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExactNumber(c.value), c.exact);
    EXPECT_EQ(RoundedNumber(c.value, 4), c.rounded4);
  }
}

TEST(Numbers, ReadWholeTextsOnly) {
  struct Case {
    std::string text;
    bool ok;
    double value;
  };
  // The text must be a number from its first character to its last: blanks, a decimal comma,
  // hexadecimal and a second sign are refused. So is 1e400, which overflows, although inf may be
  // written out.
  const Case cases[] = {
      {"3", true, 3},     {"-0.5", true, -0.5}, {"+2.5", true, 2.5}, {"1e-3", true, 1e-3},
      {".5", true, 0.5},  {"-0", true, -0.0},   {"inf", true, Inf},  {"nan", true, NaN},
      {"", false, 0},     {" 1", false, 0},     {"1 ", false, 0},    {"1,5", false, 0},
      {"0x10", false, 0}, {"++1", false, 0},    {"+-1", false, 0},   {"1e400", false, 0},
      {"abc", false, 0},  {"3i", false, 0},
  };
  for (const Case& c : cases) {
    // A value no row expects, so a failed read that writes to its output is noticed.
    double v = 42;
    EXPECT_EQ(ReadNumber(c.text, &v), c.ok) << c.text;
    // A plain == could never pass for the nan row.
    EXPECT_TRUE(SameDouble(v, c.ok ? c.value : 42)) << c.text;
  }
}

TEST(Numbers, PointsReadAsTwoNumbersAndOneComma) {
  struct Case {
    std::string text;
    bool ok;
    Complex value;
  };
  const Case cases[] = {
      {"1,2", true, {1, 2}},
      {"-0.5,0", true, {-0.5, 0}},
      {"+1e-9,-3", true, {1e-9, -3}},
      {"nan,inf", true, {NaN, Inf}},
      {"1", false, {}},
      {"1,", false, {}},
      {",1", false, {}},
      {"1,2,3", false, {}},
      {"1;2", false, {}},
      {"1, 2", false, {}},
      {"(1,2)", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    // In "1," the first number reads well but the point fails, and then neither part may have been
    // changed.
    Complex v{42, 42};
    EXPECT_EQ(ReadPoint(c.text, &v), c.ok) << c.text;
    EXPECT_TRUE(SameComplex(v, c.ok ? c.value : Complex{42, 42})) << c.text;
  }
  // -1/3 needs its full digits and -0.0 its sign to survive being written and read again.
  for (Complex z : {Complex{0.1, -1.0 / 3}, Complex{-2.5e-300, 1e6}, Complex{-0.0, 0}}) {
    Complex back;
    ASSERT_TRUE(ReadPoint(WritePoint(z), &back));
    EXPECT_TRUE(SameComplex(back, z));
  }
}

}  // namespace
