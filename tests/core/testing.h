#ifndef CHROMAPLANE_TESTS_CORE_TESTING_H
#define CHROMAPLANE_TESTS_CORE_TESTING_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>

#include "formula/complex.h"

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

inline uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline std::ostream& operator<<(std::ostream& out, const Complex& z) {
  return out << "(" << z.re << ", " << z.im << ")";
}

// The same double: NaN matches any NaN, and the sign of a zero counts.
inline bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

inline ::testing::AssertionResult SameComplex(Complex actual, Complex expected) {
  if (SameDouble(actual.re, expected.re) && SameDouble(actual.im, expected.im))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::hexfloat << "got " << actual << ", want " << expected;
}

// Equal up to a few units in the last place, with NaN matching NaN and zeros of either sign
// matching.
inline ::testing::AssertionResult NearComplex(Complex actual, Complex expected, double ulps = 4) {
  auto near = [&](double a, double e) {
    if (std::isnan(a) || std::isnan(e)) return std::isnan(a) && std::isnan(e);
    if (std::isinf(a) || std::isinf(e)) return a == e;
    const double scale = std::fmax(std::fabs(e), std::numeric_limits<double>::min());
    return std::fabs(a - e) <= ulps * std::numeric_limits<double>::epsilon() * scale;
  };
  if (near(actual.re, expected.re) && near(actual.im, expected.im))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::hexfloat << "got " << actual << ", want " << expected;
}

#endif
