/*
 * Holds the AVX2 and AVX-512 kernels to the scalar path's results, from whole pictures down to
 * compiled programs, single operations and colouring. The picture tests render one formula on two
 * engines, with a fresh model for each render, and compare the pixels. The operation tests keep
 * operands as separate arrays of real and imaginary parts, run a kernel over them and compare each
 * lane with the scalar function named in the same table row. The fixture picks the kernel before
 * each parameterised test and skips engines that the processor cannot run. The plain tests at the
 * end compare the two kernels with each other and check how engines are named and chosen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formula/complex.h"
#include "formula/realfunctions.h"
#include "formula/special.h"
#include "formula/zcompiler.h"
#include "model/batchevaluator.h"
#include "model/chromaplane.h"
#include "model/pixelcolor.h"
#include "model/renderengine.h"
#include "model/spheremap.h"
#include "model/vectorkernel.h"
#include "tests/core/testing.h"

namespace {

// Scalar is left out because it is the reference that these engines are measured against.
constexpr RenderEngine VectorEngines[] = {RenderEngine::Avx2, RenderEngine::Avx512};

// Runs each TEST_P once per vector engine. A skip or a fatal failure in SetUp keeps the test body
// from running, so the bodies may use kernel without checking it for null.
class VectorEngine : public ::testing::TestWithParam<RenderEngine> {
 protected:
  void SetUp() override {
    if (!EngineSupported(GetParam()))
      GTEST_SKIP() << "this processor cannot run the " << EngineName(GetParam()) << " kernel";
    // Asked for only after the support check, so a null kernel here is a failure and not merely a
    // processor without the instructions.
    kernel = KernelFor(GetParam());
    ASSERT_NE(kernel, nullptr);
  }
  // Set afresh by SetUp for each test; the fixture only borrows the kernel and does not free it.
  const VectorKernel* kernel = nullptr;
};

// Gives the instances names such as avx2 instead of an index. Test names may hold only letters,
// digits and underscores, so EngineName has to keep to those.
std::string EngineParamName(const ::testing::TestParamInfo<RenderEngine>& info) {
  return EngineName(info.param);
}

// What a render leaves behind: the pixels, and the state copied out of the model, which is a local
// of Render and gone when it returns.
struct Picture {
  std::vector<uint32_t> pixels;
  int32_t pixelCount = 0;
  Complex point{}, value{};
  bool error = false;
  bool complete = false;
};

// Draws a w by w picture with a model of its own, so no counter, current point or error flag
// carries over from one render to the next.
Picture Render(const std::u16string& formula, int32_t w, RenderEngine engine, int32_t threads) {
  Chromaplane m;
  m.SetFormula(formula);
  Picture p;
  p.pixels.assign(size_t(w) * size_t(w), 0u);
  RenderControl control;
  control.Threads = threads;
  control.Engine = engine;
  p.complete = m.RenderPixels(p.pixels.data(), w, w, control);
  // Read after RenderPixels has returned, so that these are the values left by the finished
  // render.
  p.pixelCount = m.PixelCount;
  p.point = m.CurrentPoint;
  p.value = m.CurrentValue;
  p.error = m.Compiler.Error;
  return p;
}

// The number of pixels that differ, and the first of them in words.
std::string Differences(const Picture& got, const Picture& want, int32_t w) {
  // Walks want's pixels, so got must hold at least as many. An equal pair gives an empty string;
  // comparing the result with "" therefore puts the whole description into the failure message.
  size_t count = 0;
  std::string first;
  for (size_t i = 0; i < want.pixels.size(); ++i) {
    if (got.pixels[i] == want.pixels[i]) continue;
    // Only the first difference is formatted; later ones just raise the count. The row and column
    // come from the flat index: at width 512, pixel 1025 is row 2, column 1.
    if (count++ == 0) {
      char text[96];
      std::snprintf(text, sizeof text, "first at row %zu column %zu: 0x%08X, not 0x%08X",
                    i / size_t(w), i % size_t(w), got.pixels[i], want.pixels[i]);
      first = text;
    }
  }
  return count == 0 ? "" : std::to_string(count) + " pixels differ, " + first;
}

// Every preset at the window's size: the kernel's picture is the scalar loop's, bit for bit.
TEST_P(VectorEngine, RendersEveryPresetAsTheScalarLoop) {
  // Serves only as the list of presets; Render builds its own model for every picture.
  Chromaplane presets;
  for (int32_t k = 0; k < presets.PresetCount; ++k) {
    const Picture want = Render(presets.PresetText(k), 512, RenderEngine::Scalar, 1);
    const Picture got = Render(presets.PresetText(k), 512, GetParam(), 1);
    // Fatal, because a comparison with an unfinished reference picture would say nothing about the
    // kernel.
    ASSERT_TRUE(want.complete);
    EXPECT_TRUE(got.complete);
    EXPECT_EQ(Differences(got, want, 512), "") << "preset " << k << ": " << presets.Presets[k];
    EXPECT_EQ(got.pixelCount, 512 * 512);
    EXPECT_TRUE(SameComplex(got.point, want.point)) << "preset " << k;
    EXPECT_TRUE(SameComplex(got.value, want.value)) << "preset " << k;
    EXPECT_EQ(got.error, want.error) << "preset " << k;
  }
}

// Poles, branch cuts, overflow, zero and the axes (an odd width puts pixel centres on both
// axes and on 0), a short last block, programs that fail.
TEST_P(VectorEngine, RendersAwkwardFormulasAsTheScalarLoop) {
  const char16_t* const formulas[] = {
      u"exp(z*300)",
      u"1/(z-z)",
      u"log(z*0)",
      u"sin(z*1e3)",
      u"z+abs(z)",
      u"log10(z)",
      u"",
      u"z^z",
      u"sqrt(z)",
      u"sqrt(-z)",
      u"asin(z)",
      u"acos(z*2)",
      u"atan(z)",
      u"atan(z*i)",
      u"tan(z*100)",
      u"tan(z*i*300)",
      u"cos(z*i*400)",
      u"sin(z*c(0,250))",
      u"sin(z*c(0,1e3))",
      u"cos(z*i*1e3)+exp(z*1e3)",
      u"sin(c(z,z*1e3))*exp(c(z*1e3,z))",
      u"exp(1/z)",
      u"(z*1e200)^2",
      u"1/(z*1e-310)",
      u"sqrt(z*1e307)",
      u"log(z*1e-320)",
      u"c(z,0)^2.5",
      u"c(z,0)^c(0,1)",
      u"c(0,z)^c(1,1)",
      u"i^z",
      u"z^(1/z)",
      u"0^z",
      u"z/(z*1e308)",
      u"z*1e308*10",
      u"(z-1)/(z+1)",
      u"-z",
      u"c(z,z)",
      u"(z",
      u"sinh(z*300)",
      u"cosh(z*i*1e8)",
      u"tanh(z*250)",
      u"asinh(z)",
      u"asinh(z*i)",
      u"acosh(z)",
      u"acosh(z*1e160)",
      u"atanh(z)",
      u"atanh(z*0.01)",
      u"sec(z*i*300)",
      u"csc(z)",
      u"cot(z*pi)",
      u"re(z)*im(z)+conj(z)",
      u"arg(z)",
      u"arg(-z*1e-320)",
      u"mod(z*1e300)",
      u"sinh(cot(z))/asinh(1/z)",
      u"gamma(z)",
      u"gamma(z*60)",
      u"gamma(z*c(0,1e5))",
      u"gamma(z*35)",
      u"gamma(z*c(1e4,1e4))",
      u"zeta(z)",
      u"zeta(c(-25,z*1e6))",
      u"zeta(z*100-200)",
      u"zeta(z*15)",
      u"zeta(c(0.5,z*40))",
      u"erf(z)",
      u"erf(z*3)",
      u"erf(z*1e3)",
      u"erf(z*c(1e5,1e5))",
      u"lambertw(z)",
      u"lambertw(z-1/exp(1))",
      u"lambertw(z*1e305)",
      u"gamma(erf(z))*lambertw(zeta(z))",
  };
  for (int32_t w : {511, 37}) {
    for (const char16_t* formula : formulas) {
      // Narrows each UTF-16 unit to a char for the messages. That loses nothing, as the formulas
      // are plain ASCII.
      const std::string text(formula, formula + std::char_traits<char16_t>::length(formula));
      const Picture want = Render(formula, w, RenderEngine::Scalar, 1);
      const Picture got = Render(formula, w, GetParam(), 1);
      EXPECT_EQ(Differences(got, want, w), "") << text << " at " << w;
      // Compared with the scalar count rather than with w * w, so the test asks only for agreement
      // and does not fix what a failing formula counts.
      EXPECT_EQ(got.pixelCount, want.pixelCount) << text;
      EXPECT_TRUE(SameComplex(got.point, want.point)) << text;
      EXPECT_TRUE(SameComplex(got.value, want.value)) << text;
      EXPECT_EQ(got.error, want.error) << text;
    }
  }
}

// Formulas whose cancellation magnifies the last bit of every elementary function, at widths
// that leave short last blocks and regions where that bit decides the colour: only the same
// functions, bit for bit, on every engine give the same pictures. The scalar path once used
// the C library's functions, and these differed from the kernels' in thousands of pixels.
struct Scene {
  const char16_t* formula;
  Complex center;
  // Half the side of the region. At 1e-12 and width 256 the pixels are 2e-12 / 255, about 7.8e-15,
  // apart, only some four steps of a double near 14.13, so neighbouring pixels differ in the last
  // bits of their points.
  double halfWidth;
  Colouring colouring;
  bool sphereMap;  // the equirectangular map of the sphere instead of the flat picture
};

// clang-format off
const Scene CancellingScenes[] = {
    {u"sin(z)^2+cos(z)^2-1", {0.0, 0.0}, 3.0, Colouring::Classic, false},
    {u"exp(z)*exp(-z)-1", {0.0, 0.0}, 3.0, Colouring::Classic, false},
    {u"zeta(z)-1", {40.0, 0.0}, 3.0, Colouring::Classic, false},
    {u"erf(z^8)", {0.0, 0.0}, 3.0, Colouring::Grid, false},
    {u"zeta(z)", {0.5, 14.134725141734693}, 1e-12, Colouring::Classic, false},
    {u"zeta(z)-1", {0.0, 0.0}, 3.0, Colouring::Classic, true},
    {u"tan(z)*cot(z)-1", {0.0, 0.0}, 3.0, Colouring::PhasePortrait, false},
    {u"sinh(z)^2-cosh(z)^2+1", {0.0, 0.0}, 20.0, Colouring::Perceptual, false},
    {u"log(exp(z))-z", {0.0, 0.0}, 3.0, Colouring::Classic, false},
    {u"sqrt(z)^2-z+atanh(tanh(z))-z", {0.0, 0.0}, 2.0, Colouring::ColourBlind, false},
    {u"z^c(0.5,0.5)*z^c(-0.5,-0.5)-1", {1.0, -1.0}, 1.0, Colouring::Classic, false},
    {u"atan(z)-asin(z/sqrt(1+z*z))", {0.0, 0.0}, 0.5, Colouring::Classic, false},
    {u"gamma(z)*gamma(1-z)*sin(pi*z)-pi", {0.0, 0.0}, 4.0, Colouring::Classic, false},
    {u"arg(z)+mod(z)*acosh(z)-asinh(z)", {-1.0, 0.0}, 1e-3, Colouring::Classic, false},
};
// clang-format on

std::vector<uint32_t> RenderScene(const Scene& scene, int32_t width, RenderEngine engine) {
  // Draws a scene with region and colouring on a new model and one thread, so that between two
  // calls for the same scene and width only the engine differs.
  Chromaplane m;
  m.SetFormula(scene.formula);
  m.SetRegion(PlaneRegion{scene.center, scene.halfWidth});
  ColourOptions colours;
  colours.Kind = scene.colouring;
  m.SetColours(colours);
  RenderControl control;
  control.Threads = 1;
  control.Engine = engine;
  // The sphere map is half as high as it is wide. Width 1 would give 0 rows, so the height is
  // raised to 1; widths 3, 7 and 101 give 1, 3 and 50.
  const int32_t height = scene.sphereMap ? std::max(width / 2, 1) : width;
  std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0u);
  const bool complete = scene.sphereMap ? RenderSphereMap(m, pixels.data(), width, height, control)
                                        : m.RenderPixels(pixels.data(), width, height, control);
  // Not an ASSERT, since the fatal form returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_TRUE(complete);
  return pixels;
}

// Compares whole pixel vectors of equal size, as both come from RenderScene with the same scene
// and width, and reports each scene and width by its number of differing pixels.
TEST_P(VectorEngine, DrawsCancellingFormulasPixelForPixelAsTheScalarPath) {
  for (const Scene& scene : CancellingScenes) {
    const std::string text(scene.formula,
                           scene.formula + std::char_traits<char16_t>::length(scene.formula));
    // Rows of 1, 3 and 7 pixels are shorter than the eight doubles of an AVX-512 register, 101
    // leaves a remainder of 5 after whole registers, and 256 divides evenly.
    for (int32_t w : {1, 3, 7, 101, 256}) {
      const std::vector<uint32_t> want = RenderScene(scene, w, RenderEngine::Scalar);
      const std::vector<uint32_t> got = RenderScene(scene, w, GetParam());
      // first starts one past the last index, a value that no pixel has, and is set at the first
      // difference only.
      size_t differing = 0, first = want.size();
      for (size_t i = 0; i < want.size(); ++i) {
        if (got[i] == want[i]) continue;
        if (differing++ == 0) first = i;
      }
      EXPECT_EQ(differing, 0u) << text << (scene.sphereMap ? " (sphere map)" : "") << " at " << w
                               << ": first at pixel " << first;
    }
  }
}

// Takes the same engine's picture on one thread as the reference. The point and value left in the
// model are compared too, so they may not depend on which thread finishes last.
TEST_P(VectorEngine, GivesTheSamePictureOnOneTwoAndThreeThreads) {
  Chromaplane presets;
  for (int32_t k : {0, 4, 9, 15}) {
    const Picture one = Render(presets.PresetText(k), 300, GetParam(), 1);
    for (int32_t threads : {2, 3}) {
      const Picture more = Render(presets.PresetText(k), 300, GetParam(), threads);
      EXPECT_TRUE(more.complete);
      EXPECT_EQ(Differences(more, one, 300), "") << "preset " << k << ", " << threads << " threads";
      EXPECT_EQ(more.pixelCount, one.pixelCount);
      EXPECT_TRUE(SameComplex(more.point, one.point));
      EXPECT_TRUE(SameComplex(more.value, one.value));
    }
  }
}

TEST_P(VectorEngine, AFailingProgramFailsEveryPointAndSetsTheError) {
  for (const char16_t* formula : {u"z+abs(z)", u"int(z)", u"z+"}) {
    Chromaplane m;
    m.SetFormula(formula);
    // Cleared after SetFormula, so that the flag found set further down was raised by the render
    // and not left over from compiling.
    m.Compiler.Error = false;
    // Asked whether it failed before it has been given a point, so the verdict has to come from
    // the program alone.
    const BatchEvaluator batch(m.Compiler, *kernel);
    EXPECT_TRUE(batch.Failed());
    std::vector<uint32_t> pixels(64 * 64);
    RenderControl control;
    control.Engine = GetParam();
    control.Threads = 1;
    ASSERT_TRUE(m.RenderPixels(pixels.data(), 64, 64, control));
    EXPECT_TRUE(m.Compiler.Error);
    // A failing program still completes the render: every pixel is painted black, and the value
    // left in the model is NaN in both parts.
    for (uint32_t p : pixels) ASSERT_EQ(p, BlackPixel);
    EXPECT_TRUE(std::isnan(m.CurrentValue.re) && std::isnan(m.CurrentValue.im));
  }
}

// Hand-made programs: every byte after one and after two values, a push past the stack, a
// constant outside the table, a constant operand cut off by the end. The batch evaluator fails
// exactly where Evaluate fails, and otherwise gives its values.
TEST_P(VectorEngine, DecidesFailureOncePerProgramAsEvaluateDoes) {
  std::vector<std::vector<uint8_t>> programs;
  // Each byte is tried with one value on the stack and with two, so an operator that takes two
  // operands meets both an underflow and a valid stack.
  for (int byte = 0; byte < 256; ++byte) {
    programs.push_back({opPushZ, uint8_t(byte)});
    programs.push_back({opPushZ, opPushI, uint8_t(byte)});
  }
  // The first program fills the stack exactly and the second goes one push beyond it, which pins
  // the limit from both sides.
  programs.push_back(std::vector<uint8_t>(zCompiler::MaxStack, opPushZ));
  programs.push_back(std::vector<uint8_t>(zCompiler::MaxStack + 1, opPushZ));
  // opPushConst is followed by the index of its constant, so this valid program divides constant 0
  // by constant 1, 1.0 / 3.0. In the next one index 2 is the first outside a table of two.
  programs.push_back({opPushConst, 0, opPushConst, 1, opDiv});
  programs.push_back({opPushConst, 2});
  programs.push_back({opPushZ, opPushConst});
  programs.push_back({opAdd});
  programs.push_back({});
  const double re[8] = {0.5, -0.0, 2.0, -3.0, 1e-3, 0.0, 1.0, -1.5};
  const double im[8] = {0.25, 1.0, -2.0, 0.0, 3.0, 0.0, 1e3, 2.0};
  for (const std::vector<uint8_t>& code : programs) {
    // Filled in by hand instead of by compiling a formula, so the constants, their count, the code
    // and both lengths must all be set before the evaluator or Evaluate reads them.
    zCompiler program;
    program.Consts[0] = 1.0;
    program.Consts[1] = 3.0;
    program.ConstCount = 2;
    std::copy(code.begin(), code.end(), program.Code);
    program.CodeLen = program.ProgramLen = static_cast<int32_t>(code.size());
    BatchEvaluator batch(program, *kernel);
    double outRe[8], outIm[8];
    batch.Evaluate(re, im, outRe, outIm, 8);
    for (int32_t k = 0; k < 8; ++k) {
      // Evaluate reports failure through this flag; clearing it before each point keeps an earlier
      // point's failure from counting for the next.
      program.Error = false;
      const Complex want = program.Evaluate({re[k], im[k]});
      // The batch has one verdict for all eight points, and it must equal Evaluate's at each of
      // them. The message prints -1 for the empty program because back() on an empty vector is
      // undefined.
      ASSERT_EQ(batch.Failed(), program.Error)
          << "program of " << code.size() << " bytes ending in "
          << (code.empty() ? -1 : int(code.back()));
      // Also runs for failing programs, where NaN matches NaN. Values may differ by 8 units in the
      // last place here; the operation tests further down demand equal bits.
      ASSERT_TRUE(NearComplex({outRe[k], outIm[k]}, want, 8))
          << "byte " << (code.empty() ? -1 : int(code.back())) << " at point " << k;
    }
  }
}

// The special parts every numeric table carries, and the magnitudes where the scalar
// operations switch to their scaled or wide forms.
const double SpecialParts[] = {
    0.0,    -0.0,  0x1p-1074, -0x1p-1060, 0x1p-1000, -0x1p-600,         1e-300,
    0.5,    -1.0,  1.0,       2.5,        -3.0,      3.141592653589793, 709.5,
    -709.5, 711.0, -745.5,    1e8,        0x1p+600,  -0x1p+1000,        0x1.fffffffffffffp+1023,
    Inf,    -Inf,  NaN,
};

// Operands or results as two parallel arrays, the layout the kernels take. Entry k of re and entry
// k of im form one number, so the arrays must keep the same length; Add extends both together.
struct Points {
  std::vector<double> re, im;
  void Add(double r, double i) {
    re.push_back(r);
    im.push_back(i);
  }
  // Pads with 1 + i to a whole number of vectors.
  void Pad() {
    while (re.size() % VectorKernel::LaneMultiple != 0) Add(1.0, 1.0);
  }
  int32_t Size() const { return static_cast<int32_t>(re.size()); }
};

// Pairs every special part with every other and itself: 24 values give 24 * 24 = 576 points before
// padding, among them mixtures such as a NaN beside a zero.
Points SpecialGrid() {
  Points p;
  for (double r : SpecialParts)
    for (double i : SpecialParts) p.Add(r, i);
  p.Pad();
  return p;
}

// Draws both parts uniformly from -scale up to scale. The fixed seed repeats the points on every
// run of a build, so a failure can be reproduced; padding may make the set longer than count.
Points RandomPoints(uint32_t seed, double scale, int32_t count) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> part(-scale, scale);
  Points p;
  for (int32_t k = 0; k < count; ++k) p.Add(part(random), part(random));
  p.Pad();
  return p;
}

// The operand b for a: the grid's values in another order, so every pair of classes meets.
Points Partner(const Points& a, int32_t stride) {
  Points b;
  for (int32_t k = 0; k < a.Size(); ++k) {
    // Steps through a by stride from an offset of 7 and wraps at the end: with stride 37, k = 2
    // takes entry 81. The product is formed in 64 bits so that it cannot overflow before the
    // remainder is taken.
    const int32_t j = static_cast<int32_t>((int64_t(k) * stride + 7) % a.Size());
    b.Add(a.re[j], a.im[j]);
  }
  return b;
}

// Ties an opcode to the scalar function it must reproduce. Exactly one of unary and binary is set
// in each row; Apply and Scalar both choose by whether unary is null, so a row with neither would
// call a null pointer.
struct Operation {
  uint8_t op;
  const char* name;
  Complex (*unary)(Complex);
  Complex (*binary)(Complex, Complex);
};

// This and the four binary functions below forward their arguments by value, so their addresses
// have exactly the pointer types that Operation holds, however the functions they call take
// theirs.
Complex Neg(Complex a) {
  return ComplexNeg(a);
}
Complex Add(Complex a, Complex b) {
  return ComplexAdd(a, b);
}
Complex Sub(Complex a, Complex b) {
  return ComplexSub(a, b);
}
Complex Mul(Complex a, Complex b) {
  return ComplexMul(a, b);
}
Complex Make(Complex a, Complex b) {
  return MakeComplex(a, b);
}

// clang-format off
const Operation Operations[] = {
    {opNeg,  "neg",  Neg,         nullptr},
    {opAdd,  "add",  nullptr,     Add},
    {opSub,  "sub",  nullptr,     Sub},
    {opMul,  "mul",  nullptr,     Mul},
    {opDiv,  "div",  nullptr,     ComplexDiv},
    {opMakeComplex, "c", nullptr, Make},
    {opExp,  "exp",  ComplexExp,  nullptr},
    {opLog,  "log",  ComplexLog,  nullptr},
    {opSqrt, "sqrt", ComplexSqrt, nullptr},
    {opSin,  "sin",  ComplexSin,  nullptr},
    {opCos,  "cos",  ComplexCos,  nullptr},
    {opTan,  "tan",  ComplexTan,  nullptr},
    {opPow,  "pow",  nullptr,     ComplexPow},
    {opAsin, "asin", ComplexAsin, nullptr},
    {opAcos, "acos", ComplexAcos, nullptr},
    {opAtan, "atan", ComplexAtan, nullptr},
    {opSinh, "sinh", ComplexSinh, nullptr},
    {opCosh, "cosh", ComplexCosh, nullptr},
    {opTanh, "tanh", ComplexTanh, nullptr},
    {opAsinh, "asinh", ComplexAsinh, nullptr},
    {opAcosh, "acosh", ComplexAcosh, nullptr},
    {opAtanh, "atanh", ComplexAtanh, nullptr},
    {opSec,  "sec",  ComplexSec,  nullptr},
    {opCsc,  "csc",  ComplexCsc,  nullptr},
    {opCot,  "cot",  ComplexCot,  nullptr},
    {opRe,   "re",   ComplexRe,   nullptr},
    {opIm,   "im",   ComplexIm,   nullptr},
    {opConj, "conj", ComplexConj, nullptr},
    {opArg,  "arg",  ComplexArg,  nullptr},
    {opMod,  "mod",  ComplexMod,  nullptr},
    {opGamma, "gamma", ComplexGamma, nullptr},
    {opZeta, "zeta", ComplexZeta, nullptr},
    {opErf,  "erf",  ComplexErf,  nullptr},
    {opLambertW, "lambertw", ComplexLambertW, nullptr},
};
// clang-format on

Points Apply(const VectorKernel& kernel, const Operation& operation, const Points& a,
             const Points& b) {
  // Runs one operation over all points of a. For a binary one b must be at least as long as a; for
  // a unary one it is ignored. The callers pass padded sets, so the length is a whole number of
  // vectors.
  Points out;
  // Sized before the call, because the kernel writes through bare pointers and cannot grow the
  // arrays.
  out.re.resize(a.re.size());
  out.im.resize(a.im.size());
  // The kernel returns whether it knows the opcode, so an operation missing from it fails here by
  // name.
  const bool known = operation.unary != nullptr
                         ? kernel.Unary(operation.op, a.re.data(), a.im.data(), out.re.data(),
                                        out.im.data(), a.Size())
                         : kernel.Binary(operation.op, a.re.data(), a.im.data(), b.re.data(),
                                         b.im.data(), out.re.data(), out.im.data(), a.Size());
  EXPECT_TRUE(known) << operation.name;
  return out;
}

Complex Scalar(const Operation& operation, Complex a, Complex b) {
  return operation.unary != nullptr ? operation.unary(a) : operation.binary(a, b);
}

// Every operation gives the scalar operation's bits: the same formulas over primitives that
// agree to the last bit, and the scalar code itself outside their ordinary ranges.
TEST_P(VectorEngine, EachOperationGivesTheScalarBitsOnSpecialParts) {
  const Points a = SpecialGrid();
  for (const Operation& operation : Operations) {
    // Stride 1 pairs each point with the one 7 places on, a near neighbour in the grid; stride 37
    // pairs it with one from another row of the grid.
    for (int32_t stride : {1, 37}) {
      const Points b = Partner(a, stride);
      const Points got = Apply(*kernel, operation, a, b);
      for (int32_t k = 0; k < a.Size(); ++k) {
        const Complex za{a.re[k], a.im[k]}, zb{b.re[k], b.im[k]};
        // Any NaN is accepted for a NaN, but zeros must agree in sign, which decides the side of a
        // branch cut.
        ASSERT_TRUE(SameComplex({got.re[k], got.im[k]}, Scalar(operation, za, zb)))
            << operation.name << " of " << std::hexfloat << za << ", " << zb;
      }
    }
  }
}

TEST_P(VectorEngine, EachOperationGivesTheScalarBitsOnRandomValues) {
  // The small scales reach the neighbourhood of 0, and 800 goes past about 709.78, where exp
  // overflows a double.
  for (double scale : {1e-3, 0.01, 1.0, 4.0, 30.0, 800.0, 1e6}) {
    const Points a = RandomPoints(11, scale, 2000);
    // Another seed, so b does not follow a, and a fixed scale of 3, so the second operand stays
    // moderate while the first grows. Both sets have the same count and so the same padded length.
    const Points b = RandomPoints(12, 3.0, 2000);
    for (const Operation& operation : Operations) {
      const Points got = Apply(*kernel, operation, a, b);
      for (int32_t k = 0; k < a.Size(); ++k) {
        const Complex za{a.re[k], a.im[k]}, zb{b.re[k], b.im[k]};
        ASSERT_TRUE(SameComplex({got.re[k], got.im[k]}, Scalar(operation, za, zb)))
            << operation.name << " of " << std::hexfloat << za << ", " << zb << " at scale "
            << scale;
      }
    }
  }
}

// A lane's bits do not depend on its neighbours: the same values in reverse order give the
// same results in reverse order.
TEST_P(VectorEngine, EachLaneIsIndependentOfItsNeighbours) {
  Points a = RandomPoints(5, 3.0, 64);
  // Adds lanes such as 0 with NaN and -0 with -Inf after the ordinary ones. Index 23 is the last
  // of the 24 special parts, so 23 - k runs from 23 down to 8.
  for (int32_t k = 0; k < 16; ++k) a.Add(SpecialParts[k], SpecialParts[23 - k]);
  a.Pad();
  Points reversed;
  for (int32_t k = a.Size() - 1; k >= 0; --k) reversed.Add(a.re[k], a.im[k]);
  for (const Operation& operation : Operations) {
    const Points forward = Apply(*kernel, operation, a, a);
    const Points backward = Apply(*kernel, operation, reversed, reversed);
    for (int32_t k = 0; k < a.Size(); ++k) {
      // The mirrored index: with 80 points, point 0 comes back at 79, which moves it from the
      // first lane of a vector to the last.
      const int32_t j = a.Size() - 1 - k;
      // Raw bits are compared, so even a NaN must come out with the same sign and payload in
      // either position.
      ASSERT_EQ(Bits(forward.re[k]), Bits(backward.re[j])) << operation.name;
      ASSERT_EQ(Bits(forward.im[k]), Bits(backward.im[j])) << operation.name;
    }
  }
}

TEST_P(VectorEngine, ColoursAsPixelColor) {
  std::vector<Points> sets = {SpecialGrid()};
  for (double scale : {1e-3, 1.0, 100.0, 1e6, 1e300}) sets.push_back(RandomPoints(3, scale, 4000));
  // Values on the band edges: the powers of e as the band search forms them, and their
  // neighbours.
  Points edges;
  // Built by repeated multiplication, since std::exp(k) could round differently and miss the edge
  // by a bit. The last value used is about e^699, still below the overflow near e^709.78.
  double hi = 1.0;
  for (int32_t k = 0; k < 700; ++k) {
    for (double m : {std::nextafter(hi, 0.0), hi, std::nextafter(hi, Inf)}) {
      edges.Add(m, 0.0);
      edges.Add(0.0, -m);
      // 0.6 and 0.8 are the sides of a right triangle with hypotenuse 1, so this point has modulus
      // m up to rounding with neither part zero, unlike the two on the axes.
      edges.Add(-m * 0.6, m * 0.8);
    }
    hi = hi * 2.718281828459045;
  }
  edges.Pad();
  sets.push_back(edges);
  for (const Points& p : sets) {
    std::vector<uint32_t> got(p.re.size());
    // Default options, to match PixelColor called with the value alone.
    kernel->Color(ColourOptions{}, p.re.data(), p.im.data(), nullptr, got.data(), p.Size());
    for (int32_t k = 0; k < p.Size(); ++k)
      ASSERT_EQ(got[k], PixelColor({p.re[k], p.im[k]}))
          << std::hexfloat << "at (" << p.re[k] << ", " << p.im[k] << ")";
  }
}

// Both engines are listed on every machine; one that the processor lacks shows up as skipped
// instead of vanishing from the results.
INSTANTIATE_TEST_SUITE_P(Kernels, VectorEngine, ::testing::ValuesIn(VectorEngines),
                         EngineParamName);

// The kernels for different widths give the same bits, lane for lane.
TEST(VectorKernels, AgreeBitForBit) {
  // This test has no fixture to skip for it, and it calls both kernels directly: an instruction
  // the processor lacks would end the whole test program.
  if (!EngineSupported(RenderEngine::Avx2) || !EngineSupported(RenderEngine::Avx512))
    GTEST_SKIP() << "this processor cannot run both the avx2 and the avx512 kernel";
  Points a = SpecialGrid();
  const Points r = RandomPoints(9, 5.0, 3000);
  // Both sets are already padded, so joined they are still a whole number of vectors.
  a.re.insert(a.re.end(), r.re.begin(), r.re.end());
  a.im.insert(a.im.end(), r.im.begin(), r.im.end());
  const Points b = Partner(a, 53);
  for (const Operation& operation : Operations) {
    const Points narrow = Apply(Avx2Kernel, operation, a, b);
    const Points wide = Apply(Avx512Kernel, operation, a, b);
    for (int32_t k = 0; k < a.Size(); ++k) {
      // Stricter than the comparison with the scalar path: the kernels must agree even in the bits
      // of a NaN.
      ASSERT_EQ(Bits(narrow.re[k]), Bits(wide.re[k])) << operation.name << " at " << k;
      ASSERT_EQ(Bits(narrow.im[k]), Bits(wide.im[k])) << operation.name << " at " << k;
    }
  }
}

// engine is what the variable must hold after parsing; for an unknown name that is its starting
// value.
struct EngineNameRow {
  const char* text;
  bool known;
  RenderEngine engine;
};

TEST(RenderEngines, AreNamedAsTheCommandLineWritesThem) {
  // clang-format off
  const EngineNameRow rows[] = {
      {"auto", true, RenderEngine::Auto},     {"scalar", true, RenderEngine::Scalar},
      {"avx2", true, RenderEngine::Avx2},     {"avx512", true, RenderEngine::Avx512},
      {"AVX2", false, RenderEngine::Scalar},  {"", false, RenderEngine::Scalar},
      {"avx", false, RenderEngine::Scalar},   {"avx512f", false, RenderEngine::Scalar},
  };
  // clang-format on
  for (const EngineNameRow& row : rows) {
    // Starts as Scalar, so the rows with unknown names show that a rejected name leaves the
    // variable as it was. Names match whole and by case: AVX2, avx and avx512f are all refused.
    RenderEngine engine = RenderEngine::Scalar;
    EXPECT_EQ(ParseEngine(row.text, &engine), row.known) << row.text;
    EXPECT_EQ(engine, row.engine) << row.text;
    if (row.known) {
      EXPECT_STREQ(EngineName(engine), row.text);
    }
  }
  EXPECT_TRUE(EngineSupported(RenderEngine::Auto));
  EXPECT_TRUE(EngineSupported(RenderEngine::Scalar));
  // The scalar engine has no kernel, so code that calls KernelFor must be ready for null.
  EXPECT_EQ(KernelFor(RenderEngine::Scalar), nullptr);
  EXPECT_NE(ResolveEngine(RenderEngine::Auto), RenderEngine::Auto);
}

// The scalar path takes the FMA builds of SLEEF's functions exactly where a kernel runs, so
// that its bits are the kernels' (and where none runs, the builds that need no FMA).
TEST(VectorKernels, RunWhereTheScalarPathHasTheirFunctions) {
  // An equality and not an implication: it fails both when a kernel runs without the matching
  // scalar functions and when those functions are chosen where no kernel runs.
  EXPECT_EQ(RealFunctionsMatchTheKernels(), EngineSupported(RenderEngine::Avx2));
}

}  // namespace
