// The Riemann sphere: the projection both ways, the equirectangular map's texels, the turns of
// the view, and the pictures of the sphere against the scalar evaluator.

#include "model/riemannsphere.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/pixelcolor.h"
#include "model/renderengine.h"
#include "model/spheremap.h"
#include "tests/core/testing.h"

namespace {

constexpr double HalfTurn = Pi.re;  // π radians

::testing::AssertionResult NearVector(SphereVector a, SphereVector b, double tolerance = 1e-15) {
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
      std::fabs(a.z - b.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << a.x << ", " << a.y << ", " << a.z
                                       << "), want (" << b.x << ", " << b.y << ", " << b.z << ")";
}

double Dot(SphereVector a, SphereVector b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The largest departure of the three axes from an orthonormal, right-handed frame.
double Skew(const SphereOrientation& o) {
  const SphereVector cross{o.Right.y * o.Up.z - o.Right.z * o.Up.y,
                           o.Right.z * o.Up.x - o.Right.x * o.Up.z,
                           o.Right.x * o.Up.y - o.Right.y * o.Up.x};
  return std::fmax(
      std::fmax(std::fabs(Dot(o.Right, o.Right) - 1), std::fabs(Dot(o.Up, o.Up) - 1)),
      std::fmax(std::fmax(std::fabs(Dot(o.Right, o.Up)), std::fabs(Dot(o.Back, o.Back) - 1)),
                std::fabs(Dot(cross, o.Back) - 1)));
}

TEST(RiemannSphere, KnownPointsBothWays) {
  const struct {
    Complex z;
    SphereVector p;
  } cases[] = {
      {{0, 0}, {0, 0, -1}},
      {{1, 0}, {1, 0, 0}},
      {{0, 1}, {0, 1, 0}},
      {{-1, 0}, {-1, 0, 0}},
      {{0, -1}, {0, -1, 0}},
      {{3, 4}, {0.23076923076923078, 0.3076923076923077, 0.9230769230769231}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(NearVector(SpherePoint(c.z), c.p)) << c.z;
    EXPECT_TRUE(NearComplex(PlanePoint(c.p), c.z, 8)) << c.z;
  }
  EXPECT_TRUE(NearVector(SpherePoint(SphereInfinity), {0, 0, 1}));
  EXPECT_TRUE(NearVector(SpherePoint({Inf, -Inf}), {0, 0, 1}));
  EXPECT_TRUE(IsInfinity(PlanePoint({0, 0, 1})));
  // |z| = 1 is the equator, whatever the direction.
  for (double a = -3; a <= 3; a += 0.37)
    EXPECT_NEAR(SpherePoint({std::cos(a), std::sin(a)}).z, 0.0, 1e-16) << a;
}

TEST(RiemannSphere, RoundTripKeepsDigitsNearBothPoles) {
  for (const Complex z : std::vector<Complex>{{1e-300, -2e-300},
                                              {1e-8, 1e8},
                                              {-1e300, 1e300},
                                              {2.5, -0.75},
                                              {-1e-17, 0},
                                              {1e154, 1e154}}) {
    const SphereVector p = SpherePoint(z);
    EXPECT_NEAR(Dot(p, p), 1.0, 4e-16) << z;
    EXPECT_TRUE(NearComplex(PlanePoint(p), z, 16)) << z;
  }
}

TEST(RiemannSphere, TexelsAndTheirPointsBothWays) {
  for (const auto& [W, H] :
       {std::pair<int32_t, int32_t>{16, 8}, {SphereMapWidth, SphereMapHeight}}) {
    for (int32_t r : {0, 1, H / 2 - 1, H / 2, H - 2, H - 1}) {
      for (int32_t c : {0, 1, W / 4, W / 2, W - 1}) {
        double u = -1, v = -1;
        const Complex z = TexelPoint(c, r, W, H);
        MapPosition(z, W, H, &u, &v);
        EXPECT_NEAR(u, c + 0.5, 1e-9) << c << " " << r << " of " << W;
        EXPECT_NEAR(v, r + 0.5, 1e-9) << c << " " << r << " of " << W;
        EXPECT_NEAR(Latitude(z), TexelLatitude(r, H), 1e-12);
      }
    }
    // Rows mirror each other about the equator: |z| and 1/|z|.
    for (int32_t r = 0; r < H / 2; ++r)
      EXPECT_NEAR(TexelModulus(r, H) * TexelModulus(H - 1 - r, H), 1.0, 4e-16) << r;
  }
  // Row 0 rings ∞ (the north pole) and the last row rings 0, half a row from each pole.
  EXPECT_NEAR(TexelModulus(0, 1024), 1.0 / std::tan(HalfTurn / 4096), 1e-9);
  EXPECT_NEAR(TexelModulus(1023, 1024), std::tan(HalfTurn / 4096), 1e-19);
  double u, v;
  MapPosition({0, 0}, 2048, 1024, &u, &v);
  EXPECT_EQ(v, 1024);
  MapPosition(SphereInfinity, 2048, 1024, &u, &v);
  EXPECT_EQ(v, 0);
  // Longitude 0, the positive real axis, is the map's middle column edge; 180° wraps to 0.
  MapPosition({2, 0}, 2048, 1024, &u, &v);
  EXPECT_EQ(u, 1024);
  MapPosition({-2, 0}, 2048, 1024, &u, &v);
  EXPECT_EQ(u, 0);
  MapPosition({0, 2}, 2048, 1024, &u, &v);
  EXPECT_EQ(u, 1536);
}

TEST(RiemannSphere, ViewFromPutsThePointInFrontWithTheFlatOrientation) {
  // From below, with longitude 90°: 0 in the middle, +1 to the left, +i above, as the flat
  // picture shows them.
  const SphereOrientation south = ViewFrom(-90, 90);
  EXPECT_TRUE(NearVector(EyeFromSphere(south, SpherePoint({0, 0})), {0, 0, 1}));
  EXPECT_TRUE(NearVector(EyeFromSphere(south, SpherePoint({1, 0})), {-1, 0, 0}));
  EXPECT_TRUE(NearVector(EyeFromSphere(south, SpherePoint({0, 1})), {0, 1, 0}));
  for (const auto& [lat, lon] : std::vector<std::pair<double, double>>{
           {30, 90}, {0, 0}, {90, 90}, {-45, -170}, {12.5, 400}}) {
    const SphereOrientation o = ViewFrom(lat, lon);
    EXPECT_LT(Skew(o), 1e-15) << lat << "," << lon;
    // The point in front of the eye is the one asked for; ∞ is never below it.
    const Complex front = PlanePoint(SphereFromEye(o, {0, 0, 1}));
    if (lat < 90) {
      EXPECT_NEAR(Latitude(front), lat * HalfTurn / 180, 1e-12) << lat << "," << lon;
      EXPECT_NEAR(std::remainder(Longitude(front) - lon * HalfTurn / 180, 2 * HalfTurn), 0, 1e-12);
    }
    EXPECT_GE(EyeFromSphere(o, {0, 0, 1}).y, 0.0);
  }
  EXPECT_TRUE(NearVector(DefaultOrientation().Back, ViewFrom(30, 90).Back));
}

TEST(RiemannSphere, TurnedCarriesThePointAndStaysOrthonormal) {
  SphereOrientation o = DefaultOrientation();
  const SphereVector from = Normalized({0.3, -0.2, 0.9});
  const SphereVector to = Normalized({-0.5, 0.4, 0.7});
  const SphereVector point = SphereFromEye(o, from);
  const SphereOrientation t = Turned(o, from, to);
  EXPECT_TRUE(NearVector(EyeFromSphere(t, point), to, 1e-14));
  EXPECT_NEAR(AngleBetween(EyeFromSphere(o, point), EyeFromSphere(t, point)),
              AngleBetween(from, to), 1e-14);
  // Half a turn, and none.
  EXPECT_TRUE(NearVector(EyeFromSphere(Turned(o, {0, 0, 1}, {0, 0, -1}), o.Back), {0, 0, -1}));
  EXPECT_TRUE(NearVector(Turned(o, to, to).Back, o.Back, 0));
  // Many small turns, as a long drag makes, do not skew the frame.
  for (int i = 0; i < 10000; ++i)
    o = Turned(o, Normalized({0.01 * std::sin(i), 0.01, 1}), Normalized({0.01, 0.013, 1}));
  EXPECT_LT(Skew(o), 1e-14);
}

struct SphereFormula {
  const char* name;  // the case's name in the test's report
  const char* formula;
};

// clang-format off
const SphereFormula Formulas[] = {
    {"Identity",            "z"},
    {"Reciprocal",          "1/z"},
    {"CubeRootsOfOne",      "z^3-1"},
    {"LogOfSine",           "(1+i)*log(sin(z^3-1)/z)"},
    {"PolesAtPlusMinusOne", "(z^2+1)/(z^2-1)"},
    {"EssentialAtZero",     "sin(1/z)"},
    {"EssentialAtInfinity", "exp(z)"},
    {"FailingFormula",      "z^"},
};
// clang-format on

class SphereMapTest : public ::testing::TestWithParam<SphereFormula> {
 protected:
  void SetUp() override {
    MaskFloatingPointExceptions();
    const char* text = GetParam().formula;
    model.SetFormula(std::u16string(text, text + std::strlen(text)));
  }
  Chromaplane model;
};

TEST_P(SphereMapTest, TexelsAreTheColouringOfTheirPointOnEveryEngine) {
  constexpr int32_t W = 256, H = 128;
  std::vector<uint32_t> reference(size_t(W) * H);
  RenderControl control;
  control.Engine = RenderEngine::Scalar;
  ASSERT_TRUE(RenderSphereMap(model, reference.data(), W, H, control));
  zCompiler probe = model.Compiler;
  for (int32_t r = 0; r < H; r += 7)
    for (int32_t c = 0; c < W; c += 5)
      ASSERT_EQ(reference[size_t(r) * W + c], PixelColor(probe.Evaluate(TexelPoint(c, r, W, H))))
          << c << ", " << r;
  for (RenderEngine engine : {RenderEngine::Avx2, RenderEngine::Avx512, RenderEngine::Auto}) {
    if (!EngineSupported(engine)) continue;
    for (int32_t threads : {1, 2}) {
      std::vector<uint32_t> pixels(reference.size(), 0x12345678u);
      control.Engine = engine;
      control.Threads = threads;
      ASSERT_TRUE(RenderSphereMap(model, pixels.data(), W, H, control));
      EXPECT_TRUE(pixels == reference) << EngineName(engine) << " on " << threads;
    }
  }
}

TEST_P(SphereMapTest, ViewPixelsAreTheColouringOfThePointUnderThem) {
  constexpr int32_t W = 65;
  const SphereOrientation o = ViewFrom(-20, 135);
  std::vector<uint32_t> pixels(size_t(W) * W);
  ASSERT_TRUE(RenderSphereView(model, o, pixels.data(), W, RenderControl{}));
  zCompiler probe = model.Compiler;
  for (int32_t r = 0; r < W; r += 4) {
    for (int32_t c = 0; c < W; c += 3) {
      SphereVector eye;
      const uint32_t want = OrthographicDirection(c, r, W, &eye)
                                ? PixelColor(probe.Evaluate(PlanePoint(SphereFromEye(o, eye))))
                                : SphereBackground;
      ASSERT_EQ(pixels[size_t(r) * W + c], want) << c << ", " << r;
    }
  }
  // The middle pixel is the point in front; the corners are off the sphere.
  EXPECT_EQ(pixels[size_t(W / 2) * W + W / 2],
            PixelColor(probe.Evaluate(PlanePoint(SphereFromEye(o, {0, 0, 1})))));
  EXPECT_EQ(pixels[0], SphereBackground);
  EXPECT_EQ(pixels.back(), SphereBackground);
}

INSTANTIATE_TEST_SUITE_P(Formulas, SphereMapTest, ::testing::ValuesIn(Formulas),
                         [](const ::testing::TestParamInfo<SphereFormula>& info) {
                           return std::string(info.param.name);
                         });

// The hue of a packed pixel in turns, from its red, green and blue.
double Hue(uint32_t pixel) {
  const double r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
  return std::atan2(std::sqrt(3.0) * (g - b), 2 * r - g - b) / (2 * HalfTurn);
}

// How often the hue turns round along a ring about the middle of a width × width picture,
// counter-clockwise on the screen.
double Winding(const std::vector<uint32_t>& pixels, int32_t width, double radius) {
  double total = 0, last = 0;
  for (int k = 0; k <= 64; ++k) {
    const double a = 2 * HalfTurn * k / 64;
    const int c = int(std::lround(width / 2 + radius * std::cos(a)));
    const int r = int(std::lround(width / 2 - radius * std::sin(a)));
    const double hue = Hue(pixels[size_t(r) * width + c]);
    if (k > 0) total += std::remainder(hue - last, 1.0);
    last = hue;
  }
  return total;
}

TEST(SphereView, PhaseOfZWindsOppositeWaysAboutTheTwoPoles) {
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SetFormula(u"z");
  constexpr int32_t W = 129;
  std::vector<uint32_t> south(size_t(W) * W), north(size_t(W) * W), flat(size_t(W) * W);
  ASSERT_TRUE(RenderSphereView(model, ViewFrom(-90, 90), south.data(), W, RenderControl{}));
  ASSERT_TRUE(RenderSphereView(model, ViewFrom(90, 90), north.data(), W, RenderControl{}));
  ASSERT_TRUE(model.RenderPixels(flat.data(), W, W, RenderControl{}));
  const double aroundZero = Winding(south, W, 20), aroundInfinity = Winding(north, W, 20);
  EXPECT_NEAR(aroundZero, -1.0, 1e-9);
  EXPECT_NEAR(aroundInfinity, 1.0, 1e-9);
  // Around 0 the sphere shows the phase wheel as the flat picture does.
  EXPECT_NEAR(Winding(flat, W, 20), aroundZero, 1e-9);
}

TEST(SphereView, CancelledRenderSaysSo) {
  Chromaplane model;
  std::atomic<bool> cancel{true};
  RenderControl control;
  control.Cancel = &cancel;
  RenderOutcome outcome = RenderOutcome::Complete;
  control.Outcome = &outcome;
  std::vector<uint32_t> pixels(size_t(256) * 128);
  EXPECT_FALSE(RenderSphereMap(model, pixels.data(), 256, 128, control));
  EXPECT_EQ(outcome, RenderOutcome::Cancelled);
}

}  // namespace
