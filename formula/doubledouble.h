#ifndef CHROMAPLANE_FORMULA_DOUBLEDOUBLE_H
#define CHROMAPLANE_FORMULA_DOUBLEDOUBLE_H

// Double-double arithmetic (hi + lo, |lo| <= ulp(hi)/2, about 106 bits) for the scalar rules
// of the special functions far from the origin, where a logarithm or a phase of size 1e6 ...
// 1e17 must keep an absolute error near 1e-14 before it goes through exp. Dekker's and Knuth's
// error-free transformations as in Hida, Li and Bailey's QD library; fma makes products exact.
// Scalar code only: the kernels hand these lanes to the scalar rule.

#include <cmath>

namespace doubledouble {

struct Dd {
  double hi, lo;
};

inline Dd TwoSum(double a, double b) {
  const double s = a + b;
  const double v = s - a;
  return {s, (a - (s - v)) + (b - v)};
}

// |a| >= |b| or a = 0.
inline Dd QuickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

inline Dd TwoProd(double a, double b) {
  const double p = a * b;
  return {p, std::fma(a, b, -p)};
}

inline Dd Add(Dd a, Dd b) {
  Dd s = TwoSum(a.hi, b.hi);
  const Dd t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = QuickTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return QuickTwoSum(s.hi, s.lo);
}

inline Dd Add(Dd a, double b) {
  Dd s = TwoSum(a.hi, b);
  s.lo += a.lo;
  return QuickTwoSum(s.hi, s.lo);
}

inline Dd Neg(Dd a) {
  return {-a.hi, -a.lo};
}

inline Dd Sub(Dd a, Dd b) {
  return Add(a, Neg(b));
}

inline Dd Mul(Dd a, Dd b) {
  Dd p = TwoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return QuickTwoSum(p.hi, p.lo);
}

inline Dd Mul(Dd a, double b) {
  Dd p = TwoProd(a.hi, b);
  p.lo += a.lo * b;
  return QuickTwoSum(p.hi, p.lo);
}

inline Dd Div(Dd a, double b) {
  const double q = a.hi / b;
  const Dd p = TwoProd(q, b);
  const double r = ((a.hi - p.hi) - p.lo + a.lo) / b;
  return QuickTwoSum(q, r);
}

inline Dd Div(Dd a, Dd b) {
  const double q1 = a.hi / b.hi;
  Dd r = Sub(a, Mul(b, q1));
  const double q2 = r.hi / b.hi;
  r = Sub(r, Mul(b, q2));
  const double q3 = r.hi / b.hi;
  return Add(QuickTwoSum(q1, q2), q3);
}

inline double ToDouble(Dd a) {
  return a.hi + a.lo;
}

// Constants to 106 bits (mpmath), 2π to 159.
inline constexpr Dd Pi = {3.1415926535897931, 1.2246467991473532e-16};
inline constexpr Dd LnTwo = {0.69314718055994529, 2.3190468138462996e-17};
inline constexpr Dd LnPi = {1.1447298858494002, 1.0265951162707826e-17};
inline constexpr Dd HalfLnTwoPi = {0.91893853320467278, -3.8782941580672414e-17};
inline constexpr Dd LnTwoPi = {1.8378770664093456, -7.7565883161344829e-17};
inline constexpr double TwoPi[3] = {6.2831853071795862, 2.4492935982947064e-16,
                                    -5.9895396194366793e-33};

// m with e^a = 2^k·(1 + m)^1024 for |a| below 709, relative error near 1e-31: r = (a - k ln 2)/1024
// is below 3.4e-4 and e^r - 1 comes from ten Taylor terms, then (1 + m)² - 1 ten times.
inline Dd ExpMinusOneScaled(Dd a, int* k) {
  const double n = std::nearbyint(a.hi / LnTwo.hi);
  *k = static_cast<int>(n);
  Dd r = Sub(a, Mul(LnTwo, n));
  r = {std::ldexp(r.hi, -10), std::ldexp(r.lo, -10)};
  // m = r(1 + r/2(1 + r/3(1 + ...)))
  Dd t = {1.0, 0.0};
  for (int j = 10; j >= 2; --j) t = Add(Div(Mul(r, t), static_cast<double>(j)), 1.0);
  Dd m = Mul(r, t);
  for (int j = 0; j < 10; ++j) m = Mul(m, Add(m, 2.0));
  return m;
}

// Relative error near 1e-31 while e^a stays above 1e-290 (below, the low part is subnormal).
inline Dd Exp(Dd a) {
  int k;
  const Dd m = ExpMinusOneScaled(a, &k);
  const Dd e = Add(m, 1.0);
  return {std::ldexp(e.hi, k), std::ldexp(e.lo, k)};
}

// ln a for 1e-300 < a < 1e300: one Newton step from the library's logarithm,
// ln a = l + ln(a·e^-l) with a·e^-l = 1 + t, |t| near 1e-16, so ln(1 + t) = t to 1e-32.
inline Dd Log(Dd a) {
  const double l = std::log(a.hi);
  const Dd t = Add(Mul(a, Exp({-l, 0.0})), -1.0);
  return Add(t, l);
}

// sin and cos of |x| <= 2, Taylor series to x^37/37!, below 1e-33 there.
inline void SinCos(Dd x, Dd* s, Dd* c) {
  const Dd x2 = Mul(x, x);
  Dd ts = {1.0, 0.0}, tc = {1.0, 0.0};
  for (int n = 18; n >= 1; --n) {
    ts = Add(Neg(Div(Mul(x2, ts), (2.0 * n) * (2.0 * n + 1.0))), 1.0);
    tc = Add(Neg(Div(Mul(x2, tc), (2.0 * n - 1.0) * (2.0 * n))), 1.0);
  }
  *s = Mul(x, ts);
  *c = tc;
}

// The argument of x + iy for x > 0: the library's atan2, corrected by the angle between it
// and the point, atan(δ) = δ to 1e-48 since |δ| is near 1e-16.
inline Dd Atan2(double y, double x) {
  const double t = std::atan2(y, x);
  Dd s, c;
  SinCos({t, 0.0}, &s, &c);
  const Dd across = Sub(Mul(c, y), Mul(s, x));
  const Dd along = Add(Mul(c, x), Mul(s, y));
  return Add(Div(across, along), t);
}

// a - n·2π for the integer n nearest a/2π, exact to about 1e-29·|n| (the products with the
// first two parts of 2π are exact).
inline Dd SubtractTurns(Dd a) {
  const double n = std::nearbyint(a.hi / TwoPi[0]);
  const Dd p1 = TwoProd(n, TwoPi[0]), p2 = TwoProd(n, TwoPi[1]);
  return Add(Sub(Sub(a, p1), p2), -n * TwoPi[2]);
}

// a mod 2π, in [-π, π] up to rounding; false where |a| is beyond 2^62 and the phase unknown.
// Above 2^53·2π the quotient a/2π rounds to a multiple of a power of two: a second pass takes
// the few turns that the first leaves.
inline bool ReduceTwoPi(Dd a, double* phase) {
  if (std::fabs(a.hi) > 0x1p+62) return false;
  *phase = ToDouble(SubtractTurns(SubtractTurns(a)));
  return true;
}

}  // namespace doubledouble

#endif
