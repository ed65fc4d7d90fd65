/*
 * Checks the Chromaplane model from its preset table through compiling to the pixels it renders.
 * The model tests select presets or set formulas and look at the resulting index, program and
 * values. The renderer tests mostly draw the identity, so that a pixel's colour tells which point
 * of the plane it stands for. Each test builds its own model, because selecting, compiling and
 * rendering all leave state behind in it.
 */
#include "model/chromaplane.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "model/pixelcolor.h"
#include "tests/core/testing.h"

namespace {

// The presets as the window lists them, written out here rather than read from the model.
const char16_t* const PresetsAsTyped[] = {
    u"acos((1+i)*log(sin(z^3-1)/z))",
    u"(1+i)*log(sin(z^3-1)/z)",
    u"(1+i)*sin(z)",
    u"z + z^2/sin(z^4-1)",
    u"log(sin(z))",
    u"cos(z)/(sin(z^4-1)",
    u"(z^2-1) * (z-2-i)^2 / (z^2+2*i)",
    u"sin(z)*c(1,2)",
    u"sin(1/z)",
    u"sin(z)*sin(1/z)",
    u"1/sin(1/sin(z))",
    u"z",
    u"(z^2+1)/(z^2-1)",
    u"(z^2+1)/z",
    u"(z+3)*(z+1)^2",
    u"(z/2)^2*(z+1-2i)*(z+2+2i)/z^3",
    u"(z^2)-0.75-(0.2*i)",
};

// Packs a pixel with red in the lowest byte and full alpha in the highest: Rgb(227, 172, 5) is
// 0xFF05ACE3.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u + b * 65536 + g * 256 + r;
}

TEST(Model, StartsWithTheFirstPresetIndexAndTheCompiledFormula) {
  Chromaplane m;
  EXPECT_EQ(m.PresetIndex, 0);
  EXPECT_EQ(m.PresetCount, 17);
  EXPECT_TRUE(m.CurrentFunction == &Chromaplane::CompiledFormula);
  EXPECT_TRUE(SameComplex(m.CurrentPoint, {0, 0}));
  EXPECT_TRUE(SameComplex(m.CurrentValue, {0, 0}));
}

TEST(Model, PresetTableStandsAsTyped) {
  Chromaplane m;
  ASSERT_EQ(m.PresetCount, 17);
  for (int32_t k = 0; k < 17; ++k) {
    const std::u16string expected = PresetsAsTyped[k];
    // The model's presets are char strings, so they are widened character by character to compare
    // with the typed ones.
    EXPECT_EQ(
        std::u16string(m.Presets[k], m.Presets[k] + std::char_traits<char>::length(m.Presets[k])),
        expected)
        << k;
    EXPECT_EQ(m.PresetText(k), expected) << k;
  }
  // PresetText gives an empty text outside the table, whereas SelectPreset wraps such an index
  // around.
  EXPECT_EQ(m.PresetText(17), u"");
  EXPECT_EQ(m.PresetText(-1), u"");
}

// Preset 5, "cos(z)/(sin(z^4-1)", lacks its last closing parenthesis, so the compiler has to
// accept a formula that ends with one still open.
TEST(Model, EveryPresetCompilesWithoutError) {
  Chromaplane m;
  for (int32_t k = 0; k < m.PresetCount; ++k) {
    m.SelectPreset(k);
    EXPECT_FALSE(m.Compiler.Error)
        << m.Presets[k] << ": "
        << std::string(m.Compiler.ErrorMessage.begin(), m.Compiler.ErrorMessage.end());
    EXPECT_GT(m.Compiler.ProgramLen, 0) << m.Presets[k];
  }
}

TEST(Model, SelectPresetCountsModulo17AndBackFromTheEnd) {
  struct Case {
    int32_t index;
    int32_t expected;
  };
  // In C++ the remainder takes the sign of the dividend: -18 % 17 is -1, and adding 17 gives 16.
  // INT_MIN leaves -9 and so becomes 8. A remainder of 0, as for -17, must stay 0 and not become
  // 17.
  const Case cases[] = {{0, 0},
                        {1, 1},
                        {16, 16},
                        {17, 0},
                        {18, 1},
                        {-1, 16},
                        {-17, 0},
                        {-18, 16},
                        {INT_MAX, INT_MAX % 17},
                        {INT_MIN, INT_MIN % 17 + 17}};
  for (const Case& c : cases) {
    Chromaplane m;
    m.SelectPreset(c.index);
    EXPECT_EQ(m.PresetIndex, c.expected) << c.index;
    // Compiling the typed text separately and comparing the program bytes shows that the preset
    // itself was compiled, not just that its index was set.
    zCompiler reference;
    reference.Compile(PresetsAsTyped[c.expected]);
    EXPECT_EQ(std::vector<uint8_t>(m.Compiler.Code, m.Compiler.Code + m.Compiler.ProgramLen),
              std::vector<uint8_t>(reference.Code, reference.Code + reference.ProgramLen))
        << c.index;
  }
}

// SetFormula returns true when the formula fails to compile and false when it succeeds.
TEST(Model, SetFormulaReportsFailureAndKeepsThePresetIndex) {
  Chromaplane m;
  m.SelectPreset(4);
  EXPECT_TRUE(m.SetFormula(u"z+*2"));
  EXPECT_EQ(m.PresetIndex, 4);
  EXPECT_TRUE(m.CurrentFunction == &Chromaplane::CompiledFormula);
  EXPECT_FALSE(m.SetFormula(u"z*z"));
  EXPECT_TRUE(SameComplex((m.*m.CurrentFunction)({2, 0}), {4, 0}));
}

TEST(Model, IdentityPresetReturnsItsArgument) {
  Chromaplane m;
  m.SelectPreset(11);
  // NaN and negative zero show whether the value passes through untouched; adding 0 to -0.0, for
  // instance, would give +0.0. SameComplex has to count NaN as equal to itself here, which == does
  // not.
  for (Complex z : {Complex{0, 0}, Complex{-3, 2.5}, Complex{NaN, Inf}, Complex{-0.0, -0.0}})
    EXPECT_TRUE(SameComplex(m.CompiledFormula(z), z)) << z;
}

// Renders into a buffer prefilled with a marker value and checks that RenderPixels returns that
// same buffer. The sizes must not be negative, since they become unsigned for the allocation.
std::vector<uint32_t> Render(Chromaplane& m, int32_t w, int32_t h) {
  std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0x12345678u);
  EXPECT_EQ(m.RenderPixels(pixels.data(), w, h), pixels.data());
  return pixels;
}

// The identity shows each corner's own point: |z| = 3√2 lies in the band (e, e²], and the
// four quadrants give four different hues.
TEST(Renderer, PutsRealPlusThreeLeftAndImaginaryPlusThreeOnTop) {
  Chromaplane m;
  m.SetFormula(u"z");
  const std::vector<uint32_t> p = Render(m, 512, 512);
  EXPECT_EQ(p[0], Rgb(227, 172, 5));             // 3 + 3i, hue 1/8
  EXPECT_EQ(p[511], Rgb(5, 227, 61));            // -3 + 3i, hue 3/8
  EXPECT_EQ(p[511 * 512], Rgb(227, 5, 172));     // 3 - 3i, hue 7/8
  EXPECT_EQ(p[512 * 512 - 1], Rgb(5, 61, 227));  // -3 - 3i, hue 5/8
  EXPECT_EQ(m.PixelCount, 512 * 512);
  // After a render the model still holds the point and value of the bottom right pixel.
  EXPECT_TRUE(SameComplex(m.CurrentPoint, {-3, -3}));
  EXPECT_TRUE(SameComplex(m.CurrentValue, {-3, -3}));
}

// Recovers the hue as a fraction of the circle from 0 up to 1, or -1 for a grey, which has none.
// When red is largest the first result can be negative: (227, 5, 172) gives -0.125 after dividing
// by 6, and adding 1 makes it 7/8.
double HueOf(uint32_t pixel) {
  const double r = (pixel & 0xFF) / 255.0, g = ((pixel >> 8) & 0xFF) / 255.0,
               b = ((pixel >> 16) & 0xFF) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  if (mx == mn) return -1;
  double h;
  if (mx == r)
    h = std::fmod((g - b) / (mx - mn), 6.0);
  else if (mx == g)
    h = (b - r) / (mx - mn) + 2;
  else
    h = (r - g) / (mx - mn) + 4;
  return std::fmod(h / 6.0 + 1.0, 1.0);
}

TEST(Renderer, IdentityShowsRedsLeftCyansRightGreenishTopBluishBottom) {
  Chromaplane m;
  m.SelectPreset(11);
  const std::vector<uint32_t> p = Render(m, 512, 512);
  // With 512 rows none lies on the real axis; these two straddle it at about ±0.006i. The hue on
  // the left therefore falls just above 0 or just below 1, and both ends are accepted.
  for (int32_t row : {255, 256}) {
    const double left = HueOf(p[row * 512]);
    EXPECT_TRUE(left < 0.01 || left > 0.99) << left;
    EXPECT_NEAR(HueOf(p[row * 512 + 511]), 0.5, 0.01);
  }
  for (int32_t col : {255, 256}) {
    EXPECT_NEAR(HueOf(p[col]), 0.25, 0.01);
    EXPECT_NEAR(HueOf(p[511 * 512 + col]), 0.75, 0.01);
  }
}

TEST(Renderer, OddWidthSamplesZeroAtTheCentre) {
  Chromaplane m;
  m.SelectPreset(11);
  const std::vector<uint32_t> p = Render(m, 513, 513);
  // The 513 samples make 512 steps of 6/512, so number 256 lands on 3 - 3 = 0 in both directions.
  EXPECT_EQ(p[256 * 513 + 256], 0xFF000000u + 153u * 65536 + 251u * 256 + 255u);
}

// The samples run from edge to edge, one step fewer than there are pixels. A single pixel leaves
// no step to divide the width by, and its point is NaN, painted in BlackPixel.
TEST(Renderer, SinglePixelIsSampledAtNaN) {
  Chromaplane m;
  m.SelectPreset(11);
  const std::vector<uint32_t> p = Render(m, 1, 1);
  EXPECT_EQ(p[0], BlackPixel);
  EXPECT_TRUE(std::isnan(m.CurrentPoint.re) && std::isnan(m.CurrentPoint.im));
  EXPECT_EQ(m.PixelCount, 1);
}

TEST(Renderer, NonSquareGridAndEmptySizes) {
  Chromaplane m;
  m.SetFormula(u"z");
  std::vector<uint32_t> p = Render(m, 3, 2);
  EXPECT_EQ(p[1], Rgb(180, 255, 104));  // 0 + 3i
  EXPECT_EQ(p[5], Rgb(5, 61, 227));     // -3 - 3i
  // Nothing may be written for an empty size, so one pixel is buffer enough. The pair -1, -1
  // matters because its product is 1, which looks like a valid count. PixelCount has to drop to 0
  // from the 6 of the render before.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, -1}}) {
    uint32_t sentinel = 0x12345678u;
    m.RenderPixels(&sentinel, w, h);
    EXPECT_EQ(sentinel, 0x12345678u);
    EXPECT_EQ(m.PixelCount, 0);
  }
}

}  // namespace
