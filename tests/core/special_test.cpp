#include "formula/special.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/testing.h"

namespace {

using Function = Complex (*)(Complex);

struct Row {
  Complex z;
  Complex w;
};

struct FixtureSet {
  std::string name;
  std::vector<Row> rows;
};

// The sets of a table written by fixtures/make_special_fixtures.py.
std::vector<FixtureSet> ReadFixture(const std::string& file) {
  std::ifstream in(std::string(CHROMAPLANE_FIXTURES) + "/" + file);
  std::vector<FixtureSet> sets;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# set ", 0) == 0) {
      sets.push_back({line.substr(6), {}});
      continue;
    }
    if (line.empty() || line[0] == '#' || sets.empty()) continue;
    std::istringstream fields(line);
    std::string part[4];
    fields >> part[0] >> part[1] >> part[2] >> part[3];
    double v[4];
    for (int i = 0; i < 4; ++i) v[i] = std::strtod(part[i].c_str(), nullptr);
    sets.back().rows.push_back({{v[0], v[1]}, {v[2], v[3]}});
  }
  return sets;
}

double Modulus(Complex z) {
  return std::hypot(z.re, z.im);
}

// |erf'(z)·z|: the error that a relative perturbation of z by one unit causes, the floor of
// the relative error next to a zero of erf, where the problem itself is ill-conditioned.
double ErfConditionFloor(Complex z) {
  const Complex e = ComplexExp({(z.im - z.re) * (z.im + z.re), -2.0 * z.re * z.im});
  return 1.1283791670955126 * Modulus(e) * Modulus(z);
}

struct AccuracyCase {
  const char* file;
  Function f;
  const char* set;
  double tolerance;
  double (*floor)(Complex);  // nullptr: plain relative error
};

void PrintTo(const AccuracyCase& c, std::ostream* out) {
  *out << c.file << ":" << c.set;
}

class SpecialAccuracy : public ::testing::TestWithParam<AccuracyCase> {};

// The tolerances are the accuracies the README states: Γ and W₀ 1e-12, ζ 1e-10, erf 1e-13
// within |z| <= 5 and on the real axis, 1e-12 elsewhere; the far sets reach to the edges of
// the stated boxes (parts up to 1e15 for Γ and ζ, 1e9 for erf).
TEST_P(SpecialAccuracy, MatchesTheHighPrecisionTable) {
  const AccuracyCase& c = GetParam();
  const std::vector<FixtureSet> sets = ReadFixture(c.file);
  const FixtureSet* set = nullptr;
  for (const FixtureSet& s : sets)
    if (s.name == c.set) set = &s;
  ASSERT_NE(set, nullptr) << "no set " << c.set << " in " << c.file;
  ASSERT_GE(set->rows.size(), 10u);
  double worst = 0.0;
  Row worstRow{};
  for (const Row& row : set->rows) {
    const Complex w = c.f(row.z);
    double scale = Modulus(row.w);
    if (c.floor != nullptr) scale = std::fmax(scale, c.floor(row.z));
    const double error = Modulus({w.re - row.w.re, w.im - row.w.im}) / scale;
    if (!(error <= worst)) {  // NaN is the worst
      worst = error;
      worstRow = row;
    }
  }
  std::cout << std::setprecision(3) << c.file << " " << c.set << ": worst relative error " << worst
            << " over " << set->rows.size() << " points\n";
  EXPECT_LE(worst, c.tolerance) << std::setprecision(17) << "at z = " << worstRow.z
                                << ", reference " << worstRow.w << ", got " << c.f(worstRow.z);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, SpecialAccuracy,
    ::testing::Values(AccuracyCase{"gamma.txt", ComplexGamma, "random", 1e-12, nullptr},
                      AccuracyCase{"gamma.txt", ComplexGamma, "small", 1e-12, nullptr},
                      AccuracyCase{"gamma.txt", ComplexGamma, "real", 1e-12, nullptr},
                      AccuracyCase{"gamma.txt", ComplexGamma, "poles", 1e-12, nullptr},
                      AccuracyCase{"gamma.txt", ComplexGamma, "imaginary", 1e-12, nullptr},
                      AccuracyCase{"gamma.txt", ComplexGamma, "large", 1e-12, nullptr},
                      AccuracyCase{"gamma.txt", ComplexGamma, "far", 1e-12, nullptr},
                      AccuracyCase{"gamma.txt", ComplexGamma, "left-far", 1e-12, nullptr},
                      AccuracyCase{"gamma.txt", ComplexGamma, "edges", 1e-12, nullptr},
                      AccuracyCase{"zeta.txt", ComplexZeta, "random", 1e-10, nullptr},
                      AccuracyCase{"zeta.txt", ComplexZeta, "small", 1e-10, nullptr},
                      AccuracyCase{"zeta.txt", ComplexZeta, "critical", 1e-10, nullptr},
                      AccuracyCase{"zeta.txt", ComplexZeta, "real", 1e-10, nullptr},
                      AccuracyCase{"zeta.txt", ComplexZeta, "near-pole", 1e-10, nullptr},
                      AccuracyCase{"zeta.txt", ComplexZeta, "trivial-zeros", 1e-10, nullptr},
                      AccuracyCase{"zeta.txt", ComplexZeta, "strip", 1e-10, nullptr},
                      AccuracyCase{"zeta.txt", ComplexZeta, "high", 1e-10, nullptr},
                      AccuracyCase{"zeta.txt", ComplexZeta, "left-far", 1e-10, nullptr},
                      AccuracyCase{"zeta.txt", ComplexZeta, "right-far", 1e-10, nullptr},
                      AccuracyCase{"erf.txt", ComplexErf, "inner", 1e-13, nullptr},
                      AccuracyCase{"erf.txt", ComplexErf, "real", 1e-13, nullptr},
                      AccuracyCase{"erf.txt", ComplexErf, "near-zeros", 1e-13, ErfConditionFloor},
                      AccuracyCase{"erf.txt", ComplexErf, "random", 1e-12, nullptr},
                      AccuracyCase{"erf.txt", ComplexErf, "imaginary", 1e-12, nullptr},
                      AccuracyCase{"erf.txt", ComplexErf, "diagonal", 1e-12, nullptr},
                      AccuracyCase{"erf.txt", ComplexErf, "far", 1e-12, nullptr},
                      AccuracyCase{"lambertw.txt", ComplexLambertW, "random", 1e-12, nullptr},
                      AccuracyCase{"lambertw.txt", ComplexLambertW, "small", 1e-12, nullptr},
                      AccuracyCase{"lambertw.txt", ComplexLambertW, "real", 1e-12, nullptr},
                      AccuracyCase{"lambertw.txt", ComplexLambertW, "cut", 1e-12, nullptr},
                      AccuracyCase{"lambertw.txt", ComplexLambertW, "near-cut", 1e-12, nullptr},
                      AccuracyCase{"lambertw.txt", ComplexLambertW, "branch-point", 1e-12, nullptr},
                      AccuracyCase{"lambertw.txt", ComplexLambertW, "large", 1e-12, nullptr},
                      AccuracyCase{"lambertw.txt", ComplexLambertW, "tiny", 1e-12, nullptr}),
    [](const ::testing::TestParamInfo<AccuracyCase>& info) {
      return CaseName(info.index, std::string(info.param.file) + "_" + info.param.set);
    });

// f(conj z) = conj f(z) bit for bit, at every finite value of every table (the cuts of W₀
// included: the sign of the zero picks the side). Poles are the one complex infinity.
TEST(SpecialSymmetry, ConjugateArgumentGivesConjugateValue) {
  const struct {
    const char* file;
    Function f;
  } functions[] = {{"gamma.txt", ComplexGamma},
                   {"zeta.txt", ComplexZeta},
                   {"erf.txt", ComplexErf},
                   {"lambertw.txt", ComplexLambertW}};
  for (const auto& fn : functions)
    for (const FixtureSet& set : ReadFixture(fn.file))
      for (const Row& row : set.rows) {
        const Complex w = fn.f(row.z);
        const Complex v = fn.f({row.z.re, -row.z.im});
        EXPECT_TRUE(SameComplex(v, {w.re, -w.im})) << fn.file << " at " << row.z;
      }
}

// erf is odd, bit for bit.
TEST(SpecialSymmetry, ErfIsOdd) {
  for (const FixtureSet& set : ReadFixture("erf.txt"))
    for (const Row& row : set.rows) {
      const Complex w = ComplexErf(row.z);
      EXPECT_TRUE(SameComplex(ComplexErf({-row.z.re, -row.z.im}), {-w.re, -w.im})) << row.z;
    }
}

struct SpecialValue {
  const char* name;
  Function f;
  Complex z;
  Complex expected;
  bool exact;  // bit for bit, signs of zeros included; else within 16 ulps per part
};

void PrintTo(const SpecialValue& c, std::ostream* out) {
  *out << c.name << c.z;
}

class SpecialValues : public ::testing::TestWithParam<SpecialValue> {};

TEST_P(SpecialValues, AreTheConventionalOnes) {
  const SpecialValue& c = GetParam();
  const Complex w = c.f(c.z);
  if (c.exact)
    EXPECT_TRUE(SameComplex(w, c.expected));
  else
    EXPECT_TRUE(NearComplex(w, c.expected, 16));
}

const double E1 = -0.36787944117144233;  // the double next to -1/e, 1.2e-17 beyond it

INSTANTIATE_TEST_SUITE_P(
    Table, SpecialValues,
    ::testing::Values(
        // Γ: poles are (+inf, +0) whatever the sign of the zero; real on the axis with the
        // argument's zero; overflow to an infinity, underflow to zero.
        SpecialValue{"gamma", ComplexGamma, {0.0, 0.0}, {Inf, 0.0}, true},
        SpecialValue{"gamma", ComplexGamma, {-0.0, -0.0}, {Inf, 0.0}, true},
        SpecialValue{"gamma", ComplexGamma, {-1.0, 0.0}, {Inf, 0.0}, true},
        SpecialValue{"gamma", ComplexGamma, {-170.0, -0.0}, {Inf, 0.0}, true},
        SpecialValue{"gamma", ComplexGamma, {-1e300, 0.0}, {Inf, 0.0}, true},
        SpecialValue{"gamma", ComplexGamma, {0.5, 0.0}, {1.7724538509055161, 0.0}, false},
        SpecialValue{"gamma", ComplexGamma, {0.5, -0.0}, {1.7724538509055161, -0.0}, false},
        SpecialValue{"gamma", ComplexGamma, {171.7, 0.0}, {Inf, 0.0}, true},
        SpecialValue{"gamma", ComplexGamma, {Inf, 0.0}, {Inf, 0.0}, true},
        SpecialValue{"gamma", ComplexGamma, {Inf, -0.0}, {Inf, -0.0}, true},
        SpecialValue{"gamma", ComplexGamma, {Inf, 1.0}, {NaN, NaN}, true},
        SpecialValue{"gamma", ComplexGamma, {-Inf, 0.0}, {NaN, NaN}, true},
        SpecialValue{"gamma", ComplexGamma, {-Inf, 2.0}, {0.0, 0.0}, true},
        SpecialValue{"gamma", ComplexGamma, {3.0, -Inf}, {0.0, 0.0}, true},
        SpecialValue{"gamma", ComplexGamma, {NaN, 0.0}, {NaN, NaN}, true},
        SpecialValue{"gamma", ComplexGamma, {1e20, 1e20}, {NaN, NaN}, true},
        SpecialValue{"gamma", ComplexGamma, {-1e20, 0.5}, {0.0, 0.0}, true},
        // Beyond parts of 1e15 log Γ has lost its phase: NaN, but for the positive axis and
        // an underflow.
        SpecialValue{"gamma", ComplexGamma, {1e16, 1e16}, {NaN, NaN}, true},
        SpecialValue{"gamma", ComplexGamma, {2e15, 0.0}, {Inf, 0.0}, true},
        SpecialValue{"gamma", ComplexGamma, {-1e15 - 0.5, -0.0}, {0.0, -0.0}, true},
        // ζ: the pole, ζ(0), trivial zeros, 1 at +inf, NaN far up the strip.
        SpecialValue{"zeta", ComplexZeta, {1.0, 0.0}, {Inf, 0.0}, true},
        SpecialValue{"zeta", ComplexZeta, {1.0, -0.0}, {Inf, 0.0}, true},
        SpecialValue{"zeta", ComplexZeta, {0.0, 0.0}, {-0.5, 0.0}, true},
        SpecialValue{"zeta", ComplexZeta, {-0.0, -0.0}, {-0.5, -0.0}, true},
        SpecialValue{"zeta", ComplexZeta, {-2.0, 0.0}, {0.0, 0.0}, true},
        SpecialValue{"zeta", ComplexZeta, {-40.0, -0.0}, {0.0, -0.0}, true},
        SpecialValue{"zeta", ComplexZeta, {-1000.0, 0.0}, {0.0, 0.0}, true},
        SpecialValue{"zeta", ComplexZeta, {2.0, 0.0}, {1.6449340668482264, 0.0}, false},
        SpecialValue{"zeta", ComplexZeta, {-1.0, 0.0}, {-0.083333333333333329, 0.0}, false},
        SpecialValue{"zeta", ComplexZeta, {Inf, 0.0}, {1.0, 0.0}, true},
        SpecialValue{"zeta", ComplexZeta, {Inf, -3.0}, {1.0, 0.0}, true},
        SpecialValue{"zeta", ComplexZeta, {-Inf, 0.0}, {NaN, NaN}, true},
        SpecialValue{"zeta", ComplexZeta, {0.5, Inf}, {NaN, NaN}, true},
        SpecialValue{"zeta", ComplexZeta, {0.5, 1000.0}, {NaN, NaN}, true},
        SpecialValue{"zeta", ComplexZeta, {NaN, 0.0}, {NaN, NaN}, true},
        SpecialValue{"zeta", ComplexZeta, {1000.0, 0.0}, {1.0, 0.0}, true},
        // An overflow to the left is the infinity with ζ's phase (the value is
        // 1.35e309 - 5.45e309i), real on the real axis; beyond parts of 1e15 only the real
        // axis keeps its phase.
        SpecialValue{"zeta", ComplexZeta, {-260.5, 1.0}, {Inf, -Inf}, true},
        SpecialValue{"zeta", ComplexZeta, {-300.5, 0.0}, {-Inf, 0.0}, true},
        SpecialValue{"zeta", ComplexZeta, {-300.5, -0.0}, {-Inf, -0.0}, true},
        SpecialValue{"zeta", ComplexZeta, {-2e15, 3.0}, {NaN, NaN}, true},
        // erf: odd, ±1 along the real axis at infinity, ±i·inf on the imaginary axis.
        SpecialValue{"erf", ComplexErf, {0.0, 0.0}, {0.0, 0.0}, true},
        SpecialValue{"erf", ComplexErf, {-0.0, 0.0}, {-0.0, 0.0}, true},
        SpecialValue{"erf", ComplexErf, {0.0, -0.0}, {0.0, -0.0}, true},
        SpecialValue{"erf", ComplexErf, {30.0, 0.0}, {1.0, 0.0}, true},
        SpecialValue{"erf", ComplexErf, {Inf, 0.0}, {1.0, 0.0}, true},
        SpecialValue{"erf", ComplexErf, {-Inf, -0.0}, {-1.0, -0.0}, true},
        SpecialValue{"erf", ComplexErf, {Inf, 5.0}, {1.0, 0.0}, true},
        SpecialValue{"erf", ComplexErf, {0.0, Inf}, {0.0, Inf}, true},
        SpecialValue{"erf", ComplexErf, {-0.0, -30.0}, {-0.0, -Inf}, true},
        SpecialValue{"erf", ComplexErf, {1.0, Inf}, {NaN, NaN}, true},
        SpecialValue{"erf", ComplexErf, {1e300, 1.0}, {1.0, 0.0}, true},
        // erfc is 4e-11 here, its phase 2e20 beyond any reduction.
        SpecialValue{"erf", ComplexErf, {1e10, 1e10}, {NaN, NaN}, true},
        SpecialValue{"erf", ComplexErf, {NaN, 0.0}, {NaN, NaN}, true},
        SpecialValue{"erf", ComplexErf, {0.0, 1.0}, {0.0, 1.6504257587975429}, false},
        // W₀: the branch point, the cut from both sides, 0 and the infinities.
        SpecialValue{"lambertw", ComplexLambertW, {0.0, 0.0}, {0.0, 0.0}, true},
        SpecialValue{"lambertw", ComplexLambertW, {-0.0, -0.0}, {-0.0, -0.0}, true},
        SpecialValue{"lambertw", ComplexLambertW, {1.0, 0.0}, {0.56714329040978384, 0.0}, false},
        SpecialValue{"lambertw",
                     ComplexLambertW,
                     {-1.0, 0.0},
                     {-0.31813150520476413, 1.3372357014306895},
                     false},
        SpecialValue{"lambertw",
                     ComplexLambertW,
                     {-1.0, -0.0},
                     {-0.31813150520476413, -1.3372357014306895},
                     false},
        SpecialValue{"lambertw", ComplexLambertW, {E1, 0.0}, {-1.0, 8.2200797148366183e-09}, false},
        SpecialValue{
            "lambertw", ComplexLambertW, {E1, -0.0}, {-1.0, -8.2200797148366183e-09}, false},
        SpecialValue{"lambertw", ComplexLambertW, {1e305, 0.0}, {695.74347234500658, 0.0}, false},
        SpecialValue{"lambertw",
                     ComplexLambertW,
                     {-1e303, 1e303},
                     {691.4910008419829, 2.3527920121702355},
                     false},
        SpecialValue{"lambertw", ComplexLambertW, {Inf, 0.0}, {Inf, 0.0}, true},
        SpecialValue{"lambertw", ComplexLambertW, {-Inf, 0.0}, {Inf, 3.141592653589793}, true},
        SpecialValue{"lambertw", ComplexLambertW, {-Inf, -0.0}, {Inf, -3.141592653589793}, true},
        SpecialValue{"lambertw", ComplexLambertW, {NaN, 1.0}, {NaN, NaN}, true}),
    [](const ::testing::TestParamInfo<SpecialValue>& info) {
      return CaseName(info.index, std::string(info.param.name) + "_" + CaseName(0, info.param.z));
    });

// Beyond the double range the value is an infinity with Γ's phase (here the first quadrant),
// not NaN; near the trivial zeros ζ changes sign through an exact zero.
TEST(SpecialValues, OverflowKeepsThePhase) {
  const Complex g = ComplexGamma({1e6, 1.0});
  EXPECT_EQ(g.re, Inf);
  EXPECT_EQ(g.im, Inf);
  const Complex e = ComplexErf({3.0, 40.0});
  EXPECT_TRUE(std::isinf(e.re) && std::isinf(e.im)) << e;
  const Complex z = ComplexZeta({0.5, 14.134725141734693});  // the first non-trivial zero
  EXPECT_LT(Modulus(z), 1e-14);
}

}  // namespace
