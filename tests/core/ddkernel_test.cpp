// The vector kernels' double-double operations give the scalar double-double path's bits,
// lane for lane, on special and random values and at every block width.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "formula/ddcomplex.h"
#include "formula/ddevaluator.h"
#include "formula/opcodes.h"
#include "formula/zcompiler.h"
#include "model/ddbatchevaluator.h"
#include "model/renderengine.h"
#include "model/vectorkernel.h"

namespace {

// Every DdKernel test is instantiated once for each engine here, whether or not the processor has
// it; SetUp sorts out the ones that cannot run.
constexpr RenderEngine VectorEngines[] = {RenderEngine::Avx2, RenderEngine::Avx512};

// Holds the kernel under test. A skip or a fatal failure in SetUp keeps the test body from
// running, so the bodies use kernel without a null check.
class DdKernel : public ::testing::TestWithParam<RenderEngine> {
 protected:
  void SetUp() override {
    if (!EngineSupported(GetParam()))
      GTEST_SKIP() << "this processor cannot run the " << EngineName(GetParam()) << " kernel";
    kernel = KernelFor(GetParam());
    ASSERT_NE(kernel, nullptr);
  }
  const VectorKernel* kernel = nullptr;
};

// Googletest accepts only letters, digits and underscores in a parameter's name, and no
// duplicates, so EngineName must keep to that for the engines listed above.
std::string EngineParamName(const ::testing::TestParamInfo<RenderEngine>& info) {
  return EngineName(info.param);
}

// Copies the representation so that comparisons tell 0.0 from -0.0 and let a NaN equal a NaN with
// the same payload; == on doubles does neither.
uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Points stored as four parallel arrays, the layout the kernels take. The arrays must keep equal
// lengths, since Size looks at reHi alone and At indexes all four.
struct Points {
  std::vector<double> reHi, reLo, imHi, imLo;
  int32_t Size() const { return static_cast<int32_t>(reHi.size()); }
  void Add(DdComplex z) {
    reHi.push_back(z.re.hi);
    reLo.push_back(z.re.lo);
    imHi.push_back(z.im.hi);
    imLo.push_back(z.im.lo);
  }
  DdComplex At(int32_t i) const { return {{reHi[i], reLo[i]}, {imHi[i], imLo[i]}}; }
  // The pointers lead into the vectors themselves and go stale once Add, Pad or a resize
  // reallocates them, so ask for them again at each call.
  DdArrays Arrays() { return {reHi.data(), reLo.data(), imHi.data(), imLo.data()}; }
  // Pads to whole vectors with copies of the first point.
  void Pad() {
    while (Size() % VectorKernel::LaneMultiple != 0) Add(At(0));
  }
};

// Keeps the pair normalised: the low part is at most half a unit in the last place of the high
// one. For hi = 5, ilogb is 2, so lo stays within 2^-51, and the spacing of doubles there is
// 2^-50.
doubledouble::Dd RandomDd(std::mt19937_64& rng, double scale) {
  std::uniform_real_distribution<double> part(-scale, scale), unit(-1.0, 1.0);
  const double hi = part(rng);
  return {hi, std::ldexp(unit(rng), std::ilogb(hi) - 53)};
}

// Special parts (zeros of both signs, infinities, NaN, huge and tiny, whole numbers, points
// beside π/2, 1, the axes) in every pairing, then random points.
Points TestPoints(int32_t random, double scale, uint64_t seed) {
  const double inf = std::numeric_limits<double>::infinity();
  const doubledouble::Dd parts[] = {
      {0.0, 0.0},   {-0.0, 0.0},    {1.0, 0.0},   {-1.0, 0.0},
      {2.0, 0.0},   {-3.0, 0.0},    {0.5, 1e-20}, {1.5707963267948966, 6.123233995736766e-17},
      {1.0, 1e-25}, {inf, 0.0},     {-inf, 0.0},  {std::nan(""), 0.0},
      {1e300, 0.0}, {1e-300, 0.0},  {800.0, 0.0}, {-750.0, 0.0},
      {3e8, 0.0},   {25.0, -1e-15}, {0.125, 0.0}, {1e-3, 1e-20},
  };
  // The 20 parts in every pairing give 400 points, always first and in the same order; the fixed
  // seed makes the random tail repeatable as well.
  Points p;
  for (const auto& re : parts)
    for (const auto& im : parts) p.Add({re, im});
  std::mt19937_64 rng(seed);
  for (int32_t i = 0; i < random; ++i) p.Add({RandomDd(rng, scale), RandomDd(rng, scale)});
  p.Pad();
  return p;
}

// The partner operands of the binary operations: the same points in another order, and whole
// exponents among them for the powers.
Points Partner(const Points& a, uint64_t seed) {
  Points b;
  std::mt19937_64 rng(seed);
  for (int32_t i = 0; i < a.Size(); ++i) {
    const DdComplex z = a.At((i * 7 + 3) % a.Size());
    // About one partner in four becomes a real whole number from -10 to 10. The cast to int comes
    // before the subtraction because rng() is unsigned: a remainder of 3 has to give -7, not wrap
    // round to a huge value.
    if (rng() % 4 == 0)
      b.Add({{static_cast<double>(static_cast<int>(rng() % 21) - 10), 0.0}, {0.0, 0.0}});
    else
      b.Add(z);
  }
  return b;
}

// ASSERT_EQ leaves only this helper, so a mismatch reports its first differing part and the
// caller's loop goes on to the next point. The hexfloat setting stays on for the rest of the
// message, which shows exact values.
void ExpectSameBits(DdComplex got, DdComplex want, const char* name, DdComplex a) {
  const double g[4] = {got.re.hi, got.re.lo, got.im.hi, got.im.lo};
  const double w[4] = {want.re.hi, want.re.lo, want.im.hi, want.im.lo};
  for (int k = 0; k < 4; ++k)
    ASSERT_EQ(Bits(g[k]), Bits(w[k]))
        << name << " part " << k << " at " << std::hexfloat << a.re.hi << " " << a.re.lo << " "
        << a.im.hi << " " << a.im.lo << ": " << g[k] << ", scalar " << w[k];
}

bool IsSpecial(uint8_t op) {
  return op == opGamma || op == opZeta || op == opErf || op == opLambertW;
}

TEST_P(DdKernel, EachOperationGivesTheScalarBits) {
  Points a = TestPoints(600, 30.0, 28);
  const Points b = Partner(a, 5);
  for (const OpInfo& info : OpTable) {
    const uint8_t op = info.Code;
    if (DdUnaryOf(op) == nullptr && DdBinaryOf(op) == nullptr) continue;
    // Arb is slow: the special functions on the first points only.
    Points x = a;
    if (IsSpecial(op)) {
      // These 128 points all come from the special pairings: six real parts with all 20 imaginary
      // ones, then eight points with real part 0.5 + 1e-20.
      for (auto* v : {&x.reHi, &x.reLo, &x.imHi, &x.imLo}) v->resize(size_t(128));
    }
    Points y = b;
    for (auto* v : {&y.reHi, &y.reLo, &y.imHi, &y.imLo}) v->resize(size_t(x.Size()));
    // Copied for its size; it has storage of its own, so the scalar reference below still reads
    // unchanged inputs.
    Points out = x;
    if (DdUnaryOf(op) != nullptr) {
      ASSERT_TRUE(kernel->DdUnary(op, x.Arrays(), out.Arrays(), x.Size()));
      for (int32_t i = 0; i < x.Size(); ++i)
        ExpectSameBits(out.At(i), DdUnaryOf(op)(x.At(i)), info.Name, x.At(i));
    } else {
      ASSERT_TRUE(kernel->DdBinary(op, x.Arrays(), y.Arrays(), out.Arrays(), x.Size()));
      for (int32_t i = 0; i < x.Size(); ++i)
        ExpectSameBits(out.At(i), DdBinaryOf(op)(x.At(i), y.At(i)), info.Name, x.At(i));
    }
  }
}

// A byte with no double-double operation of the requested arity must be answered with false: opSin
// is good for DdUnary but not for DdBinary.
TEST_P(DdKernel, RefusesBytesWithoutAnOperation) {
  Points a = TestPoints(0, 1.0, 1);
  Points out = a;
  for (const uint8_t op : {uint8_t{opLog10}, uint8_t{opAbs}, uint8_t{opPushZ}, uint8_t{0}})
    EXPECT_FALSE(kernel->DdUnary(op, a.Arrays(), out.Arrays(), a.Size()));
  EXPECT_FALSE(kernel->DdBinary(opSin, a.Arrays(), a.Arrays(), out.Arrays(), a.Size()));
}

// Programs over blocks of every awkward width: the batch evaluator's values are the scalar
// evaluator's, bit for bit, rounded and split alike.
TEST_P(DdKernel, BatchGivesTheScalarEvaluatorsBitsAtEveryWidth) {
  // The bare z checks that a point passes through with both its parts intact when no operation
  // touches it.
  const char16_t* const formulas[] = {
      u"z",
      u"z^2-2",
      u"sin(z)-1",
      u"(z^3+pi*z-0.1)/(z-i)",
      u"exp(z)*log(z)+sqrt(z)^z",
      u"atanh(z)+acosh(z)*asinh(z)-cot(z)+arg(z)*mod(z)",
      u"c(re(z),im(conj(z)))+sec(z)+csc(z)+tan(z)+tanh(z)+atan(z)+asin(z)-acos(z)",
  };
  const Points all = TestPoints(256, 3.0, 99);
  for (const char16_t* text : formulas) {
    zCompiler program;
    ASSERT_FALSE(program.Compile(text));
    DdEvaluator scalar(program);
    DdBatchEvaluator batch(program, kernel);
    ASSERT_FALSE(batch.Failed());
    for (int32_t n : {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 63, 64, 100, 129, 255, 256}) {
      // The start moves with the width, so that different widths meet different points. It stays
      // below Size() - 256, which leaves room for the longest block.
      const int32_t offset = (n * 37) % (all.Size() - 256);
      // Buffers are rounded up to a multiple of eight, so n = 9 gets 16 elements; only the first n
      // results are compared.
      const int32_t padded = (n + 7) / 8 * 8;
      std::vector<double> reHi(all.reHi.begin() + offset, all.reHi.begin() + offset + padded);
      std::vector<double> reLo(all.reLo.begin() + offset, all.reLo.begin() + offset + padded);
      std::vector<double> imHi(all.imHi.begin() + offset, all.imHi.begin() + offset + padded);
      std::vector<double> imLo(all.imLo.begin() + offset, all.imLo.begin() + offset + padded);
      const size_t size = static_cast<size_t>(padded);
      std::vector<double> re(size), im(size), reL(size), imL(size);
      batch.Evaluate(reHi.data(), reLo.data(), imHi.data(), imLo.data(), re.data(), im.data(), n,
                     reL.data(), imL.data());
      // This check has to come before the next Evaluate, which overwrites re and im.
      for (int32_t i = 0; i < n; ++i) {
        const DdComplex z = {{reHi[i], reLo[i]}, {imHi[i], imLo[i]}};
        ExpectSameBits({{re[i], reL[i]}, {im[i], imL[i]}}, scalar.Evaluate(z), "batch", z);
      }
      // Without the low-part outputs the results are plain doubles, and they must match the scalar
      // value after DdToComplex has rounded it.
      batch.Evaluate(reHi.data(), reLo.data(), imHi.data(), imLo.data(), re.data(), im.data(), n);
      for (int32_t i = 0; i < n; ++i) {
        const Complex w = DdToComplex(scalar.Evaluate({{reHi[i], reLo[i]}, {imHi[i], imLo[i]}}));
        ASSERT_EQ(Bits(re[i]), Bits(w.re)) << n << " " << i;
        ASSERT_EQ(Bits(im[i]), Bits(w.im)) << n << " " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, DdKernel, ::testing::ValuesIn(VectorEngines), EngineParamName);

}  // namespace
