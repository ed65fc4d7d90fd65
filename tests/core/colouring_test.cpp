#include "model/colouring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/pixelcolor.h"
#include "model/renderengine.h"
#include "model/vectorkernel.h"
#include "tests/core/testing.h"

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr Colouring AllColourings[] = {Colouring::Classic, Colouring::PhasePortrait,
                                       Colouring::Perceptual, Colouring::ColourBlind,
                                       Colouring::Grid};

ColourOptions Options(Colouring kind, int32_t lines = DefaultPhaseLines) {
  ColourOptions o;
  o.Kind = kind;
  o.PhaseLines = lines;
  return o;
}

double Channel(uint32_t pixel, int k) {
  return double((pixel >> (8 * k)) & 0xFF) / 255.0;
}
double Brightest(uint32_t pixel) {
  return std::max({Channel(pixel, 0), Channel(pixel, 1), Channel(pixel, 2)});
}

uint64_t Checksum(const std::vector<uint32_t>& pixels) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : pixels) {
    for (int b = 0; b < 4; ++b) {
      h ^= (p >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

std::vector<uint32_t> RenderWith(Chromaplane& model, int32_t w, RenderEngine engine,
                                 int32_t threads = 1) {
  std::vector<uint32_t> pixels(size_t(w) * size_t(w), 0u);
  RenderControl control;
  control.Engine = engine;
  control.Threads = threads;
  EXPECT_TRUE(model.RenderPixels(pixels.data(), w, w, control));
  return pixels;
}

// FNV-1a of the classic picture of every preset at 203 × 203, taken before the other
// colourings existed: the default picture must not move by one bit.
constexpr uint64_t ClassicPresetSums[] = {
    0xa1538bc0f139c591ull, 0xd9a5007370a9ba47ull, 0xe67e186ed78c19d8ull, 0x8cb6ddb30e633084ull,
    0xac15cd3040c0e747ull, 0xda6f22cb7c0ae4a2ull, 0x929b1e88d5881724ull, 0xdf5af387904455a9ull,
    0xcc6a20ddf78e8aecull, 0x9a24772541236d1aull, 0xb0e235f0eaa40f98ull, 0x7d1d7f11022ca615ull,
    0xf94ace5a263b3646ull, 0x45af3516c2c487a7ull, 0x4331ee576499fce6ull, 0xc153583123f09e2eull,
    0x9fe47e907c37295eull};

TEST(ClassicColouring, EveryPresetIsUnchangedOnEveryEngine) {
  MaskFloatingPointExceptions();
  Chromaplane model;
  ASSERT_EQ(model.PresetCount, int32_t(std::size(ClassicPresetSums)));
  EXPECT_EQ(model.Colours().Kind, Colouring::Classic);
  for (RenderEngine engine : {RenderEngine::Scalar, RenderEngine::Avx2, RenderEngine::Avx512}) {
    if (!EngineSupported(engine)) continue;
    for (int32_t k = 0; k < model.PresetCount; ++k) {
      model.SelectPreset(k);
      EXPECT_EQ(Checksum(RenderWith(model, 203, engine)), ClassicPresetSums[k])
          << "preset " << k << " on " << EngineName(engine);
    }
  }
}

// Every colouring, every kernel, awkward widths (a short last block, one pixel, pixel centres
// on the axes and on 0) and formulas with poles, zeros, overflow and NaN.
TEST(Colourings, EveryEngineGivesTheScalarPixels) {
  MaskFloatingPointExceptions();
  const char16_t* formulas[] = {u"z",
                                u"(z^2-1)*(z-2-i)^2/(z^2+2+2i)",
                                u"exp(1/z)",
                                u"z*1e200",
                                u"1/(z*1e-200)",
                                u"log(z)*sqrt(z)",
                                u"tan(z*9)"};
  for (RenderEngine engine : {RenderEngine::Avx2, RenderEngine::Avx512}) {
    if (!EngineSupported(engine)) continue;
    for (Colouring kind : AllColourings) {
      for (const char16_t* formula : formulas) {
        for (int32_t w : {1, 7, 203, 261}) {
          Chromaplane model;
          model.SetFormula(formula);
          model.SetColours(Options(kind, kind == Colouring::PhasePortrait ? 7 : 12));
          const std::vector<uint32_t> want = RenderWith(model, w, RenderEngine::Scalar);
          const std::vector<uint32_t> got = RenderWith(model, w, engine, 2);
          size_t differ = 0;
          for (size_t i = 0; i < want.size(); ++i) differ += got[i] != want[i];
          EXPECT_EQ(differ, 0u) << ColouringName(kind) << " on " << EngineName(engine) << ", " << w
                                << " wide, formula " << std::string(formula, formula + 3);
        }
      }
    }
  }
}

// The kernels' unusual lanes: the scalar rule, whatever the neighbours hold.
TEST(Colourings, KernelsColourSpecialValuesAsTheScalarMapping) {
  const double values[] = {0.0, -0.0, 1e-300, -3e-140, 1e300, -2e140, NaN,  Inf,   -Inf,
                           1.0, -1.0, 0.5,    2.5,     1e-7,  7e7,    1e16, -1e-16};
  std::vector<double> re, im;
  for (double a : values)
    for (double b : values) re.push_back(a), im.push_back(b);
  while (re.size() % VectorKernel::LaneMultiple != 0) re.push_back(1), im.push_back(1);
  for (RenderEngine engine : {RenderEngine::Avx2, RenderEngine::Avx512}) {
    const VectorKernel* kernel = KernelFor(engine);
    if (kernel == nullptr) continue;
    for (Colouring kind : AllColourings) {
      const ColourOptions o = Options(kind);
      std::vector<uint32_t> got(re.size());
      kernel->Color(o, re.data(), im.data(), nullptr, got.data(), int32_t(re.size()));
      for (size_t i = 0; i < re.size(); ++i)
        ASSERT_EQ(got[i], PixelInColouring(o, {re[i], im[i]}))
            << ColouringName(kind) << " on " << kernel->Name << " at " << Complex{re[i], im[i]};
    }
  }
}

TEST(Colourings, BlackForValuesWithoutAPhaseOrModulus) {
  for (Colouring kind : AllColourings) {
    for (Complex w : {Complex{NaN, 0}, Complex{1, Inf}, Complex{1.5e308, 1.5e308}})
      EXPECT_EQ(PixelInColouring(Options(kind), w), BlackPixel) << ColouringName(kind) << " " << w;
    EXPECT_NE(PixelInColouring(Options(kind), {0, 0}), BlackPixel) << ColouringName(kind);
  }
}

// Hexcone hue of a pixel in turns; grey has none.
double HexconeHue(uint32_t p) {
  const double r = Channel(p, 0), g = Channel(p, 1), b = Channel(p, 2);
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), d = hi - lo;
  double h = hi == r ? (g - b) / d : (hi == g ? 2.0 + (b - r) / d : 4.0 + (r - g) / d);
  h /= 6.0;
  return h < 0 ? h + 1 : h;
}

// Where on its wheel a pixel lies: its hexcone hue, or for a table wheel the nearest entry.
double WheelPosition(Colouring kind, uint32_t p) {
  if (kind == Colouring::Classic || kind == Colouring::PhasePortrait || kind == Colouring::Grid)
    return HexconeHue(p);
  double best = 1e9, at = 0;
  for (int i = 0; i < 3600; ++i) {
    const uint32_t q = WheelPixel(kind, i / 3600.0);
    double err = 0;
    for (int k = 0; k < 3; ++k) err += std::pow(Channel(p, k) - Channel(q, k), 2);
    if (err < best) best = err, at = i / 3600.0;
  }
  return at;
}

TEST(Colourings, HueRunsCounterClockwiseFromPhaseZero) {
  for (Colouring kind : AllColourings) {
    // Moduli where the shading of the table wheels is at its brightest: their pure colour.
    for (double rho : {std::exp(-0.08), std::exp(0.92), std::exp(2.92)}) {
      double last = WheelPosition(kind, PixelInColouring(Options(kind), {rho, 0.0}));
      EXPECT_LT(std::min(last, 1 - last), 0.02) << ColouringName(kind) << " at phase 0";
      for (int k = 1; k <= 48; ++k) {
        const double theta = TwoPi * (k + 0.37) / 48;
        const double at = WheelPosition(
            kind, PixelInColouring(Options(kind), {rho * std::cos(theta), rho * std::sin(theta)}));
        const double step = std::fmod(at - last + 1.0, 1.0);
        EXPECT_GT(step, 0.0) << ColouringName(kind) << " at " << theta;
        EXPECT_LT(step, 0.1) << ColouringName(kind) << " at " << theta;
        EXPECT_NEAR(std::min(std::fabs(at - theta / TwoPi), 1 - std::fabs(at - theta / TwoPi)), 0,
                    kind == Colouring::Classic || kind == Colouring::PhasePortrait ||
                            kind == Colouring::Grid
                        ? 0.01
                        : 0.03)
            << ColouringName(kind) << " at " << theta;
        last = at;
      }
    }
  }
}

// Contours of n lines: dark (0.6 of the cell's brightest) at every phase 2πk/n and at every
// modulus e^(2πj/n); bright between them.
TEST(PhasePortrait, ContoursLieAtTheStatedPhasesAndModuli) {
  for (int32_t n : {12, 8, 5}) {
    const ColourOptions o = Options(Colouring::PhasePortrait, n);
    const double cell = TwoPi / n;
    // Just before a cell's end the sawtooth is at its brightest.
    const double bright = 1.0 - 0.08;
    for (int j = -2; j <= 2; ++j) {
      for (int k = 0; k < n; ++k) {
        auto at = [&](double phaseCells, double modulusCells) {
          const double rho = std::exp(modulusCells * cell), theta = phaseCells * cell;
          return Brightest(PixelInColouring(o, {rho * std::cos(theta), rho * std::sin(theta)}));
        };
        EXPECT_NEAR(at(k, j + bright), 0.6, 0.01) << "phase line " << k << " of " << n;
        EXPECT_NEAR(at(k + bright, j), 0.6, 0.01) << "modulus line " << j << " of " << n;
        EXPECT_NEAR(at(k + bright, j + bright), 1.0, 0.01) << "cell " << k << ", " << j;
        EXPECT_GT(at(k + 0.5, j + bright), 0.78) << "between phase lines " << k << " of " << n;
        EXPECT_GT(at(k + bright, j + 0.5), 0.78) << "between modulus lines " << j << " of " << n;
      }
    }
  }
  // No lines: the phase wheel only.
  const ColourOptions plain = Options(Colouring::PhasePortrait, 0);
  for (double rho : {0.3, 1.0, 5.0}) EXPECT_EQ(Brightest(PixelInColouring(plain, {rho, 0})), 1.0);
}

TEST(Grid, LinesAtWholeNumbersOfReAndImForTheDefaultRegion) {
  Chromaplane model;
  model.SetFormula(u"z");
  model.SetColours(Options(Colouring::Grid));
  const int32_t w = 241;  // 0.025 per pixel: every whole number and half number is a centre
  const std::vector<uint32_t> pixels = RenderWith(model, w, RenderEngine::Auto);
  auto pixelAt = [&](double re, double im) {
    for (int32_t r = 0; r < w; ++r) {
      if (std::fabs(model.RowY(r, w) - im) > 1e-9) continue;
      for (int32_t c = 0; c < w; ++c)
        if (std::fabs(model.ColumnX(c, w) - re) < 1e-9) return pixels[size_t(r) * w + c];
    }
    ADD_FAILURE() << "no pixel centre at " << re << ", " << im;
    return 0u;
  };
  for (int k = -3; k <= 3; ++k) {
    EXPECT_NEAR(Brightest(pixelAt(k, 0.5)), 0.25, 0.01) << "Re f = " << k;
    EXPECT_NEAR(Brightest(pixelAt(0.5, k)), 0.25, 0.01) << "Im f = " << k;
    if (k < 3) {
      EXPECT_EQ(Brightest(pixelAt(k + 0.5, 1.5)), 1.0) << "cell at " << k + 0.5;
    }
  }
}

// The darkest a grid line makes any pixel of a picture of f: 1 minus the brightest channel of
// the darkest pixel (the grid's pale colours have a brightest channel of 1).
double GridContrast(const std::u16string& formula, int32_t w) {
  Chromaplane model;
  model.SetFormula(formula);
  model.SetColours(Options(Colouring::Grid));
  double darkest = 1.0;
  for (uint32_t p : RenderWith(model, w, RenderEngine::Scalar))
    darkest = std::min(darkest, Brightest(p));
  return 1.0 - darkest;
}

// Lines a tenth of a cell wide that a pixel's centre hits or misses by chance break into dots
// and dashes once cells are a few pixels wide. f(z) = k e^(0.3i) z draws tilted lines at one
// density (k times the pixel's width, in cells of the step 1, per pixel) over the whole
// picture. Where a line is wider than 1.5 pixels it is drawn in full, and the darkest pixel is
// the one that happens to fall nearest a line's middle. Beyond, the darkest pixel must lighten
// smoothly as the density grows, never darker than the line's ink allows when spread at least
// 1.5 pixels wide (a line holds 0.05 of a cell, 0.05 / density pixels, of full darkening; a
// profile 1.5 pixels wide at its base holds 0.75 of a pixel times its peak), and the lines
// vanish where cells are 2 pixels wide, the finest a row of pixels can show.
TEST(Grid, LinesFadeAsTheyCrowdInsteadOfBreakingUp) {
  const int32_t w = 200;
  const double pixel = 6.0 / (w - 1);  // the default region, whose grid step is 1
  double before = 1.0;
  for (double k = 0.5; k < 45.0; k *= 1.08) {
    const double density = k * pixel;
    std::ostringstream formula;
    formula.precision(17);
    formula << "z*(" << k * std::cos(0.3) << "+" << k * std::sin(0.3) << "*i)";
    const std::string text = formula.str();
    const double contrast = GridContrast(std::u16string(text.begin(), text.end()), w);
    const double inkAllows = 0.75 * std::min(1.0, 0.05 / density / 0.75);
    EXPECT_LE(contrast, inkAllows + 1.5 / 255) << "density " << density;
    if (density <= 0.05) {
      EXPECT_GE(contrast, 0.6) << "density " << density;
    } else {
      EXPECT_LE(contrast, before + 2.0 / 255) << "density " << density;
      before = contrast;
    }
    if (density >= 0.5) {
      EXPECT_EQ(contrast, 0.0) << "density " << density;
    } else if (density <= 0.45) {
      EXPECT_GT(contrast, 0.0) << "density " << density;
    }
  }
}

// 1/z crowds its lines towards the pole: where the lines of w are closer than 2 pixels
// (|f'| h = h / |z|^2 cells per pixel over 1/2, with a margin), every pixel is pale.
TEST(Grid, NoDotsWhereLinesCrowdTowardsAPole) {
  Chromaplane model;
  model.SetFormula(u"1/z");
  model.SetColours(Options(Colouring::Grid));
  const int32_t w = 200;
  const double h = 6.0 / (w - 1);
  const std::vector<uint32_t> pixels = RenderWith(model, w, RenderEngine::Scalar);
  int32_t near = 0, dark = 0;
  for (int32_t r = 0; r < w; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      const double x = model.ColumnX(c, w), y = model.RowY(r, w);
      if (h / (x * x + y * y) <= 0.75) continue;
      ++near;
      dark += Brightest(pixels[size_t(r) * w + c]) < 1.0;
    }
  }
  EXPECT_GT(near, 100);
  EXPECT_EQ(dark, 0) << "of " << near << " pixels near the pole";
}

TEST(Grid, TheStepFollowsTheRegionIn125Steps) {
  struct Case {
    double halfWidth, step;
  };
  for (Case c : {Case{3, 1}, Case{1.5, 0.5}, Case{30, 10}, Case{7, 2}, Case{3e-6, 1e-6},
                 Case{1e-6, 2e-7}, Case{1e300, 2e299}}) {
    PlaneRegion region;
    region.HalfWidth = c.halfWidth;
    EXPECT_NEAR(GridStepFor(region) / c.step, 1.0, 1e-12) << c.halfWidth;
  }
}

// CIELAB of an sRGB pixel (D65).
std::array<double, 3> Lab(double r, double g, double b) {
  auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const double R = lin(r), G = lin(g), B = lin(b);
  const double X = (0.4124564 * R + 0.3575761 * G + 0.1804375 * B) / 0.95047;
  const double Y = 0.2126729 * R + 0.7151522 * G + 0.0721750 * B;
  const double Z = (0.0193339 * R + 0.1191920 * G + 0.9503041 * B) / 1.08883;
  auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}
std::array<double, 3> Lab(uint32_t p) {
  return Lab(Channel(p, 0), Channel(p, 1), Channel(p, 2));
}
double DeltaE(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) + std::pow(a[2] - b[2], 2));
}

TEST(Perceptual, TheWheelHasEvenLightnessAndEvenSteps) {
  double low = 100, high = 0, smallest = 1e9, largest = 0;
  constexpr int Steps = 360;
  for (int i = 0; i < Steps; ++i) {
    const auto here = Lab(WheelPixel(Colouring::Perceptual, double(i) / Steps));
    low = std::min(low, here[0]);
    high = std::max(high, here[0]);
    if (i % 10 == 0) {
      const double step =
          DeltaE(here, Lab(WheelPixel(Colouring::Perceptual, double(i + 10) / Steps)));
      smallest = std::min(smallest, step);
      largest = std::max(largest, step);
    }
  }
  EXPECT_LE(high - low, 2.0) << "L* from " << low << " to " << high;
  // CIELAB is not perceptually even in hue; OKLab is, so the steps agree only roughly here.
  EXPECT_LT(largest / smallest, 2.0) << smallest << " to " << largest;
  std::printf("perceptual wheel: L* %.2f to %.2f; steps of a 36th turn dE76 %.1f to %.1f\n", low,
              high, smallest, largest);
}

// Machado, Oliveira and Fernandes (2009): the full-severity simulations, on linear sRGB.
using Matrix = std::array<std::array<double, 3>, 3>;
constexpr Matrix Protanopia = {{{0.152286, 1.052583, -0.204868},
                                {0.114503, 0.786281, 0.099216},
                                {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix Deuteranopia = {{{0.367322, 0.860646, -0.227968},
                                  {0.280085, 0.672501, 0.047413},
                                  {-0.011820, 0.042940, 0.968881}}};

std::array<double, 3> SimulatedLab(const Matrix& m, uint32_t p) {
  auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  auto enc = [](double c) {
    c = std::min(1.0, std::max(0.0, c));
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  };
  const double in[3] = {lin(Channel(p, 0)), lin(Channel(p, 1)), lin(Channel(p, 2))};
  double out[3];
  for (int i = 0; i < 3; ++i) out[i] = enc(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2]);
  return Lab(out[0], out[1], out[2]);
}

// The measure: the smallest CIELAB ΔE*ab (1976) between the simulated colours of two phases a
// twelfth of a turn apart, over the whole wheel.
double SmallestNeighbourDifference(Colouring kind, const Matrix& m) {
  double smallest = 1e9;
  for (int i = 0; i < 360; ++i)
    smallest =
        std::min(smallest, DeltaE(SimulatedLab(m, WheelPixel(kind, i / 360.0)),
                                  SimulatedLab(m, WheelPixel(kind, (i + 30) % 360 / 360.0))));
  return smallest;
}

TEST(ColourBlind, NeighbouringPhasesStayDistinctUnderDeuteranopiaAndProtanopia) {
  const double deutan = SmallestNeighbourDifference(Colouring::ColourBlind, Deuteranopia);
  const double protan = SmallestNeighbourDifference(Colouring::ColourBlind, Protanopia);
  EXPECT_GE(deutan, 10.0);
  EXPECT_GE(protan, 10.0);
  // The classic hue wheel is what this colouring is for: it does worse by this measure.
  EXPECT_LT(SmallestNeighbourDifference(Colouring::Classic, Deuteranopia), deutan);
  std::printf(
      "smallest neighbour difference (dE76): deuteranopia %.1f, protanopia %.1f; "
      "classic wheel %.1f, %.1f\n",
      deutan, protan, SmallestNeighbourDifference(Colouring::Classic, Deuteranopia),
      SmallestNeighbourDifference(Colouring::Classic, Protanopia));
}

TEST(Colourings, NamesRoundTripAndUnknownNamesAreRefused) {
  for (Colouring kind : AllColourings) {
    Colouring read = Colouring::Grid == kind ? Colouring::Classic : Colouring::Grid;
    EXPECT_TRUE(ParseColouring(ColouringName(kind), &read));
    EXPECT_EQ(read, kind);
  }
  Colouring read = Colouring::Classic;
  EXPECT_TRUE(ParseColouring("color-blind", &read));
  EXPECT_EQ(read, Colouring::ColourBlind);
  for (const char* bad : {"", "Classic", "rainbow", "grid "}) {
    read = Colouring::Perceptual;
    EXPECT_FALSE(ParseColouring(bad, &read)) << bad;
    EXPECT_EQ(read, Colouring::Perceptual);
  }
}

}  // namespace
