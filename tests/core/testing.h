#ifndef CHROMAPLANE_TESTS_CORE_TESTING_H
#define CHROMAPLANE_TESTS_CORE_TESTING_H

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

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

// A readable name for row index of a table of cases, for INSTANTIATE_TEST_SUITE_P: the index
// (which keeps names unique) and text, with operators spelt out and every other character
// that a test name cannot hold turned into '_' ("3_z_pow_2_plus_1").
template <typename Char>
std::string CaseName(size_t index, const std::basic_string<Char>& text) {
  struct Spelling {
    char symbol;
    const char* word;
  };
  static const Spelling spellings[] = {{'+', "plus"},  {'-', "minus"}, {'*', "times"},
                                       {'/', "div"},   {'^', "pow"},   {'.', "point"},
                                       {',', "comma"}, {'(', ""},      {')', ""}};
  std::string name = std::to_string(index) + "_";
  auto separate = [&name] {
    if (name.back() != '_') name += '_';
  };
  for (const Char ch : text) {
    const auto c = static_cast<unsigned long>(ch);
    if (c < 128 && std::isalnum(static_cast<int>(c))) {
      name += static_cast<char>(c);
      continue;
    }
    separate();
    for (const Spelling& s : spellings)
      if (c == static_cast<unsigned char>(s.symbol) && *s.word != '\0') {
        name += s.word;
        separate();
      }
    if (name.size() > 48) break;
  }
  while (name.back() == '_') name.pop_back();
  return name;
}

inline std::string CaseName(size_t index, const char* text) {
  return CaseName(index, std::string(text));
}

inline std::string CaseName(size_t index, Complex z) {
  std::ostringstream text;
  text << z.re << "_i" << z.im;
  return CaseName(index, text.str());
}

#endif
