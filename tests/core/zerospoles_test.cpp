/*
 * Checks the search for zeros and poles against formulas whose features are known, by kind, order
 * and position. One helper compiles a formula and searches a region, another turns the result into
 * text, used both in failure messages and to compare whole results, and a third demands exactly
 * the expected features. Rational functions also go through each supported engine and through
 * renders that search the values they draw. Essential singularities, branch cuts and crowded zeros
 * must be reported as undecided regions. The last tests cover the grid evaluation and its
 * cancellation.
 */
#include "model/zerospoles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "formula/matherror.h"
#include "model/gridrenderer.h"
#include "model/gridvalues.h"
#include "model/pointgrid.h"
#include "tests/core/testing.h"

namespace {

struct Expected {
  FeatureKind Kind;
  int32_t Order;
  Complex Position;
};

// Searches the region handed to FindZerosAndPoles, without setting it on the model. The checks
// inside are non-fatal because the function returns a value, so a formula that does not compile is
// reported and the search still runs.
ZerosAndPoles Find(const std::string& formula, Complex centre, double halfWidth, int32_t width,
                   RenderEngine engine = RenderEngine::Auto) {
  MaskFloatingPointExceptions();
  Chromaplane model;
  // Widens the formula character by character, which is correct only for ASCII text.
  model.SetFormula(std::u16string(formula.begin(), formula.end()));
  EXPECT_FALSE(model.Compiler.Error) << formula;
  PlaneRegion region;
  region.Center = centre;
  region.HalfWidth = halfWidth;
  RenderControl control;
  control.Engine = engine;
  ZerosAndPoles found;
  EXPECT_EQ(FindZerosAndPoles(model, region, width, control, &found), RenderOutcome::Complete);
  return found;
}

std::string Describe(const ZerosAndPoles& found) {
  std::ostringstream out;
  // 17 significant digits tell any two different doubles apart, so equal texts mean equal
  // positions, error estimates and bounds, listed in the same order.
  out.precision(17);
  for (const ZeroOrPole& f : found.Features)
    out << (f.Kind == FeatureKind::Zero ? "zero " : "pole ") << f.Order << " at " << f.Position
        << " ± " << f.Error << "\n";
  for (const UndecidedRegion& u : found.Undecided)
    out << "undecided " << u.Low << " to " << u.High << "\n";
  return out.str();
}

// Every expected feature is found once, with its order, within tolerance; nothing else is.
void ExpectExactly(const ZerosAndPoles& found, const std::vector<Expected>& expected,
                   double tolerance) {
  // A wrong count ends this function but not the test that called it, as a fatal failure only
  // returns from the function it occurs in.
  ASSERT_EQ(found.Features.size(), expected.size()) << Describe(found);
  EXPECT_TRUE(found.Undecided.empty()) << Describe(found);
  for (const Expected& e : expected) {
    // Counted instead of stopping at the first match, so that one feature reported twice within
    // the tolerance is caught.
    int matches = 0;
    for (const ZeroOrPole& f : found.Features) {
      if (std::hypot(f.Position.re - e.Position.re, f.Position.im - e.Position.im) > tolerance)
        continue;
      ++matches;
      EXPECT_EQ(f.Kind, e.Kind) << e.Position;
      EXPECT_EQ(f.Order, e.Order) << e.Position;
      // The estimate is an estimate, not a bound, but it must not claim far too much.
      EXPECT_LT(f.Error, tolerance) << e.Position;
    }
    EXPECT_EQ(matches, 1) << "at " << e.Position << "\n" << Describe(found);
  }
}

// One formula, the square to search and all the features inside it. Name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct RationalCase {
  const char* Name;
  const char* Formula;
  Complex Centre;
  double HalfWidth;
  int32_t Width;
  std::vector<Expected> Features;
};

constexpr FeatureKind Z = FeatureKind::Zero;
constexpr FeatureKind P = FeatureKind::Pole;

// The pixel of the default square at 512 is 6/511 wide; z = 0 is a pixel's corner there and a
// pixel's centre at 511.
const RationalCase RationalCases[] = {
    {"OrdersOneToThree",
     "(z-1)*(z-i)^2*(z+1)^3/(z+i)",
     {0, 0},
     3,
     512,
     {{Z, 1, {1, 0}}, {Z, 2, {0, 1}}, {Z, 3, {-1, 0}}, {P, 1, {0, -1}}}},
    {"OrdersToTen",
     "(z-0.3-0.2*i)^10*(z+2.1)^4/((z+1.7+0.9*i)^7*(z-2.2*i)^5)",
     {0, 0},
     3,
     512,
     {{Z, 10, {0.3, 0.2}}, {Z, 4, {-2.1, 0}}, {P, 7, {-1.7, -0.9}}, {P, 5, {0, 2.2}}}},
    {"HigherOrdersOfPoles",
     "(z-1.23456789)^6*(z+0.5)^8/(z-0.7*i)^9/(z+1.1-1.3*i)^10",
     {0, 0},
     3,
     512,
     {{Z, 6, {1.23456789, 0}}, {Z, 8, {-0.5, 0}}, {P, 9, {0, 0.7}}, {P, 10, {-1.1, 1.3}}}},
    {"NearTheEdges",
     "(z-2.995-0.5*i)*(z+2.993+2.991*i)^2/(z-0.4+2.996*i)",
     {0, 0},
     3,
     512,
     {{Z, 1, {2.995, 0.5}}, {Z, 2, {-2.993, -2.991}}, {P, 1, {0.4, -2.996}}}},
    // 6/511 is 0.01174: these are 3.07 pixels apart.
    {"ThreePixelsApart",
     "(z-0.5-0.5*i)*(z-0.5-0.536*i)^2/(z-0.536-0.5*i)",
     {0, 0},
     3,
     512,
     {{Z, 1, {0.5, 0.5}}, {Z, 2, {0.5, 0.536}}, {P, 1, {0.536, 0.5}}}},
    {"OnAPixelCorner", "z^3/(z-1)", {0, 0}, 3, 512, {{Z, 3, {0, 0}}, {P, 1, {1, 0}}}},
    {"OnAPixelCentre",
     "z^2*(z-0.25)/(z+0.5)^2",
     {0, 0},
     1,
     511,
     {{Z, 2, {0, 0}}, {Z, 1, {0.25, 0}}, {P, 2, {-0.5, 0}}}},
    {"SmallRegionAwayFromZero",
     "(z-1.000001-0.000002*i)/(z-1.000003)",
     {1.000002, 0.000001},
     0.00001,
     256,
     {{Z, 1, {1.000001, 0.000002}}, {P, 1, {1.000003, 0}}}},
    // i is a node of this grid where rounding leaves z^2+1 not quite 0: the node is moved too.
    {"OnANodeRoundedAway", "(z^2+1)/z", {0.1, 1.1}, 0.5, 101, {{Z, 1, {0, 1}}}},
    {"NothingButAConstant", "z*0+2+i", {0, 0}, 3, 256, {}},
};

// Carries nothing but the parameter; each test below builds its own model.
class RationalFunctions : public ::testing::TestWithParam<RationalCase> {};

TEST_P(RationalFunctions, FindsEveryZeroAndPoleWithItsOrder) {
  const RationalCase& c = GetParam();
  // A double has no finer steps than its last bit: four of them at the region's centre.
  const double ulps =
      4.0 * std::ldexp(std::max(std::fabs(c.Centre.re), std::fabs(c.Centre.im)), -52);
  // The tolerance is 1e-12 of the region's width, but at least four last-bit steps at its centre.
  // The default square gets 6e-12. For the region of half-width 0.00001 near 1 the first term is
  // 2e-17, finer than doubles there can express, so the second, about 8.9e-16, applies.
  ExpectExactly(Find(c.Formula, c.Centre, c.HalfWidth, c.Width), c.Features,
                std::max(1e-12 * 2.0 * c.HalfWidth, ulps));
}

// The scalar loop and the kernels give the grid the same values, so the same answer.
TEST_P(RationalFunctions, EveryEngineFindsTheSame) {
  const RationalCase& c = GetParam();
  // The result with the engine left on Auto. The later comparison of texts covers the error
  // estimates and the order of the list, not only the positions.
  const std::string want = Describe(Find(c.Formula, c.Centre, c.HalfWidth, c.Width));
  for (RenderEngine engine : {RenderEngine::Scalar, RenderEngine::Avx2, RenderEngine::Avx512}) {
    if (!EngineSupported(engine)) continue;
    EXPECT_EQ(Describe(Find(c.Formula, c.Centre, c.HalfWidth, c.Width, engine)), want)
        << EngineName(engine);
  }
}

// A model of formula over the square of half-width half about centre.
Chromaplane ModelOf(const char* formula, Complex centre, double half) {
  // Sets the region on the model itself, unlike Find, because rendering takes it from there.
  Chromaplane model;
  model.SetFormula(std::u16string(formula, formula + std::strlen(formula)));
  PlaneRegion region;
  region.Center = centre;
  region.HalfWidth = half;
  model.SetRegion(region);
  return model;
}

// Fed by a render, the search finds the same, and the render draws the same pixels.
TEST_P(RationalFunctions, TheRendersOwnValuesFindTheSame) {
  const RationalCase& c = GetParam();
  const std::string want = Describe(Find(c.Formula, c.Centre, c.HalfWidth, c.Width));
  Chromaplane model = ModelOf(c.Formula, c.Centre, c.HalfWidth);
  const PlaneRegion region = model.Region();
  std::vector<uint32_t> plain(size_t(c.Width) * c.Width), searched(plain.size());
  for (int32_t threads : {1, 2}) {
    RenderControl control;
    control.Threads = threads;
    ASSERT_TRUE(model.RenderPixels(plain.data(), c.Width, c.Width, control));
    // Made before the render and kept until after it, since it owns the grid that the render
    // fills. The order is fixed: construct, render into Grid(), then Finish.
    ZeroPoleSearch search(model, region, c.Width);
    ASSERT_EQ(RenderGridInPlace(model, search.Grid(), searched.data(), control),
              RenderOutcome::Complete);
    // Gathering values for the search must not change a single pixel of the picture.
    EXPECT_EQ(searched, plain);
    ZerosAndPoles found;
    ASSERT_EQ(search.Finish(&found), RenderOutcome::Complete);
    EXPECT_EQ(Describe(found), want) << threads;
    // The same in one call, into a new buffer.
    std::unique_ptr<uint32_t[]> pixels;
    std::string error;
    // Starts as Failed, so that Complete can only have been written by the call. The picture's
    // result and the search's outcome are reported separately.
    RenderOutcome outcome = RenderOutcome::Failed;
    ASSERT_EQ(
        RenderSquareFindingRoots(model, c.Width, control, {}, &pixels, &error, &found, &outcome),
        PictureResult::Done);
    EXPECT_EQ(outcome, RenderOutcome::Complete);
    // The new buffer carries no length, so the range compared is that of the plain picture, which
    // has Width * Width pixels.
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), pixels.get())) << threads;
    EXPECT_EQ(Describe(found), want) << threads;
  }
}

// Where the picture's values are not the search's (formed in double-double, or no cell in
// fewer than 3 pixels), the search runs apart: still RenderSquare's pixels and the features
// that FindZerosAndPoles lists.
TEST(RenderSquareFindingRoots, PicturesTheSearchCannotReadAreSearchedApart) {
  MaskFloatingPointExceptions();
  const struct {
    const char* Name;
    const char* Formula;
    Complex Centre;
    // At half-width 1e-14 and width 64 the pixels are 2e-14 / 63, about 3.2e-16, apart, while
    // doubles near 1.414 are 2.2e-16 apart: too coarse to place the pixels evenly.
    double HalfWidth;
    int32_t Width;
    Precision Arithmetic;
  } cases[] = {
      {"deep",
       "(z-1.4142135623730951)*(z-1.4142135623730951-4e-15)",
       {1.4142135623730951, 0},
       1e-14,
       64,
       Precision::Auto},
      {"double-double asked for", "(z-0.5)^2/(z+0.5)", {0, 0}, 1, 64, Precision::DoubleDouble},
      {"deep in double", "z^2-2", {1.4142135623730951, 0}, 1e-14, 64, Precision::Double},
      {"two pixels", "(z-0.5)/(z+0.5)", {0, 0}, 1, 2, Precision::Auto},
  };
  for (const auto& c : cases) {
    Chromaplane model = ModelOf(c.Formula, c.Centre, c.HalfWidth);
    const PlaneRegion region = model.Region();
    model.SetPrecision(c.Arithmetic);
    RenderControl control;
    std::unique_ptr<uint32_t[]> plain, pixels;
    std::string error;
    ASSERT_EQ(RenderSquare(model, c.Width, control, {}, &plain, &error), PictureResult::Done);
    ZerosAndPoles want, found;
    // The reference search. The two-pixel case is searched at width 3, the smallest that has a
    // cell, and the combined call must arrive at the same features.
    ASSERT_EQ(FindZerosAndPoles(model, region, std::max(c.Width, 3), control, &want),
              RenderOutcome::Complete);
    RenderOutcome outcome = RenderOutcome::Failed;
    ASSERT_EQ(
        RenderSquareFindingRoots(model, c.Width, control, {}, &pixels, &error, &found, &outcome),
        PictureResult::Done)
        << c.Name;
    EXPECT_EQ(outcome, RenderOutcome::Complete) << c.Name;
    const size_t n = size_t(c.Width) * size_t(c.Width);
    EXPECT_TRUE(std::equal(plain.get(), plain.get() + n, pixels.get())) << c.Name;
    EXPECT_EQ(Describe(found), Describe(want)) << c.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(, RationalFunctions, ::testing::ValuesIn(RationalCases),
                         [](const ::testing::TestParamInfo<RationalCase>& info) {
                           return std::string(info.param.Name);
                         });

// The reference positions of fixtures/zerospoles.txt (mpmath) named name.
std::vector<Complex> Reference(const std::string& name) {
  std::ifstream in(std::string(CHROMAPLANE_FIXTURES) + "/zerospoles.txt");
  EXPECT_TRUE(in) << "zerospoles.txt";
  std::vector<Complex> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first, re, im;
    words >> first >> re >> im;
    if (first == name)
      rows.push_back({std::strtod(re.c_str(), nullptr), std::strtod(im.c_str(), nullptr)});
  }
  return rows;
}

// Makes each position an expected feature of order 1, as sine, zeta and gamma have in the regions
// searched below.
std::vector<Expected> Simple(FeatureKind kind, const std::vector<Complex>& positions) {
  std::vector<Expected> rows;
  for (const Complex& z : positions) rows.push_back({kind, 1, z});
  return rows;
}

// The square from -10 to 10 holds seven zeros, kπ for k from -3 to 3, as 3π is 9.42 and 4π is
// 12.57. The tolerance is again 1e-12 of the width.
TEST(Transcendental, ZerosOfSine) {
  ExpectExactly(Find("sin(z)", {0, 0}, 10, 512), Simple(Z, Reference("sin")), 1e-12 * 20);
}

// The imaginary part runs from 14 to 38, so the first zero, at 14.1347, lies just inside, and the
// trivial zeros on the real axis stay outside.
TEST(Transcendental, ZerosOfZetaOnTheCriticalLine) {
  ExpectExactly(Find("zeta(z)", {0.5, 26}, 12, 512), Simple(Z, Reference("zeta")), 1e-12 * 24);
}

// The real part runs from -5.5 to 0.5, which takes in the six poles 0, -1, ..., -5. Gamma has no
// zeros, so nothing else may be listed.
TEST(Transcendental, PolesOfGamma) {
  ExpectExactly(Find("gamma(z)", {-2.5, 0}, 3, 512), Simple(P, Reference("gamma")), 1e-12 * 6);
}

// The rectangle is closed: a point on its border counts as inside.
bool Inside(const UndecidedRegion& u, Complex z) {
  return z.re >= u.Low.re && z.re <= u.High.re && z.im >= u.Low.im && z.im <= u.High.im;
}

// At 0 the zeros 1/(kπ) crowd together without end: that is undecided, and whatever is found
// away from it is one of them, simple.
TEST(Undecidable, EssentialSingularityOfSineOfOneOverZ) {
  const ZerosAndPoles found = Find("sin(1/z)", {0, 0}, 1, 512);
  ASSERT_FALSE(found.Undecided.empty());
  bool zeroInside = false;
  for (const UndecidedRegion& u : found.Undecided) zeroInside |= Inside(u, {0, 0});
  EXPECT_TRUE(zeroInside) << Describe(found);
  EXPECT_FALSE(found.Features.empty());
  for (const ZeroOrPole& f : found.Features) {
    EXPECT_EQ(f.Kind, Z);
    EXPECT_EQ(f.Order, 1);
    // Recovers which zero was found: a position near 0.3183 gives k near 1, one near 0.1592 gives
    // 2. Rounding k and forming 1/(kπ) again yields the exact place to compare with.
    const double k = 1.0 / (M_PI * f.Position.re);
    EXPECT_NEAR(f.Position.im, 0.0, 1e-12) << Describe(found);
    EXPECT_NEAR(f.Position.re, 1.0 / (M_PI * std::round(k)), 1e-12) << Describe(found);
  }
}

// The cut of log along the negative axis is undecided, never a zero; log z's one zero, 1, is.
TEST(Undecidable, BranchCutOfLog) {
  const ZerosAndPoles found = Find("log(z)", {0, 0}, 3, 512);
  // Fatal, since the lines below index the first feature.
  ASSERT_EQ(found.Features.size(), 1u) << Describe(found);
  EXPECT_EQ(found.Features[0].Kind, Z);
  EXPECT_EQ(found.Features[0].Order, 1);
  EXPECT_NEAR(found.Features[0].Position.re, 1.0, 1e-11);
  EXPECT_NEAR(found.Features[0].Position.im, 0.0, 1e-11);
  ASSERT_FALSE(found.Undecided.empty());
  bool cutSeen = false;
  for (const UndecidedRegion& u : found.Undecided) {
    // No undecided region may lie wholly to the right of 0, where log is smooth.
    EXPECT_LE(u.Low.re, 0.0) << Describe(found);
    // The first test asks only whether the region spans -1 in its real part, as its own lower
    // bound is used for the imaginary one; the other two ask that it straddle the real axis.
    // Together they mean that it covers -1, a point on the cut.
    cutSeen |= Inside(u, {-1, u.Low.im}) && u.Low.im <= 0.0 && u.High.im >= 0.0;
  }
  EXPECT_TRUE(cutSeen) << Describe(found);
}

// Two simple zeros a pixel apart are not one double zero.
TEST(Undecidable, FeaturesCloserThanThePixels) {
  // The zeros are 0.01 apart and the pixels 6/511, about 0.0117, so both can fall into one cell.
  const ZerosAndPoles found = Find("(z-0.5)*(z-0.51)", {0, 0}, 3, 512);
  EXPECT_TRUE(found.Features.empty()) << Describe(found);
  ASSERT_EQ(found.Undecided.size(), 1u) << Describe(found);
  EXPECT_TRUE(Inside(found.Undecided[0], {0.505, 0.0}));
}

TEST(GridValues, AreTheScalarValuesOnEveryEngine) {
  Chromaplane model;
  model.SetFormula(u"gamma(z)*sin(z)/(z^3-2)");
  PlaneRegion region;
  // A grid separate from the one given to EvaluateGrid, so the expected points do not depend on
  // anything the evaluation does to its own grid.
  PlaneGrid points(region, 37, 29);
  for (RenderEngine engine : {RenderEngine::Scalar, RenderEngine::Avx2, RenderEngine::Avx512}) {
    if (!EngineSupported(engine)) continue;
    for (int32_t threads : {1, 2}) {
      RenderControl control;
      control.Engine = engine;
      control.Threads = threads;
      std::vector<Complex> values;
      PlaneGrid grid(region, 37, 29);
      ASSERT_EQ(EvaluateGrid(model, grid, &values, control), RenderOutcome::Complete);
      ASSERT_EQ(values.size(), 37u * 29u);
      // Values lie row by row, column c of row r at r * 37 + c, while Point takes the column
      // first. The sides differ, so swapping the two would show.
      for (int32_t r = 0; r < 29; ++r)
        for (int32_t c = 0; c < 37; ++c)
          ASSERT_TRUE(
              SameComplex(values[size_t(r) * 37 + c], model.CompiledFormula(points.Point(c, r))))
              << EngineName(engine) << " " << c << "," << r;
    }
  }
}

TEST(GridValues, StopWhenCancelled) {
  Chromaplane model;
  // Set before either call, so the outcome does not depend on timing. The control holds only a
  // pointer to the flag, which must therefore outlive both calls.
  std::atomic<bool> cancel{true};
  RenderControl control;
  control.Cancel = &cancel;
  std::vector<Complex> values;
  PlaneGrid grid(PlaneRegion{}, 64, 64);
  EXPECT_EQ(EvaluateGrid(model, grid, &values, control), RenderOutcome::Cancelled);
  ZerosAndPoles found;
  EXPECT_EQ(FindZerosAndPoles(model, PlaneRegion{}, 64, control, &found), RenderOutcome::Cancelled);
}

}  // namespace
