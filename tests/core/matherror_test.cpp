/*
 * Checks how the real square root, arctangent and power functions answer arguments outside their
 * domain. One test hands error records straight to the handler; the others call the wrappers and
 * look only at the values that come back, down to the sign of a NaN.
 */
#include "formula/matherror.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/core/testing.h"

namespace {

TEST(MathErrorHandler, AnswersDomainErrorsOfItsThreeFunctionsOnly) {
  struct Case {
    MathErrorKind kind;
    const char* name;
    double arg1;
    bool handled;
    double result;
  };
  // A case is handled only if both kind and name match: atan2 is answered for Domain but refused
  // for Singularity. The root of -9 becomes 3, the root of its magnitude.
  const Case cases[] = {
      {MathErrorKind::Domain, "sqrt", -9.0, true, 3.0},
      {MathErrorKind::Domain, "atan2", 0.0, true, 1.0},
      {MathErrorKind::Domain, "pow", 0.0, true, 0.0},
      {MathErrorKind::Domain, "log", -1.0, false, 42.0},
      {MathErrorKind::Overflow, "pow", 1e300, false, 42.0},
      {MathErrorKind::TotalLoss, "sin", 1e300, false, 42.0},
      {MathErrorKind::Singularity, "atan2", 0.0, false, 42.0},
  };
  for (const Case& c : cases) {
    // Result starts at 42, so a refused case must leave it alone: log of -1 returns false and
    // still reads 42.
    MathError e{c.kind, c.name, c.arg1, 0.0, 42.0};
    EXPECT_EQ(MathErrorHandler(e), c.handled) << c.name;
    EXPECT_EQ(e.Result, c.result) << c.name;
  }
}

TEST(RealFunctions, RouteTheirDomainCasesThroughTheHandler) {
  struct Case {
    const char* what;
    double got;
    double expected;
  };
  // Subnormals count as zero here: atan2(1e-310, 0) gives 1 like atan2(0, 0), while 1e-300 is
  // still an ordinary number.
  const Case cases[] = {
      {"atan2(0, 0)", RealAtan2(0.0, 0.0), 1.0},
      {"atan2(-0, -0)", RealAtan2(-0.0, -0.0), 1.0},
      {"atan2(subnormal, 0)", RealAtan2(1e-310, 0.0), 1.0},
      {"atan2(inf, inf)", RealAtan2(Inf, Inf), 1.0},
      {"atan2(nan, nan)", RealAtan2(NaN, NaN), 1.0},
      {"atan2(nan, -inf)", RealAtan2(NaN, -Inf), 1.0},
      {"atan2(1, nan)", RealAtan2(1.0, NaN), NaN},
      {"atan2(1, 0)", RealAtan2(1.0, 0.0), 1.5707963267948966},
      {"atan2(0, -1)", RealAtan2(0.0, -1.0), 3.141592653589793},
      {"atan2(1e-300, 1e-300)", RealAtan2(1e-300, 1e-300), 0.7853981633974483},
      {"sqrt(-9)", RealSqrt(-9.0), 3.0},
      {"sqrt(-0)", RealSqrt(-0.0), -0.0},
      {"sqrt(4)", RealSqrt(4.0), 2.0},
      {"pow(0, 0)", RealPow(0.0, 0.0), 0.0},
      {"pow(0, -1)", RealPow(0.0, -1.0), 0.0},
      {"pow(subnormal, 0)", RealPow(1e-310, 0.0), 0.0},
      {"pow(-8, 0.5)", RealPow(-8.0, 0.5), 0.0},
      {"pow(-8, 3)", RealPow(-8.0, 3.0), -512.0},
      {"pow(0, 2)", RealPow(0.0, 2.0), 0.0},
      {"pow(2, 10)", RealPow(2.0, 10.0), 1024.0},
      {"pow(-2, inf)", RealPow(-2.0, Inf), Inf},
  };
  // A plain equality check would fail the row that expects NaN, since NaN never equals itself.
  for (const Case& c : cases)
    EXPECT_TRUE(SameDouble(c.got, c.expected)) << c.what << " = " << c.got;
}

TEST(RealFunctions, SquareRootOfASignedNaNIsAPositiveNaN) {
  const double negativeNaN = -NaN;
  // Makes sure the input really carries a sign bit; otherwise the last check would prove nothing.
  ASSERT_TRUE(std::signbit(negativeNaN));
  const double root = RealSqrt(negativeNaN);
  EXPECT_TRUE(std::isnan(root));
  EXPECT_FALSE(std::signbit(root));
}

}  // namespace
