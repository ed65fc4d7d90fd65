#include "formula/special.h"

#include <cmath>
#include <limits>

#include "formula/doubledouble.h"
#include "formula/scalarlanes.h"
#include "formula/specialforms.h"

namespace {

using doubledouble::Dd;

constexpr double Infinity = std::numeric_limits<double>::infinity();

bool IsNaN(Complex z) {
  return std::isnan(z.re) || std::isnan(z.im);
}

// Beyond this phase of an overflowing exp the phase is not known to a radian's fraction.
constexpr double PhaseLimit = 0x1p+40;
// Up to these parts log Γ (of size |z|·ln|z|) and the phases of ζ's reflection keep an
// absolute error below 1e-14 in double-double; beyond, only an underflow is certain.
constexpr double DoubleDoubleLimit = 1e15;
constexpr double OverflowExponent = 709.78;
constexpr double UnderflowExponent = -745.2;

struct DdComplex {
  Dd re, im;
};

// An infinity in the direction of the phase, times sign: a part is ±0 where the phase's
// cosine or sine is zero, never NaN.
Complex InfinityWithPhase(double phase, double sign) {
  const double c = sign * std::cos(phase), s = sign * std::sin(phase);
  return {c == 0.0 ? c : std::copysign(Infinity, c), s == 0.0 ? s : std::copysign(Infinity, s)};
}

// sign·exp(l) for a logarithm in double-double: the phase reduced mod 2π in double-double,
// so that it stays right however large Im l is. NaN where the phase is lost (|Im l| beyond
// 2^62) and the modulus does not underflow.
Complex ExpOfDd(DdComplex l, double sign) {
  double phase;
  if (!doubledouble::ReduceTwoPi(l.im, &phase))
    return l.re.hi < UnderflowExponent ? Complex{0.0, 0.0} : Complex{RealNaN, RealNaN};
  if (l.re.hi > OverflowExponent) return InfinityWithPhase(phase, sign);
  const double m = sign * std::exp(l.re.hi) * (1.0 + l.re.lo);
  return {m * std::cos(phase), m * std::sin(phase)};
}

// log Γ(w) for Re w >= 1/2 and |w| >= 16, w = x + iy with x in double-double: Stirling's
// series (w - 1/2)·ln w - w + ln √(2π) + Σ B_2k/(2k(2k - 1)·w^(2k-1)), the sum to k = 8
// (below 1e-19 there) in double, the rest in double-double.
DdComplex LogGammaStirling(Dd x, double y) {
  using namespace doubledouble;
  // ln(x + iy) = ln(x.hi + iy) + x.lo/(x.hi + iy) to 1e-32
  const Dd square = Add(TwoProd(x.hi, x.hi), TwoProd(y, y));
  const double r2 = square.hi;
  Dd lr = Mul(Log(square), 0.5);
  Dd theta = Atan2(y, x.hi);
  lr = Add(lr, x.lo * x.hi / r2);
  theta = Add(theta, -x.lo * y / r2);
  const Dd xm = Add(x, -0.5);
  Dd re = Add(Sub(Sub(Mul(xm, lr), Mul(theta, y)), x), HalfLnTwoPi);
  Dd im = Add(Add(Mul(xm, theta), Mul(lr, y)), -y);
  const Complex u = ComplexDiv({1.0, 0.0}, {x.hi, y});
  const Complex u2 = ComplexMul(u, u);
  static constexpr double Bernoulli[] = {
      0.083333333333333329,    -0.0027777777777777779, 0.00079365079365079365,
      -0.00059523809523809529, 0.00084175084175084171, -0.0019175269175269176,
      0.00641025641025641,     -0.029550653594771242,
  };
  Complex series = {Bernoulli[7], 0.0};
  for (int k = 6; k >= 0; --k) series = ComplexAdd(ComplexMul(series, u2), {Bernoulli[k], 0.0});
  series = ComplexMul(series, u);
  return {Add(re, series.re), Add(im, series.im)};
}

// ln sin(πz) from LogSinPi, with its real part π|y| - ln 2 redone in double-double where
// LogSinPi takes its far branch (that part grows with |y|, the rest stays below 2π).
Dd LogSinPiReal(Complex z, Complex ls) {
  using namespace doubledouble;
  if (std::fabs(complexforms::PiValue * z.im) > 7.0 * complexforms::PiValue)
    return Sub(Mul(doubledouble::Pi, std::fabs(z.im)), doubledouble::LnTwo);
  return {ls.re, 0.0};
}

// log Γ(z) in double-double and the sign with Γ = sign·exp(log Γ), for |z| >= 32 and
// |Re z| < 2^52 (exact reduction of sin πz): Stirling on the right, the reflection
// Γ(z) = π/(sin(πz)·Γ(1 - z)) on the left.
DdComplex GammaLogDd(Complex z, double* sign) {
  using namespace doubledouble;
  *sign = 1.0;
  if (z.re >= 0.5) return LogGammaStirling({z.re, 0.0}, z.im);
  const DdComplex lg = LogGammaStirling(TwoSum(1.0, -z.re), -z.im);
  const Complex ls = complexforms::LogSinPi<ScalarLanes>(z, sign);
  return {Sub(Sub(LnPi, LogSinPiReal(z, ls)), lg.re), Sub({-ls.im, 0.0}, lg.im)};
}

Complex GammaOutside(Complex z) {
  if (IsNaN(z)) return {RealNaN, RealNaN};
  if (ScalarLanes::Mask(complexforms::GammaPoles<ScalarLanes>(z)) && std::isfinite(z.re))
    return {Infinity, 0.0};
  if (std::isinf(z.re) || std::isinf(z.im)) {
    // Γ decays like e^(-π|y|/2) towards ±i·inf and like 1/Γ(1 - x) towards -inf off the axis.
    if (std::isinf(z.im) && z.re != Infinity) return {0.0, 0.0};
    if (z.re == -Infinity && z.im != 0.0) return {0.0, 0.0};
    if (z.re == Infinity && z.im == 0.0) return {Infinity, z.im};
    return {RealNaN, RealNaN};
  }
  // Every double beyond 2^52 is an integer: off the axis Γ has underflowed long before.
  if (z.re < -0x1p+52) return {0.0, 0.0};
  const double big = std::fmax(std::fabs(z.re), std::fabs(z.im));
  if (big <= complexforms::GammaDoubleLimit) {
    bool ordinary;
    return complexforms::GammaCore<ScalarLanes>(z, &ordinary);
  }
  if (big > DoubleDoubleLimit) {
    // log Γ in double is still right to a few units in its size, enough to see an underflow
    // or the overflow on the positive axis; anything else has lost its digits.
    double sign;
    const Complex lg = complexforms::GammaLog<ScalarLanes>(z, &sign);
    if (lg.re < -1000.0) return {0.0, z.im == 0.0 ? z.im : 0.0};
    if (z.im == 0.0 && z.re > 0.0) return {Infinity, z.im};
    return {RealNaN, RealNaN};
  }
  double sign;
  const DdComplex lg = GammaLogDd(z, &sign);
  const Complex g = ExpOfDd(lg, sign);
  return {g.re, z.im == 0.0 ? z.im : g.im};
}

// erf w = 1 - erfc w on the first quadrant where the phase -2ab of e^(-w²) is large
// (|w| > 45, the asymptotic series): erfc w = exp(b² - a² + ln F - 2iab + i arg F), with
// b² - a² and the phase in double-double. NaN where the phase is lost (2ab beyond 2^62).
Complex ErfFarQuadrant(double a, double b) {
  using namespace doubledouble;
  const Complex lf = ComplexLog(complexforms::ErfcScaledAsymptotic<ScalarLanes>({a, b}));
  const Dd exponent = Add(Sub(TwoProd(b, b), TwoProd(a, a)), lf.re);
  const Dd phase = Add(Mul(TwoProd(a, b), -2.0), lf.im);
  const Complex e = ExpOfDd({exponent, phase}, 1.0);
  if (std::isinf(e.re) || std::isinf(e.im)) return {-e.re, -e.im};
  return {1.0 - e.re, -e.im};
}

Complex ErfOutside(Complex z) {
  if (IsNaN(z)) return {RealNaN, RealNaN};
  const double a = std::fabs(z.re), b = std::fabs(z.im);
  const double sx = std::signbit(z.re) ? -1.0 : 1.0, sy = std::signbit(z.im) ? -1.0 : 1.0;
  if (std::isinf(a)) {
    if (std::isinf(b)) return {RealNaN, RealNaN};
    return {sx, sy * 0.0};
  }
  if (a == 0.0 && b > 27.0) return {z.re, sy * Infinity};  // i·erfi(y) overflows
  if (std::isinf(b)) return {RealNaN, RealNaN};
  // erfc = e^(-z²)·F with |F| about 1/(|z|√π) and the phase -2ab + arg F.
  const double exponent = (b - a) * (b + a) - std::log(std::hypot(a, b));
  if (exponent < -40.0) return {sx, sy * 0.0};
  if (std::hypot(a, b) > 1e150) return {RealNaN, RealNaN};
  if (2.0 * a * b <= complexforms::ErfPhaseLimit) {
    bool ordinary;
    return complexforms::ErfCore<ScalarLanes>(z, &ordinary);
  }
  const Complex r = ErfFarQuadrant(a, b);
  return {sx * r.re, sy * r.im};
}

// W₀ for huge moduli, where e·z + 1 and w·e^w overflow: Newton on w + ln w = ln z from the
// asymptotic guess.
Complex LambertWHuge(Complex z) {
  const Complex l1 = ComplexLog(z);
  const Complex l2 = ComplexLog(l1);
  Complex w = ComplexAdd(ComplexSub(l1, l2), ComplexDiv(l2, l1));
  for (int step = 0; step < 4; ++step) {
    const Complex g = ComplexSub(ComplexAdd(w, ComplexLog(w)), l1);
    const Complex d = ComplexAdd({1.0, 0.0}, ComplexDiv({1.0, 0.0}, w));
    w = ComplexSub(w, ComplexDiv(g, d));
  }
  return w;
}

Complex LambertWOutside(Complex z) {
  if (IsNaN(z)) return {RealNaN, RealNaN};
  if (std::isinf(z.re) || std::isinf(z.im)) return {Infinity, ComplexLog(z).im};
  const double big = std::fmax(std::fabs(z.re), std::fabs(z.im));
  if (big < 1e-20) return z;  // W₀(z) = z - z² + ...: exact in double, signed zeros kept
  if (big > 1e300) return LambertWHuge(z);
  bool ordinary;
  return complexforms::LambertWCore<ScalarLanes>(z, &ordinary);
}

// ln k - LogOfInteger[k - 1] for k = 1 ... 16 (mpmath): ln k in double-double.
constexpr double LogOfIntegerLow[] = {
    0,
    2.3190468138462996e-17,
    -9.07129723500153e-17,
    4.6380936276925991e-17,
    9.2800816910859016e-17,
    4.3499798250963347e-17,
    7.3235862079049068e-17,
    1.8059370687790465e-16,
    -1.814259447000306e-16,
    -2.1707562233822494e-16,
    -1.2535842114231609e-16,
    -4.4332036073089308e-17,
    -2.5580975097208856e-18,
    2.0744863268002772e-16,
    2.0878445608437204e-18,
    9.2761872553851982e-17,
};

// ζ(u) = Σ k^-u, 16 terms: for Re u >= 20 the rest is below 1e-22. The phases -Im u·ln k are
// reduced in double-double; where that fails (|Im u| beyond 1e18) the terms past 1 are known
// to be below 2^-64 only for Re u >= 64.
Complex ZetaDirect(Complex u) {
  Complex sum = {0.0, 0.0};
  for (int k = 16; k >= 1; --k) {
    const Dd l = {complexforms::LogOfInteger[k - 1], LogOfIntegerLow[k - 1]};
    double phase;
    if (!doubledouble::ReduceTwoPi(doubledouble::Mul(l, -u.im), &phase))
      return u.re >= 64.0 ? Complex{1.0, 0.0} : Complex{RealNaN, RealNaN};
    const double m = std::exp(-u.re * l.hi);
    sum = ComplexAdd(sum, {m * std::cos(phase), m * std::sin(phase)});
  }
  return sum;
}

// ζ(s) for Re s <= -19 from ζ(u), u = 1 - s, Re u >= 20: the functional equation
// ζ(s) = sign·exp(ln 2 + (s - 1)·ln 2π + ln Γ(u) + ln sin(πs/2))·ζ(u), the logarithm in
// double-double so that its phase, of size |s|·ln|s|, stays right; an overflow is the
// infinity with ζ's phase.
Complex ZetaLeft(Complex s) {
  using namespace doubledouble;
  const Dd ur = TwoSum(1.0, -s.re);
  const Complex zu = ZetaDirect({ur.hi, -s.im});
  if (IsNaN(zu)) return zu;
  const DdComplex lg = LogGammaStirling(ur, -s.im);
  double sign;
  const Complex half = {0.5 * s.re, 0.5 * s.im};
  const Complex ls = complexforms::LogSinPi<ScalarLanes>(half, &sign);
  const Complex lz = ComplexLog(zu);
  const Dd re = Add(Add(Add(Mul(TwoSum(s.re, -1.0), LnTwoPi), LnTwo), lg.re),
                    Add(LogSinPiReal(half, ls), lz.re));
  const Dd im = Add(Add(Mul(LnTwoPi, s.im), lg.im), ls.im + lz.im);
  return ExpOfDd({re, im}, sign);
}

Complex ZetaOutside(Complex s) {
  if (IsNaN(s)) return {RealNaN, RealNaN};
  if (s.re == 1.0 && s.im == 0.0) return {Infinity, 0.0};
  if (std::isinf(s.re) || std::isinf(s.im)) {
    if (s.re == Infinity && std::isfinite(s.im)) return {1.0, s.im == 0.0 ? s.im : 0.0};
    return {RealNaN, RealNaN};
  }
  // ζ(s) = -1/2 - s·ln(2π)/2 + O(s²).
  if (std::fmax(std::fabs(s.re), std::fabs(s.im)) < 1e-8)
    return {-0.5 - complexforms::HalfLnTwoPi * s.re,
            s.im == 0.0 ? s.im : -complexforms::HalfLnTwoPi * s.im};
  if (s.im == 0.0 && s.re < 0.0 && std::floor(0.5 * s.re) == 0.5 * s.re) return {0.0, s.im};
  const bool left = s.re < 0.5;
  const Complex u = left ? Complex{1.0 - s.re, -s.im} : s;
  Complex r;
  if (u.re >= 20.0 && left) {
    if (std::fmax(-s.re, std::fabs(s.im)) > DoubleDoubleLimit) {
      // Far out only the real axis keeps a known phase: an infinity with the sign of sin(πs/2).
      if (s.im != 0.0) return {RealNaN, RealNaN};
      double sign;
      complexforms::LogSinPi<ScalarLanes>({0.5 * s.re, 0.0}, &sign);
      return {sign * Infinity, s.im};
    }
    r = ZetaLeft(s);
    return {r.re, s.im == 0.0 ? s.im : r.im};
  }
  if (u.re >= 20.0)
    r = ZetaDirect(u);
  else if (std::fabs(s.im) <= 100.0)
    r = complexforms::ZetaBorwein<ScalarLanes, 128>(u);
  else
    return {RealNaN, RealNaN};
  if (left) {
    double exponent;
    const Complex x = complexforms::ZetaReflect<ScalarLanes>(s, r, &exponent);
    if (exponent > 709.0 && std::fabs(s.im * std::log(std::fabs(s.im) + 2.0)) > PhaseLimit)
      return {RealNaN, RealNaN};
    r = x;
  }
  return {r.re, s.im == 0.0 ? s.im : r.im};
}

}  // namespace

Complex ComplexGamma(Complex z) {
  return complexforms::GammaForm<ScalarLanes>(z, GammaOutside);
}

Complex ComplexZeta(Complex s) {
  return complexforms::ZetaForm<ScalarLanes>(s, ZetaOutside);
}

Complex ComplexErf(Complex z) {
  return complexforms::ErfForm<ScalarLanes>(z, ErfOutside);
}

Complex ComplexLambertW(Complex z) {
  return complexforms::LambertWForm<ScalarLanes>(z, LambertWOutside);
}
