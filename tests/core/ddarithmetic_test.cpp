// The double-double operations against mpmath at 80 digits (fixtures/make_dd_fixtures.py):
// random points, small ones, and points 1e-25 from the zeros where deep zooms look.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formula/ddcomplex.h"
#include "formula/ddevaluator.h"
#include "formula/special.h"
#include "formula/zcompiler.h"

namespace {

using doubledouble::Dd;

// The error |w - ref| allowed: Relative·|ref| + Absolute. Absolute is for acos and acosh at
// their branch point 1, where the value (about √(2(z - 1)), 1e-13 at 1e-25 from it) is formed
// from a logarithm near 1 and keeps an absolute error below 1e-33.
struct Bound {
  const char* name;
  double relative;
  double absolute;
};

constexpr Bound Bounds[] = {
    {"neg", 0.0, 0.0},     {"add", 1e-31, 0.0},     {"sub", 1e-31, 0.0},
    {"mul", 1e-31, 0.0},   {"div", 1e-31, 0.0},     {"pow", 1e-28, 0.0},
    {"sin", 1e-28, 0.0},   {"cos", 1e-28, 0.0},     {"tan", 1e-28, 0.0},
    {"exp", 1e-28, 0.0},   {"log", 1e-28, 0.0},     {"sqrt", 1e-28, 0.0},
    {"asin", 1e-28, 0.0},  {"acos", 1e-28, 1e-32},  {"atan", 1e-28, 0.0},
    {"sinh", 1e-28, 0.0},  {"cosh", 1e-28, 0.0},    {"tanh", 1e-28, 0.0},
    {"asinh", 1e-28, 0.0}, {"acosh", 1e-28, 1e-32}, {"atanh", 1e-28, 0.0},
    {"sec", 1e-28, 0.0},   {"csc", 1e-28, 0.0},     {"cot", 1e-28, 0.0},
    {"re", 0.0, 0.0},      {"im", 0.0, 0.0},        {"conj", 0.0, 0.0},
    {"arg", 1e-28, 0.0},   {"mod", 1e-28, 0.0},     {"gamma", 1e-30, 0.0},
    {"zeta", 1e-30, 0.0},  {"erf", 1e-30, 0.0},     {"lambertw", 1e-30, 0.0},
};

double Error(DdComplex w, DdComplex ref) {
  const double re = doubledouble::ToDouble(doubledouble::Sub(w.re, ref.re));
  const double im = doubledouble::ToDouble(doubledouble::Sub(w.im, ref.im));
  return std::hypot(re, im);
}

DdComplex ReadPoint(std::istringstream& in) {
  DdComplex z;
  in >> z.re.hi >> z.re.lo >> z.im.hi >> z.im.lo;
  return z;
}

std::map<std::string, DdUnaryOperation> UnaryByName() {
  return {{"neg", DdNeg},     {"sin", DdSin},     {"cos", DdCos},     {"tan", DdTan},
          {"exp", DdExp},     {"log", DdLog},     {"sqrt", DdSqrt},   {"asin", DdAsin},
          {"acos", DdAcos},   {"atan", DdAtan},   {"sinh", DdSinh},   {"cosh", DdCosh},
          {"tanh", DdTanh},   {"asinh", DdAsinh}, {"acosh", DdAcosh}, {"atanh", DdAtanh},
          {"sec", DdSec},     {"csc", DdCsc},     {"cot", DdCot},     {"re", DdRe},
          {"im", DdIm},       {"conj", DdConj},   {"arg", DdArg},     {"mod", DdMod},
          {"gamma", DdGamma}, {"zeta", DdZeta},   {"erf", DdErf},     {"lambertw", DdLambertW}};
}

std::map<std::string, DdBinaryOperation> BinaryByName() {
  return {{"add", DdAdd}, {"sub", DdSub}, {"mul", DdMul}, {"div", DdDiv}, {"pow", DdPow}};
}

TEST(DoubleDoubleOperations, MatchMpmathWithinTheirBounds) {
  std::ifstream in(CHROMAPLANE_FIXTURES "/doubledouble_ops.txt");
  ASSERT_TRUE(in) << "fixture missing";
  const auto unary = UnaryByName();
  const auto binary = BinaryByName();
  std::map<std::string, Bound> bounds;
  for (const Bound& b : Bounds) bounds.emplace(b.name, b);
  std::map<std::string, int> rows;
  std::map<std::string, double> worst;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    const auto bound = bounds.find(name);
    if (bound == bounds.end()) continue;
    DdComplex w;
    DdComplex a = ReadPoint(fields);
    if (unary.count(name)) {
      w = unary.at(name)(a);
    } else {
      const DdComplex b = ReadPoint(fields);
      w = binary.at(name)(a, b);
    }
    const DdComplex ref = ReadPoint(fields);
    ASSERT_FALSE(fields.fail()) << line;
    const double size = std::hypot(doubledouble::ToDouble(ref.re), doubledouble::ToDouble(ref.im));
    const double error = Error(w, ref);
    ++rows[name];
    if (size > 0.0) worst[name] = std::max(worst[name], error / size);
    EXPECT_LE(error, bound->second.relative * size + bound->second.absolute)
        << line << "\n got " << w.re.hi << " " << w.re.lo << " " << w.im.hi << " " << w.im.lo;
  }
  for (const Bound& b : Bounds) {
    EXPECT_GT(rows[b.name], 20) << b.name;
    std::cout << b.name << ": " << rows[b.name] << " points, worst relative error " << worst[b.name]
              << "\n";
  }
}

// The constants keep their value as written: a literal's decimal digits, π to 32 digits.
TEST(DoubleDoubleEvaluator, ConstantsCarryTheirLowParts) {
  struct Case {
    const char16_t* text;
    Dd value;
  };
  const Case cases[] = {
      {u"0.1", {0.1, -5.551115123125783e-18}},
      {u"pi", {3.141592653589793, 1.2246467991473532e-16}},
      {u"phi", {1.6180339887, 7.45131501389551e-17}},
      {u"2.5", {2.5, 0.0}},
      {u"1.23456789012345678901234567e5", {123456.78901234567, 4.337103962732879e-12}},
      {u"7e20", {7e20, 0.0}},
  };
  for (const Case& c : cases) {
    zCompiler program;
    ASSERT_FALSE(program.Compile(c.text));
    const DdComplex w = EvaluateDd(program, {{0.0, 0.0}, {0.0, 0.0}});
    EXPECT_EQ(w.re.hi, c.value.hi) << std::u16string(c.text).size();
    EXPECT_NEAR(w.re.lo, c.value.lo, std::fabs(c.value.hi) * 1e-31);
  }
}

// z² - 2 at a double-double point 1e-25 beside √2 is about 2√2·1e-25: the double evaluation
// gives 0 or 4e-16 there, the double-double one the value to seven digits (mpmath): z·z is
// rounded to 106 bits, an error up to 2^-105·2 = 5e-32, which the subtraction then exposes.
TEST(DoubleDoubleEvaluator, ResolvesAZeroBelowDoublePrecision) {
  zCompiler program;
  ASSERT_FALSE(program.Compile(u"z*z-2"));
  const DdComplex w = EvaluateDd(program, {{1.4142135623730951, -9.6672933034529e-17}, {0.0, 0.0}});
  EXPECT_NEAR(doubledouble::ToDouble(w.re), 2.8284308978945876e-25, 5e-32);
  EXPECT_EQ(w.im.hi, 0.0);
}

TEST(DoubleDoubleEvaluator, FailsAsTheDoubleEvaluatorDoes) {
  const char16_t* const failing[] = {u"log10(z)", u"int(z)", u"abs(z)"};
  for (const char16_t* text : failing) {
    zCompiler program;
    program.Compile(text);
    DdEvaluator evaluator(program);
    const DdComplex w = evaluator.Evaluate({{1.0, 0.0}, {1.0, 0.0}});
    EXPECT_TRUE(evaluator.Error());
    EXPECT_TRUE(std::isnan(w.re.hi) && std::isnan(w.im.hi));
  }
  zCompiler empty;
  empty.Compile(u"");
  const DdComplex w = EvaluateDd(empty, {{1.0, 0.0}, {1.0, 0.0}});
  EXPECT_EQ(w.re.hi, 0.0);
  EXPECT_EQ(w.im.hi, 0.0);
}

}  // namespace

namespace {

struct Pair {
  const char* name;
  DdUnaryOperation dd;
  Complex (*single)(Complex);
};

// At a point that is a double, each double-double operation agrees with the double operation to
// the double's accuracy, on its cuts too (the same side, the same signs of zero): the picture
// does not jump where a zoom passes from double to double-double. Where the double operation
// is ±inf, NaN or 0, the double-double value is that very value.
TEST(DoubleDoubleOperations, AgreeWithTheDoublePathAtDoublePoints) {
  const Pair pairs[] = {
      {"sin", DdSin, ComplexSin},       {"cos", DdCos, ComplexCos},
      {"tan", DdTan, ComplexTan},       {"exp", DdExp, ComplexExp},
      {"log", DdLog, ComplexLog},       {"sqrt", DdSqrt, ComplexSqrt},
      {"asin", DdAsin, ComplexAsin},    {"acos", DdAcos, ComplexAcos},
      {"atan", DdAtan, ComplexAtan},    {"sinh", DdSinh, ComplexSinh},
      {"cosh", DdCosh, ComplexCosh},    {"tanh", DdTanh, ComplexTanh},
      {"asinh", DdAsinh, ComplexAsinh}, {"acosh", DdAcosh, ComplexAcosh},
      {"atanh", DdAtanh, ComplexAtanh}, {"sec", DdSec, ComplexSec},
      {"csc", DdCsc, ComplexCsc},       {"cot", DdCot, ComplexCot},
      {"arg", DdArg, ComplexArg},       {"mod", DdMod, ComplexMod},
      {"neg", DdNeg, ComplexNeg},       {"conj", DdConj, ComplexConj},
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double parts[] = {0.0,  -0.0, 1.0, -1.0, 0.5,  -2.0,  3.0,    -7.25, 1e-3,  0.2,
                          20.0, 1e8,  1e9, inf,  -inf, 1e300, 1e-300, 710.0, -800.0};
  std::vector<Complex> points;
  for (double re : parts)
    for (double im : parts) points.push_back({re, im});
  points.push_back({std::nan(""), 1.0});
  for (int k = 0; k < 200; ++k)
    points.push_back({std::sin(k * 1.7) * 6.0, std::cos(k * 2.3) * 6.0});
  for (const Pair& p : pairs) {
    for (const Complex z : points) {
      const Complex want = p.single(z);
      const Complex got = DdToComplex(p.dd(DdFromComplex(z)));
      const double parts2[2][2] = {{got.re, want.re}, {got.im, want.im}};
      for (const auto& part : parts2) {
        const double g = part[0], w = part[1];
        std::ostringstream where;
        where << p.name << " at (" << z.re << ", " << z.im << ")";
        if (g == w) continue;
        // The double formulas of asin, acos and atan cancel for large |z| (√(1 - z²) against
        // i·z) and for tiny ones (a logarithm of 1 + iz); the double-double ones keep more
        // digits there (the double ones may even overflow or vanish), and so next to the
        // branch points ±1.
        const double size = std::hypot(z.re, z.im);
        const bool nearBranchPoint =
            std::hypot(z.re - 1.0, z.im) < 1e-3 || std::hypot(z.re + 1.0, z.im) < 1e-3;
        const bool cancels = (p.dd == DdAsin || p.dd == DdAcos || p.dd == DdAtan) &&
                             (size > 30.0 || size < 1e-3 || nearBranchPoint);
        if (cancels) continue;
        if (std::isnan(w)) {
          EXPECT_TRUE(std::isnan(g)) << where.str() << " got " << g;
        } else if (std::isinf(w) || w == 0.0) {
          // The scale of the value: a zero part beside a large other part may be a rounding.
          const double scale = std::hypot(want.re, want.im);
          if (std::isinf(w) || !(scale > 0.0) || std::isinf(scale))
            EXPECT_EQ(g, w) << where.str();
          else
            EXPECT_LE(std::fabs(g), 1e-14 * scale) << where.str();
        } else {
          EXPECT_LE(std::fabs(g - w), 1e-13 * std::hypot(want.re, want.im))
              << where.str() << " got " << g << " want " << w;
        }
      }
    }
  }
}

}  // namespace

namespace {

// Where Arb gives no finite value (the poles, a zero met exactly), beyond its range and at
// non-finite points, the special functions take the double path's values.
TEST(DoubleDoubleSpecialFunctions, TakeTheDoubleValuesWhereArbHasNone) {
  struct Case {
    DdUnaryOperation dd;
    Complex (*single)(Complex);
    Complex z;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {DdGamma, ComplexGamma, {-1.0, 0.0}},      {DdGamma, ComplexGamma, {0.0, 0.0}},
      {DdGamma, ComplexGamma, {2e4, 1.0}},       {DdGamma, ComplexGamma, {inf, 0.0}},
      {DdZeta, ComplexZeta, {1.0, 0.0}},         {DdZeta, ComplexZeta, {-2.0, 0.0}},
      {DdZeta, ComplexZeta, {0.5, 3e4}},         {DdErf, ComplexErf, {std::nan(""), 0.0}},
      {DdErf, ComplexErf, {5e4, 5e4}},           {DdLambertW, ComplexLambertW, {-inf, 0.0}},
      {DdLambertW, ComplexLambertW, {1e5, 0.0}},
  };
  for (const Case& c : cases) {
    const Complex want = c.single(c.z);
    const DdComplex got = c.dd(DdFromComplex(c.z));
    const Complex rounded = DdToComplex(got);
    if (std::isnan(want.re))
      EXPECT_TRUE(std::isnan(rounded.re)) << c.z.re << " " << c.z.im;
    else
      EXPECT_EQ(rounded.re, want.re) << c.z.re << " " << c.z.im;
    if (std::isnan(want.im))
      EXPECT_TRUE(std::isnan(rounded.im)) << c.z.re << " " << c.z.im;
    else
      EXPECT_EQ(rounded.im, want.im) << c.z.re << " " << c.z.im;
  }
}

// Next to a zero the value keeps its relative accuracy: ζ beside its first zero on the
// critical line, Γ beside its pole, erf and W beside 0 (mpmath, 1e-25 away: the fixture's deep
// points), and neighbouring points 1e-27 apart give distinct values.
TEST(DoubleDoubleSpecialFunctions, TellNeighboursApartBesideAZero) {
  const DdComplex a = {{0.5, 0.0}, {14.134725141734695, -1.0e-25}};
  const DdComplex b = {{0.5, 0.0}, {14.134725141734695, -1.01e-25}};
  const DdComplex wa = DdZeta(a), wb = DdZeta(b);
  const double da = std::hypot(wa.re.hi, wa.im.hi), db = std::hypot(wb.re.hi, wb.im.hi);
  EXPECT_GT(da, 0.0);
  EXPECT_NE(da, db);
  EXPECT_LT(da, 1e-14);
}

}  // namespace
