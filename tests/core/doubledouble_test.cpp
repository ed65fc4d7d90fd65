#include "formula/doubledouble.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using doubledouble::Dd;

struct DdCase {
  const char* what;
  Dd got;
  Dd want;           // mpmath at 50 digits, split into two doubles
  double tolerance;  // relative
};

// The primitives that log Γ and the phases of ζ and erf rely on keep about 100 bits: an error
// of 1e-16 (a plain double step) anywhere in them fails here.
TEST(DoubleDouble, PrimitivesKeepAHundredBits) {
  using namespace doubledouble;
  Dd s, c;
  SinCos({1.5, 0.0}, &s, &c);
  const DdCase cases[] = {
      {"exp 1", Exp({1.0, 0.0}), {2.7182818284590451, 1.4456468917292502e-16}, 1e-30},
      {"exp -600 scaled by 2^900",
       [] {
         const Dd e = Exp({-600.0, 0.0});
         return Dd{std::ldexp(e.hi, 900), std::ldexp(e.lo, 900)};
       }(),
       {22403040068.687931, 5.3905845338528301e-07},
       1e-29},
      {"log 10", Log({10.0, 0.0}), {2.3025850929940459, -2.1707562233822494e-16}, 1e-30},
      {"log 1e30", Log({1e30, 0.0}), {69.077552789821368, 2.3894001516931599e-15}, 1e-30},
      {"atan2(1, 1)", Atan2(1.0, 1.0), {0.78539816339744828, 3.061616997868383e-17}, 1e-30},
      {"atan2(1e15, 3)", Atan2(1e15, 3.0), {1.5707963267948937, -5.2187796017225333e-17}, 1e-30},
      {"sin 1.5", s, {0.99749498660405445, -1.4558643538840918e-17}, 1e-30},
      {"cos 1.5", c, {0.070737201667702906, 3.6835120752255687e-18}, 1e-29},
  };
  for (const DdCase& t : cases) {
    const Dd d = Sub(t.got, t.want);
    EXPECT_LE(std::fabs(d.hi), t.tolerance * std::fabs(t.want.hi)) << t.what << ": off by " << d.hi;
  }
}

// Reduction mod 2π stays exact to 1e-15 for phases up to 2^62 and says when it cannot.
TEST(DoubleDouble, ReducesHugePhases) {
  double phase = 0.0;
  ASSERT_TRUE(doubledouble::ReduceTwoPi({1e18, 0.0}, &phase));
  EXPECT_NEAR(phase, -1.4521461422284583, 1e-15);
  ASSERT_TRUE(doubledouble::ReduceTwoPi({0x1p+61, 0.0}, &phase));
  EXPECT_NEAR(phase, 1.9605453209001322, 1e-15);
  EXPECT_FALSE(doubledouble::ReduceTwoPi({0x1p+64, 0.0}, &phase));
}

}  // namespace
