// The precision ladder: pictures drawn in double where double tells the pixels apart, in
// double-double below, the same on every engine and thread count, and right at depth.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formula/ddevaluator.h"
#include "model/chromaplane.h"
#include "model/planeregion.h"
#include "model/renderengine.h"
#include "model/rowcolourer.h"
#include "tests/core/testing.h"

namespace {

constexpr const char* SqrtTwo = "1.4142135623730950488016887242096980786";

PlaneRegion Read(const std::string& centre, const std::string& extent, int32_t width) {
  PlaneRegion region;
  std::string message;
  EXPECT_TRUE(ReadRegionText(centre, extent, width, &region, &message)) << message;
  return region;
}

std::vector<uint32_t> Render(const std::u16string& formula, const PlaneRegion& region, int32_t W,
                             Precision precision, RenderEngine engine = RenderEngine::Scalar,
                             int32_t threads = 1) {
  Chromaplane model;
  model.SetFormula(formula);
  model.SetRegion(region);
  model.SetPrecision(precision);
  RenderControl control;
  control.Engine = engine;
  control.Threads = threads;
  std::vector<uint32_t> pixels(size_t(W) * size_t(W));
  EXPECT_TRUE(model.RenderPixels(pixels.data(), W, W, control));
  return pixels;
}

// The largest difference of one colour channel between two pixels.
int ChannelDistance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8)
    most = std::max(most, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
  return most;
}

TEST(PrecisionLadder, ChoosesDoubleDoubleBelow64UlpsPerPixel) {
  // Near 1 an ulp is 2.2e-16: 64 of them are 1.42e-14, a step of 512 pixels over 3.63e-12.
  EXPECT_FALSE(DrawnInDoubleDouble({{1, 0.5}, 3.7e-12}, 512, Precision::Auto));
  EXPECT_TRUE(DrawnInDoubleDouble({{1, 0.5}, 3.6e-12}, 512, Precision::Auto));
  EXPECT_TRUE(DrawnInDoubleDouble({{1, 0.5}, 3.7e-12}, 1024, Precision::Auto));
  EXPECT_FALSE(DrawnInDoubleDouble({{0, 0}, 1e-300}, 512, Precision::Auto));
  EXPECT_FALSE(DrawnInDoubleDouble({{0, 0}, 3}, 512, Precision::Auto));
  EXPECT_FALSE(DrawnInDoubleDouble({{0, 0}, 3}, 1, Precision::Auto));
  EXPECT_TRUE(DrawnInDoubleDouble({{0, 0}, 3}, 512, Precision::DoubleDouble));
  EXPECT_FALSE(DrawnInDoubleDouble({{1, 0.5}, 1e-13}, 512, Precision::Double));
  Precision p = Precision::Double;
  EXPECT_TRUE(ParsePrecision("double-double", &p));
  EXPECT_EQ(p, Precision::DoubleDouble);
  EXPECT_FALSE(ParsePrecision("Double", &p));
  EXPECT_EQ(PrecisionName(Precision::Auto), std::string("auto"));
}

// Just above the switch auto draws double's picture, byte for byte; just below, double-double
// draws the same picture within one colour step: the points of the two grids differ by at most
// an ulp of the coordinate, 1/64 of a pixel, so f moves by about 1e-14 of itself and a colour
// channel can only step over a rounding boundary of its 8 bits.
TEST(PrecisionLadder, TheSwitchIsSeamless) {
  for (const char16_t* formula : {u"(1+i)*log(sin(z^3-1)/z)", u"sin(z)-1", u"z^2-2"}) {
    const PlaneRegion above{{1, 0.5}, 3.7e-12}, below{{1, 0.5}, 3.6e-12};
    EXPECT_EQ(Render(formula, above, 128, Precision::Auto),
              Render(formula, above, 128, Precision::Double));
    const std::vector<uint32_t> dd = Render(formula, below, 512, Precision::Auto);
    const std::vector<uint32_t> plain = Render(formula, below, 512, Precision::Double);
    size_t same = 0;
    for (size_t i = 0; i < dd.size(); ++i) {
      EXPECT_LE(ChannelDistance(dd[i], plain[i]), 1) << i;
      same += dd[i] == plain[i];
    }
    EXPECT_GE(same, dd.size() * 99 / 100);
  }
}

// At a half-width of 1e-25 around the zero √2 of z^2 - 2, double gives every pixel one of a few
// points; double-double gives each pixel its own value, within 1e-31 of mpmath's (the
// cancellation of z^2 against 2 leaves about 7 of the 32 digits of f at the pixels nearest the
// zero), and the picture of those values, channel for channel within one step.
TEST(DeepZoom, PixelsAreDistinctAndMatchMpmath) {
  constexpr int32_t W = 16;
  const PlaneRegion region = Read(std::string(SqrtTwo) + ",0", "1e-25", W);
  EXPECT_TRUE(DrawnInDoubleDouble(region, W, Precision::Auto));
  std::ifstream in(CHROMAPLANE_FIXTURES "/deep_sqrt2.txt");
  ASSERT_TRUE(in) << "fixture missing";
  std::vector<double> re(W * W), im(W * W);
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int c = 0, r = 0;
    double fr = 0, fi = 0;
    fields >> c >> r >> fr >> fi;
    re[size_t(r * W + c)] = fr;
    im[size_t(r * W + c)] = fi;
    ++rows;
  }
  ASSERT_EQ(rows, W * W);

  Chromaplane model;
  model.SetFormula(u"z^2-2");
  for (int32_t r = 0; r < W; ++r)
    for (int32_t c = 0; c < W; ++c) {
      DdComplex z;
      GridPointDd(region, c, r, W, &z.re, &z.im);
      const Complex f = DdToComplex(EvaluateDd(model.Compiler, z));
      EXPECT_NEAR(f.re, re[size_t(r * W + c)], 1e-31) << c << "," << r;
      EXPECT_NEAR(f.im, im[size_t(r * W + c)], 1e-31) << c << "," << r;
    }

  const std::vector<uint32_t> deep = Render(u"z^2-2", region, W, Precision::Auto);
  std::vector<uint32_t> expected(W * W);
  RowColourer colourer(model.RenderColours(), nullptr, W);
  for (int32_t r = 0; r < W; ++r)
    colourer.Write(&re[size_t(r * W)], &im[size_t(r * W)], W, &expected[size_t(r * W)]);
  for (size_t i = 0; i < deep.size(); ++i) EXPECT_LE(ChannelDistance(deep[i], expected[i]), 1) << i;
  for (int32_t r = 0; r + 1 < W; ++r)
    for (int32_t c = 0; c + 1 < W; ++c) {
      EXPECT_NE(deep[size_t(r * W + c)], deep[size_t(r * W + c + 1)]) << c << "," << r;
      EXPECT_NE(deep[size_t(r * W + c)], deep[size_t((r + 1) * W + c)]) << c << "," << r;
    }
  const std::vector<uint32_t> flat = Render(u"z^2-2", region, W, Precision::Double);
  EXPECT_LE(std::set<uint32_t>(flat.begin(), flat.end()).size(), 4u);
  // Mirror images across the real axis may share a colour; nothing else does.
  EXPECT_GE(std::set<uint32_t>(deep.begin(), deep.end()).size(), size_t(W * W / 2));
}

// Every engine and thread count draws the same deep picture, at widths that leave short blocks.
TEST(DeepZoom, EveryEngineAndThreadCountDrawsTheSamePixels) {
  for (const int32_t W : {13, 37, 70}) {
    const PlaneRegion region = Read("3.14159265358979323846264338327950288,1e-26", "3e-25", W);
    for (const char16_t* formula : {u"sin(z)", u"(1+i)*log(sin(z^3-1)/z)", u"z^2-2"}) {
      const std::vector<uint32_t> scalar =
          Render(formula, region, W, Precision::Auto, RenderEngine::Scalar, 1);
      EXPECT_EQ(Render(formula, region, W, Precision::Auto, RenderEngine::Scalar, 3), scalar);
      for (RenderEngine engine : {RenderEngine::Avx2, RenderEngine::Avx512}) {
        if (!EngineSupported(engine)) continue;
        EXPECT_EQ(Render(formula, region, W, Precision::Auto, engine, 1), scalar) << W;
        EXPECT_EQ(Render(formula, region, W, Precision::Auto, engine, 2), scalar) << W;
      }
    }
  }
}

// The model's working state after a deep render is that of its last pixel, rounded to double.
TEST(DeepZoom, TheRenderKeepsTheLastPixelsPoint) {
  const PlaneRegion region = Read(std::string(SqrtTwo) + ",0", "1e-25", 8);
  Chromaplane model;
  model.SetFormula(u"z");
  model.SetRegion(region);
  std::vector<uint32_t> pixels(64);
  ASSERT_TRUE(model.RenderPixels(pixels.data(), 8, 8, RenderControl{}));
  EXPECT_EQ(model.PixelCount, 64);
  DdComplex last;
  GridPointDd(region, 7, 7, 8, &last.re, &last.im);
  EXPECT_TRUE(SameComplex(model.CurrentPoint, DdToComplex(last)));
}

}  // namespace
