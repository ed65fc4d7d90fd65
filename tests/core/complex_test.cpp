#include "formula/complex.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/core/testing.h"

namespace {

const double PiD = 3.141592653589793;

TEST(ComplexConstants, HaveTheirExactBits) {
  EXPECT_EQ(Bits(RealNaN), 0x7FF8000000000000u);
  EXPECT_EQ(Bits(Pi.re), 0x400921FB54442D18u);
  EXPECT_EQ(Bits(Phi.re), 0x3FF9E3779B9486E5u);
  EXPECT_NE(Phi.re, 1.618033988749895);  // the ten decimals as written, not the golden ratio
  EXPECT_TRUE(SameComplex(ImaginaryUnit, {0.0, 1.0}));
}

struct UnaryCase {
  const char* name;
  std::function<Complex(Complex)> op;
  Complex z;
  Complex expected;
  bool exact;  // bit for bit (signs of zeros included) rather than within a few ulps
};

class UnaryOperations : public ::testing::TestWithParam<UnaryCase> {};

TEST_P(UnaryOperations, GiveTheSystemsResult) {
  const UnaryCase& c = GetParam();
  const Complex got = c.op(c.z);
  if (c.exact)
    EXPECT_TRUE(SameComplex(got, c.expected)) << c.name << c.z;
  else
    EXPECT_TRUE(NearComplex(got, c.expected)) << c.name << c.z;
}

const UnaryCase kUnaryCases[] = {
    // Logarithm: zero has phase 1 through the math-error rule for atan2.
    {"log", ComplexLog, {0, 0}, {-Inf, 1.0}, true},
    {"log", ComplexLog, {-1, 0}, {0, PiD}, true},
    {"log", ComplexLog, {0, -1}, {0, -PiD / 2}, true},
    {"log", ComplexLog, {NaN, 1}, {NaN, NaN}, true},
    {"log", ComplexLog, {NaN, NaN}, {NaN, 1.0}, true},  // atan2 of two NaNs is answered with 1
    {"log", ComplexLog, {Inf, NaN}, {Inf, 1.0}, true},
    {"log", ComplexLog, {Inf, 0}, {Inf, 0}, true},
    {"log", ComplexLog, {1e308, 1e308}, {709.542782232446, PiD / 4}, false},  // no overflow
    {"log",
     ComplexLog,
     {1e-320, 0},
     {-736.8272408909739, 1.0},
     false},  // atan2 of two tiny values is 1
    // Square root.
    {"sqrt", ComplexSqrt, {-4, 0}, {0, 2}, true},
    {"sqrt", ComplexSqrt, {0, 0}, {0, 0}, true},
    {"sqrt", ComplexSqrt, {-Inf, 0}, {Inf, Inf}, true},
    {"sqrt", ComplexSqrt, {1, Inf}, {Inf, Inf}, true},
    {"sqrt", ComplexSqrt, {NaN, 1}, {NaN, NaN}, true},
    {"sqrt", ComplexSqrt, {Inf, NaN}, {Inf, Inf}, true},
    {"sqrt", ComplexSqrt, {4, 0}, {2, 0}, true},
    {"sqrt", ComplexSqrt, {0, 2}, {1, 1}, true},
    {"sqrt", ComplexSqrt, {-4, -0.0}, {-0.0, 2}, true},  // -0.0 counts as y >= 0
    {"sqrt", ComplexSqrt, {-4, -9e-300}, {2.25e-300, -2}, false},
    {"sqrt", ComplexSqrt, {-DBL_MAX, 0}, {0, 1.3407807929942596e154}, false},  // no overflow
    {"sqrt",
     ComplexSqrt,
     {4e-320, 0},
     {1.999988867151698e-160, 0},
     false},  // subnormal, no lost bits
    // Sine, cosine and tangent: a zero factor stays zero beside an overflowing one.
    {"sin", ComplexSin, {0, 1000}, {0, Inf}, true},
    {"sin", ComplexSin, {0, 0}, {0, 0}, true},
    {"sin", ComplexSin, {1, 710.5}, {1.5496675607696623e308, 9.950300979231658e307}, false},
    {"cos", ComplexCos, {0, 0}, {1, -0.0}, true},
    {"cos", ComplexCos, {0, -1000}, {Inf, 0}, false},
    {"tan", ComplexTan, {1, 1000}, {0, 1}, true},
    {"tan", ComplexTan, {1, -1000}, {0, -1}, false},
    {"tan", ComplexTan, {0, 0}, {0, 0}, false},
    {"tan", ComplexTan, {PiD / 4, 0}, {0.99999999999999989, 0}, false},
    {"tan", ComplexTan, {1, NaN}, {NaN, NaN}, true},
    // Exponential: overflow to signed infinity, but a finite product stays finite.
    {"exp", ComplexExp, {0, 0}, {1, 0}, true},
    {"exp", ComplexExp, {1000, 0}, {Inf, 0}, true},
    {"exp", ComplexExp, {1000, PiD}, {-Inf, Inf}, true},
    {"exp", ComplexExp, {-1000, 1}, {0, 0}, true},
    {"exp",
     ComplexExp,
     {709.9, 1.0471975511965976},
     {1.0107010280597822e308, 1.7505855318616398e308},
     false},
    // Inverse functions, by this program's own definitions.
    {"acos", ComplexAcos, {0, 0}, {-PiD / 2, 0}, false},
    {"acos", ComplexAcos, {0.5, 0}, {-1.0471975511965979, 0}, false},  // -arccos x on (-1, 1)
    {"asin", ComplexAsin, {0, 0}, {0, 0}, false},
    {"asin", ComplexAsin, {2, 0}, {PiD / 2, -1.3169578969248166}, false},
    {"atan", ComplexAtan, {0, 1}, {NaN, NaN}, true},
    {"atan", ComplexAtan, {1, 0}, {PiD / 4, 0}, false},
    {"neg", ComplexNeg, {1, -0.0}, {-1, 0.0}, true},
    // Exponential at signed zeros, infinities and NaN: (e^x cos y, e^x sin y) with sincos and
    // exp of C; a zero sine stays zero beside an infinite e^x, a NaN factor makes NaN.
    {"exp", ComplexExp, {-0.0, 0}, {1, 0}, true},
    {"exp", ComplexExp, {0, -0.0}, {1, -0.0}, true},
    {"exp", ComplexExp, {Inf, 0}, {Inf, 0}, true},
    {"exp", ComplexExp, {Inf, 2}, {-Inf, Inf}, true},  // cos 2 < 0 < sin 2
    {"exp", ComplexExp, {-Inf, 3}, {-0.0, 0}, true},   // cos 3 < 0 < sin 3, times e^-inf = 0
    {"exp", ComplexExp, {-Inf, NaN}, {NaN, NaN}, true},
    {"exp", ComplexExp, {Inf, NaN}, {NaN, NaN}, true},
    {"exp", ComplexExp, {1, Inf}, {NaN, NaN}, true},  // sin and cos of infinity are NaN
    {"exp", ComplexExp, {NaN, 0}, {NaN, NaN}, true},  // 0 · NaN in the imaginary part
    // Sine and cosine: (sin x cosh y, cos x sinh y) and (cos x cosh y, -sin x sinh y).
    {"sin", ComplexSin, {-0.0, 0}, {-0.0, 0}, true},
    {"sin", ComplexSin, {0, -0.0}, {0, -0.0}, true},
    {"sin", ComplexSin, {0, Inf}, {0, Inf}, true},
    {"sin", ComplexSin, {-0.0, -Inf}, {-0.0, -Inf}, true},
    {"sin", ComplexSin, {3, Inf}, {Inf, -Inf}, true},  // sin 3 > 0 > cos 3
    {"sin", ComplexSin, {Inf, 0}, {NaN, NaN}, true},
    {"sin", ComplexSin, {0, NaN}, {NaN, NaN}, true},  // 0 · NaN: NaN passes through
    {"sin", ComplexSin, {NaN, 0}, {NaN, NaN}, true},
    {"cos", ComplexCos, {-0.0, 0}, {1, 0.0}, true},
    {"cos", ComplexCos, {-0.0, -0.0}, {1, -0.0}, true},
    {"cos", ComplexCos, {0, Inf}, {Inf, -0.0}, true},
    {"cos", ComplexCos, {0, -Inf}, {Inf, 0.0}, true},
    {"cos", ComplexCos, {1, Inf}, {Inf, -Inf}, true},
    {"cos", ComplexCos, {Inf, 0}, {NaN, NaN}, true},
    {"cos", ComplexCos, {0, NaN}, {NaN, NaN}, true},
    // The inverse functions by their formulas: a signed zero loses its sign on the way through
    // the square root and the logarithm, and infinities meet 0 · inf and inf - inf.
    {"asin", ComplexAsin, {-0.0, 0}, {0, 0}, true},
    {"asin", ComplexAsin, {0, -0.0}, {0, 0}, true},
    {"asin", ComplexAsin, {Inf, 0}, {NaN, -Inf}, true},  // log((NaN, inf)) = (inf, 1)
    {"asin", ComplexAsin, {0, Inf}, {NaN, NaN}, true},
    {"asin", ComplexAsin, {NaN, 0}, {NaN, NaN}, true},
    {"acos", ComplexAcos, {0, 0}, {-PiD / 2, -0.0}, true},
    {"acos", ComplexAcos, {-0.0, 0}, {-PiD / 2, -0.0}, true},
    {"acos", ComplexAcos, {Inf, 0}, {NaN, NaN}, true},
    {"acos", ComplexAcos, {0, Inf}, {NaN, NaN}, true},
    {"acos", ComplexAcos, {NaN, 0}, {NaN, NaN}, true},
    {"atan", ComplexAtan, {-0.0, 0}, {0, 0}, true},
    {"atan", ComplexAtan, {0, -0.0}, {0, 0}, true},
    {"atan", ComplexAtan, {0, -1}, {NaN, -Inf}, true},  // log 0 = (-inf, 1), times i/2
    {"atan", ComplexAtan, {Inf, 0}, {NaN, NaN}, true},  // inf/inf in the quotient
    {"atan", ComplexAtan, {0, Inf}, {NaN, NaN}, true},
    {"atan", ComplexAtan, {NaN, 0}, {NaN, NaN}, true},
};

INSTANTIATE_TEST_SUITE_P(Table, UnaryOperations, ::testing::ValuesIn(kUnaryCases),
                         [](const ::testing::TestParamInfo<UnaryCase>& info) {
                           return CaseName(info.index, info.param.name);
                         });

struct BinaryCase {
  const char* name;
  std::function<Complex(Complex, Complex)> op;
  Complex a, b;
  Complex expected;
  bool exact;
};

class BinaryOperations : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(BinaryOperations, GiveTheSystemsResult) {
  const BinaryCase& c = GetParam();
  const Complex got = c.op(c.a, c.b);
  if (c.exact)
    EXPECT_TRUE(SameComplex(got, c.expected)) << c.name << c.a << c.b;
  else
    EXPECT_TRUE(NearComplex(got, c.expected)) << c.name << c.a << c.b;
}

const BinaryCase kBinaryCases[] = {
    // Division: zero and NaN divisors give NaN, never an infinity.
    {"div", ComplexDiv, {1, 0}, {0, 0}, {NaN, NaN}, true},
    {"div", ComplexDiv, {0, 0}, {0, 0}, {NaN, NaN}, true},
    {"div", ComplexDiv, {1, 0}, {Inf, 0}, {0, 0}, true},
    {"div", ComplexDiv, {1, 0}, {Inf, Inf}, {NaN, NaN}, true},
    {"div", ComplexDiv, {1, 0}, {NaN, 1}, {NaN, NaN}, true},
    {"div", ComplexDiv, {1, 0}, {1, NaN}, {NaN, NaN}, true},
    {"div", ComplexDiv, {6, 8}, {3, 4}, {2, 0}, true},
    {"div", ComplexDiv, {1, 1}, {2, 0}, {0.5, 0.5}, true},
    {"div", ComplexDiv, {1e300, 1e300}, {1e300, 1e300}, {1, 0}, true},  // scaled: no overflow
    // Multiplication is the plain four-product formula.
    {"mul", ComplexMul, {2, 3}, {4, 5}, {-7, 22}, true},
    {"mul", ComplexMul, {0, 1}, {Inf, 0}, {NaN, Inf}, true},
    {"add", ComplexAdd, {1, 2}, {3, -4}, {4, -2}, true},
    {"sub", ComplexSub, {1, 2}, {3, -4}, {-2, 6}, true},
    // Power: the real power for a positive real base and real exponent, else exp(b log a).
    {"pow", ComplexPow, {2, 0}, {3, 0}, {8, 0}, true},
    {"pow", ComplexPow, {0, 1}, {2, 0}, {-1, 1.2246467991473532e-16}, true},
    {"pow", ComplexPow, {-8, 0}, {1.0 / 3, 0}, {1.0000000000000002, 1.7320508075688772}, false},
    {"pow", ComplexPow, {2, 0}, {0, 1}, {0.7692389013639721, 0.63896127631363475}, false},
    {"pow", ComplexPow, {1e-310, 0}, {-1, 0}, {0, 0}, true},  // subnormal base: pow's domain rule
    {"pow", ComplexPow, {0, 0}, {2, 0}, {NaN, NaN}, true},    // exp(2·(-inf, 1)): no special case
    // Power at signed zeros, infinities and NaN. A positive real base with a real exponent is
    // C's pow, with its rules (pow(1, NaN) = 1); every other case goes through exp and log.
    {"pow", ComplexPow, {2, 0}, {NaN, 0}, {NaN, 0}, true},
    {"pow", ComplexPow, {1, 0}, {NaN, 0}, {1, 0}, true},
    {"pow", ComplexPow, {2, 0}, {Inf, 0}, {Inf, 0}, true},
    {"pow", ComplexPow, {0.5, 0}, {Inf, 0}, {0, 0}, true},
    {"pow", ComplexPow, {Inf, 0}, {-1, 0}, {0, 0}, true},
    {"pow", ComplexPow, {2, 0}, {-0.0, 0}, {1, 0}, true},
    {"pow", ComplexPow, {NaN, 0}, {0, 0}, {NaN, NaN}, true},  // not C's pow(NaN, 0) = 1
    {"pow", ComplexPow, {0, 1}, {NaN, 0}, {NaN, NaN}, true},
    {"pow", ComplexPow, {2, 0}, {0, Inf}, {NaN, NaN}, true},  // exp((0, inf)): sin inf is NaN
    {"pow", ComplexPow, {-0.0, 0}, {0, 1}, {NaN, NaN}, true},
    // The sign of a zero imaginary part picks the side of the cut along the negative axis.
    {"pow", ComplexPow, {-1, 0.0}, {0.5, 0}, {6.123233995736766e-17, 1}, false},
    {"pow", ComplexPow, {-1, -0.0}, {0.5, 0}, {6.123233995736766e-17, -1}, false},
    {"make", MakeComplex, {1, 5}, {2, 7}, {1, 2}, true},
    {"make", MakeComplex, {0, 1}, {2, 0}, {0, 2}, true},
};

INSTANTIATE_TEST_SUITE_P(Table, BinaryOperations, ::testing::ValuesIn(kBinaryCases),
                         [](const ::testing::TestParamInfo<BinaryCase>& info) {
                           return CaseName(info.index, info.param.name);
                         });

// On the real axis the operations that the arithmetic builds on C's functions give exactly
// C's results, special values included: a sweep against the library itself.
TEST(ComplexOnTheRealAxis, AgreesWithTheCLibrary) {
  const double xs[] = {-Inf, -710.0, -1.0,  -0.0, 0.0, 1e-310, 0.5,
                       3.0,  709.7,  710.0, 1e22, Inf, NaN};
  for (const double x : xs) {
    EXPECT_TRUE(SameDouble(ComplexExp({x, 0}).re, std::exp(x))) << x;
    EXPECT_TRUE(SameDouble(ComplexSin({x, 0}).re, std::sin(x))) << x;
    EXPECT_TRUE(SameDouble(ComplexCos({x, 0}).re, std::cos(x))) << x;
    // C's power serves a positive base only; a subnormal one with an exponent <= 0 is the
    // math-error handler's (result 0).
    if (!(x >= DBL_MIN)) continue;
    for (const double y : xs)
      EXPECT_TRUE(SameDouble(ComplexPow({x, 0}, {y, 0}).re, std::pow(x, y))) << x << "^" << y;
  }
}

TEST(ComplexDivision, UndefinedQuotientIsThePositiveQuietNaN) {
  const Complex q = ComplexDiv({1, 0}, {0, 0});
  EXPECT_EQ(Bits(q.re), 0x7FF8000000000000u);
  EXPECT_EQ(Bits(q.im), 0x7FF8000000000000u);
}

TEST(ComplexAbsolute, HandlesInfinityBeforeNaNAndNeverOverflows) {
  struct Case {
    Complex z;
    double expected;
  };
  const Case cases[] = {
      {{Inf, NaN}, Inf},
      {{NaN, -Inf}, Inf},
      {{NaN, 1}, NaN},
      {{1, NaN}, NaN},
      {{0, 0}, 0},
      {{3, -4}, 5},
      {{-0.0, 0}, 0},
      {{1e308, 1e308}, 1.4142135623730951e308},
      {{3e-320, 4e-320}, 5e-320},
  };
  for (const Case& c : cases) EXPECT_TRUE(SameDouble(ComplexAbs(c.z), c.expected)) << c.z;
}

}  // namespace
