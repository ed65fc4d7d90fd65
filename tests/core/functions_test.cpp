/*
 * Checks the elementary complex functions in three ways: against a table of reference values, at
 * special points where signs of zero, poles and overflow decide the result, and through the
 * compiler that turns their names into opcodes. The first two call the functions directly through
 * pointers, so a failure there lies in the arithmetic; the last compares emitted bytes and
 * evaluates one formula, so it covers the names and how tightly they bind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "formula/complex.h"
#include "formula/functiontable.h"
#include "formula/zcompiler.h"
#include "tests/core/testing.h"

namespace {

struct Named {
  const char* name;
  Complex (*f)(Complex);
};

// The names must match the first field of the fixture's rows, and an entry added here needs more
// than 400 rows there. ComplexRe, ComplexIm and ComplexConj are checked among the special values
// instead.
const Named Elementary[] = {
    {"sinh", ComplexSinh},   {"cosh", ComplexCosh},   {"tanh", ComplexTanh},
    {"asinh", ComplexAsinh}, {"acosh", ComplexAcosh}, {"atanh", ComplexAtanh},
    {"sec", ComplexSec},     {"csc", ComplexCsc},     {"cot", ComplexCot},
    {"arg", ComplexArg},     {"mod", ComplexMod},
};

// |w - want| / |want|, the normwise relative error; a zero must be met exactly.
double RelativeError(Complex w, Complex want) {
  // Measuring the whole number rather than each part forgives a lost tiny part beside a large one:
  // {1, 0} for {1, 1e-20} is off by only 1e-20. A NaN result gives NaN or Inf here, and both fail
  // the comparison with the tolerance.
  const double size = std::hypot(want.re, want.im);
  const double difference = std::hypot(w.re - want.re, w.im - want.im);
  return size == 0.0 ? (difference == 0.0 ? 0.0 : Inf) : difference / size;
}

// Reference values from mpmath at 40 digits (fixtures/make_elementary_fixtures.py): random
// points with parts up to 30, the axes, near 0, near the branch points and beside the cuts.
TEST(ElementaryFunctions, MatchTheHighPrecisionReference) {
  std::ifstream in(CHROMAPLANE_FIXTURES "/elementary.txt");
  ASSERT_TRUE(in) << "fixture missing";
  std::map<std::string, Complex (*)(Complex)> byName;
  for (const Named& n : Elementary) byName[n.name] = n.f;
  std::map<std::string, double> worst;
  std::map<std::string, int> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    Complex z, want;
    fields >> name >> z.re >> z.im >> want.re >> want.im;
    // Must come before the lookup below: operator[] would insert a null pointer for an unknown
    // name, and the call would go through it. It also stops at a row with a missing or malformed
    // number.
    ASSERT_TRUE(fields && byName.count(name)) << line;
    const Complex got = byName[name](z);
    const double error = RelativeError(got, want);
    ++rows[name];
    // std::max keeps its first argument when the second is NaN, so a NaN error does not show in
    // worst; the expectation below reports it.
    worst[name] = std::max(worst[name], error);
    EXPECT_LE(error, 1e-13) << name << std::hexfloat << z << ": got " << got << ", want " << want;
  }
  for (const Named& n : Elementary) {
    // A function without rows counts 0 here, so a truncated fixture or a misspelt name cannot pass
    // unnoticed.
    EXPECT_GT(rows[n.name], 400) << n.name;
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", worst[n.name]);
    // Goes into the test report only and has no effect on whether the test passes.
    RecordProperty(std::string("worst_") + n.name, text);
  }
}

// The values that no reference table decides: zeros, poles, the signs of zero on the cuts
// (the C library's conventions), overflow, NaN.
TEST(ElementaryFunctions, SpecialValues) {
  struct Case {
    Complex (*f)(Complex);
    const char* what;
    Complex z, want;
  };
  // asinh(2i) approached from the right, about 1.317 + iπ/2, taken from the C library. The other
  // cases on the cut follow by symmetry: the left side negates the real part, the lower cut the
  // imaginary part.
  const Complex casinhUp = {std::asinh(std::complex<double>(0.0, 2.0)).real(),
                            std::asinh(std::complex<double>(0.0, 2.0)).imag()};
  // a2, about 1.317, is the real part of acosh on both sides of its cut at -2; only the imaginary
  // part, π or -π, changes with the side.
  const double a2 = std::acosh(2.0), t2 = std::atanh(0.5);
  const double halfPi = Pi.re / 2;
  // clang-format off
  const Case cases[] = {
      {ComplexSinh, "sinh 0", {0.0, 0.0}, {0.0, 0.0}},
      {ComplexSinh, "sinh -0", {-0.0, 0.0}, {-0.0, 0.0}},
      {ComplexSinh, "sinh overflow on the axis", {800.0, 0.0}, {Inf, 0.0}},
      {ComplexSinh, "sinh overflow", {-800.0, 0.5}, {-Inf, Inf}},
      {ComplexCosh, "cosh 0", {0.0, 0.0}, {1.0, 0.0}},
      {ComplexCosh, "cosh overflow", {800.0, -0.5}, {Inf, -Inf}},
      {ComplexTanh, "tanh 0", {0.0, 0.0}, {0.0, 0.0}},
      {ComplexTanh, "tanh far right", {1000.0, 1.0}, {1.0, 0.0}},
      {ComplexTanh, "tanh far left", {-1000.0, -1.0}, {-1.0, -0.0}},
      {ComplexAsinh, "asinh 0", {0.0, 0.0}, {0.0, 0.0}},
      {ComplexAsinh, "asinh on the cut, right side", {0.0, 2.0}, casinhUp},
      {ComplexAsinh, "asinh on the cut, left side", {-0.0, 2.0}, {-casinhUp.re, casinhUp.im}},
      {ComplexAsinh, "asinh on the lower cut", {0.0, -2.0}, {casinhUp.re, -casinhUp.im}},
      {ComplexAsinh, "asinh i", {0.0, 1.0}, {0.0, halfPi}},
      {ComplexAcosh, "acosh 1", {1.0, 0.0}, {0.0, 0.0}},
      {ComplexAcosh, "acosh on the cut, above", {-2.0, 0.0}, {a2, Pi.re}},
      {ComplexAcosh, "acosh on the cut, below", {-2.0, -0.0}, {a2, -Pi.re}},
      {ComplexAcosh, "acosh 0", {0.0, 0.0}, {0.0, halfPi}},
      {ComplexAtanh, "atanh 0", {0.0, 0.0}, {0.0, 0.0}},
      {ComplexAtanh, "atanh 1", {1.0, 0.0}, {Inf, 0.0}},
      {ComplexAtanh, "atanh -1", {-1.0, 0.0}, {-Inf, 0.0}},
      {ComplexAtanh, "atanh 1/2", {0.5, 0.0}, {t2, 0.0}},
      {ComplexAtanh, "atanh on the cut, above", {2.0, 0.0}, {std::atanh(std::complex<double>(2.0, 0.0)).real(), halfPi}},
      {ComplexAtanh, "atanh on the cut, below", {2.0, -0.0}, {std::atanh(std::complex<double>(2.0, 0.0)).real(), -halfPi}},
      {ComplexSec, "sec 0", {0.0, 0.0}, {1.0, 0.0}},
      {ComplexCsc, "csc pole at 0", {0.0, 0.0}, {Inf, 0.0}},
      {ComplexCsc, "csc pole at -0", {-0.0, 0.0}, {Inf, 0.0}},
      {ComplexCot, "cot pole at 0", {0.0, 0.0}, {Inf, 0.0}},
      {ComplexSec, "sec underflows far above", {0.5, 800.0}, {0.0, 0.0}},
      {ComplexCsc, "csc underflows far below", {0.5, -800.0}, {0.0, 0.0}},
      {ComplexSec, "sec of NaN", {NaN, 1.0}, {NaN, NaN}},
      {ComplexRe, "re", {-2.5, 3.0}, {-2.5, 0.0}},
      {ComplexRe, "re of NaN", {NaN, 3.0}, {NaN, 0.0}},
      {ComplexIm, "im", {-2.5, -0.0}, {-0.0, 0.0}},
      {ComplexIm, "im of infinity", {1.0, -Inf}, {-Inf, 0.0}},
      {ComplexConj, "conj", {1.0, 0.0}, {1.0, -0.0}},
      {ComplexConj, "conj of NaN", {NaN, -Inf}, {NaN, Inf}},
      {ComplexArg, "arg -1", {-1.0, 0.0}, {Pi.re, 0.0}},
      {ComplexArg, "arg -1 from below", {-1.0, -0.0}, {Pi.re, 0.0}},
      {ComplexArg, "arg 0", {0.0, 0.0}, {0.0, 0.0}},
      {ComplexArg, "arg -0", {-0.0, -0.0}, {0.0, 0.0}},
      {ComplexArg, "arg -i", {0.0, -1.0}, {-halfPi, 0.0}},
      {ComplexArg, "arg of a tiny number", {-0x1p-1070, 0x1p-1070}, {3 * Pi.re / 4, 0.0}},
      {ComplexArg, "arg of NaN", {NaN, 1.0}, {NaN, 0.0}},
      {ComplexMod, "mod without overflow", {3e300, -4e300}, {5e300, 0.0}},
      {ComplexMod, "mod of infinity beside NaN", {NaN, -Inf}, {Inf, 0.0}},
      {ComplexMod, "mod of NaN", {NaN, 1.0}, {NaN, 0.0}},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_TRUE(NearComplex(c.f(c.z), c.want, 2)) << c.what;
  // The signs of zero on the cuts are the point of those cases.
  EXPECT_TRUE(std::signbit(ComplexAsinh({-0.0, 2.0}).re));
  // The input's negative zero alone selects this side: acosh(-2 + 0i) has the imaginary part π,
  // acosh(-2 - 0i) has -π.
  EXPECT_TRUE(std::signbit(ComplexAcosh({-2.0, -0.0}).im));
  EXPECT_TRUE(std::signbit(ComplexAtanh({2.0, -0.0}).im));
}

// Each new name compiles, in any case, to its one opcode after its argument, and evaluates
// to its function; the names are words of their own (a longer word stays unknown).
TEST(ElementaryFunctions, EveryExtraNameCompilesToItsOperation) {
  for (const FunctionInfo& f : FunctionTable) {
    if (!f.Extra) continue;
    std::u16string lower, upper;
    for (const char* c = f.Name; *c; ++c) {
      lower += char16_t(*c);
      // The cast matters because toupper is undefined for a negative char other than EOF.
      upper += char16_t(std::toupper(static_cast<unsigned char>(*c)));
    }
    for (const std::u16string& name : {lower, upper}) {
      zCompiler c;
      EXPECT_FALSE(c.Compile(name + u"(z)")) << f.Name;
      // Compile returns true on an error. The length is asserted because the next two lines read
      // both bytes: the argument's push first, then the operation that consumes it.
      ASSERT_EQ(c.CodeLen, 2) << f.Name;
      EXPECT_EQ(c.Code[0], opPushZ);
      EXPECT_EQ(c.Code[1], f.Op) << f.Name;
    }
    zCompiler longer;
    // The digit belongs to the word, so sinh2 is one unknown symbol and not sinh followed by 2.
    // The message gives it in capitals although it was typed in lower case.
    EXPECT_TRUE(longer.Compile(lower + u"2(z)"));
    EXPECT_EQ(longer.ErrorMessage, u"unknown symbol:" + upper + u"2");
  }
  zCompiler c;
  // Without parentheses the function takes only z and the power applies to its result: (sinh z)^2,
  // not sinh(z^2).
  ASSERT_FALSE(c.Compile(u"Sinh z^2"));
  const Complex s = ComplexSinh({0.5, 0.25});
  EXPECT_TRUE(SameComplex(c.Evaluate({0.5, 0.25}), ComplexPow(s, {2.0, 0.0})));
}

}  // namespace
