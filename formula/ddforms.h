#ifndef CHROMAPLANE_FORMULA_DDFORMS_H
#define CHROMAPLANE_FORMULA_DDFORMS_H

#include "formula/complexforms.h"
#include "formula/ddcomplex.h"

// The complex operations in double-double arithmetic (a value is hi + lo with |lo| at most
// half an ulp of hi, about 106 bits), written once for any lane type as complexforms.h does
// for doubles: the scalar path and both vector kernels run the same operations in the same
// order, so every lane gives the scalar path's bits. The methods are those of Hida, Li and
// Bailey's QD library ("Algorithms for quad-double precision floating point arithmetic",
// 2001): Knuth's two-sum and the fused multiply-add's exact product, Newton steps from a
// double approximation for the square root, the logarithm and the phase, argument reduction
// and Taylor series for the exponential, sine and cosine.
//
// A lane type L provides, beside the double lane type of complexforms.h (Real, Mask, Splat,
// Abs, Floor, Sqrt, Exp, Log, Atan2, SinCos, Fma, All, Any):
//   L::Dd      a struct {Real hi, lo;}
//   L::DdCx    a struct {Dd re, im;}
//   Pow2(k)    2^k for whole k in [-1022, 1023], exactly
//   DdPatch(ordinary, z, r, outside), DdPatch(ordinary, a, b, r, outside): r, with the lanes
//              where ordinary is false replaced by the scalar operation outside
//   DAdd, DMul, DDiv, DExp, DLog, DSqrt, DSin, DCos, DTan: the language's operations on DdCx
//              (the forms below, patched), for the forms that are built from them
//
// Each operation computes its ordinary range on every lane (finite parts of moderate size,
// arguments where the reductions hold); outside it the scalar entry point takes the lane, and
// there the value is the double operation's on the parts rounded to double, with zero low
// parts: non-finite values, poles, overflowing and vanishing magnitudes are where the double
// path's rules already give the picture, and no extra digit would change a colour.

namespace ddforms {

// Constants to their last bits (mpmath, 80 digits): π and ln 2 in two parts, π/2 in four, so
// that the quadrant reduction stays exact far below the two-part rounding.
inline constexpr double PiHi = 3.141592653589793, PiLo = 1.2246467991473532e-16;
inline constexpr double HalfPi[4] = {1.5707963267948966, 6.123233995736766e-17,
                                     -1.4973849048591698e-33, 5.562271104316826e-50};
inline constexpr double LnTwoHi = 0.6931471805599453, LnTwoLo = 2.3190468138462996e-17;
// 1.5·2^52: adding and subtracting it rounds a double below 2^51 to the nearest whole number,
// ties to even, with the same bits in every lane type.
inline constexpr double RoundingShift = 0x1.8p+52;
// The exponential's ordinary range, where 2^k and the low part stay normal.
inline constexpr double DdExpLimit = 700.0;
// The circular argument's ordinary range: the quadrant count stays below 2^26.
inline constexpr double DdTrigLimit = 1e8;
// The hyperbolic argument where tanh's q = 1 + p·s stays far within range.
inline constexpr double DdTanhLimit = 300.0;
// Integer powers by squaring up to this exponent; beyond, exp(w·log z).
inline constexpr double IntegerPowerLimit = 65536.0;

// Taylor coefficients to 106 bits (mpmath): (-1)^n/(2n+1)! for n = 1 to 14, 1/j! for j = 1
// to 8. Products with them cost no division.
inline constexpr double SinTaylor[14][2] = {{-0.16666666666666666, -9.25185853854297e-18},
                                            {0.008333333333333333, 1.1564823173178714e-19},
                                            {-0.0001984126984126984, -1.7209558293420705e-22},
                                            {2.7557319223985893e-06, -1.858393274046472e-22},
                                            {-2.505210838544172e-08, 1.448814070935912e-24},
                                            {1.6059043836821613e-10, 1.2585294588752098e-26},
                                            {-7.647163731819816e-13, -7.03872877733453e-30},
                                            {2.8114572543455206e-15, 1.6508842730861433e-31},
                                            {-8.22063524662433e-18, -2.2141894119604265e-34},
                                            {1.9572941063391263e-20, -1.3643503830087908e-36},
                                            {-3.868170170630684e-23, 8.843177655482344e-40},
                                            {6.446950284384474e-26, -1.9330404233703465e-42},
                                            {-9.183689863795546e-29, -1.4303150396787322e-45},
                                            {1.1309962886447716e-31, 1.0498015412959506e-47}};
inline constexpr double ExpTaylor[8][2] = {{1.0, 0.0},
                                           {0.5, 0.0},
                                           {0.16666666666666666, 9.25185853854297e-18},
                                           {0.041666666666666664, 2.3129646346357427e-18},
                                           {0.008333333333333333, 1.1564823173178714e-19},
                                           {0.001388888888888889, -5.300543954373577e-20},
                                           {0.0001984126984126984, 1.7209558293420705e-22},
                                           {2.48015873015873e-05, 2.1511947866775882e-23}};

template <class L>
typename L::Dd MakeDd(typename L::Real hi, typename L::Real lo) {
  return {hi, lo};
}

template <class L>
typename L::Dd Splat(double hi, double lo = 0.0) {
  return {L::Splat(hi), L::Splat(lo)};
}

template <class L>
typename L::Dd Select(typename L::Mask m, typename L::Dd a, typename L::Dd b) {
  return {m ? a.hi : b.hi, m ? a.lo : b.lo};
}

template <class L>
typename L::DdCx SelectCx(typename L::Mask m, typename L::DdCx a, typename L::DdCx b) {
  return {Select<L>(m, a.re, b.re), Select<L>(m, a.im, b.im)};
}

template <class L>
typename L::Real Round(typename L::Real x) {
  return (x + RoundingShift) - RoundingShift;
}

template <class L>
typename L::Dd TwoSum(typename L::Real a, typename L::Real b) {
  using Real = typename L::Real;
  const Real s = a + b;
  const Real v = s - a;
  return {s, (a - (s - v)) + (b - v)};
}

// |a| >= |b| or a = 0.
template <class L>
typename L::Dd QuickTwoSum(typename L::Real a, typename L::Real b) {
  const typename L::Real s = a + b;
  return {s, b - (s - a)};
}

template <class L>
typename L::Dd TwoProd(typename L::Real a, typename L::Real b) {
  const typename L::Real p = a * b;
  return {p, L::Fma(a, b, -p)};
}

// The IEEE-style sum: two two-sums, relative error below 2^-104 even with cancellation.
template <class L>
typename L::Dd Add(typename L::Dd a, typename L::Dd b) {
  using Dd = typename L::Dd;
  Dd s = TwoSum<L>(a.hi, b.hi);
  const Dd t = TwoSum<L>(a.lo, b.lo);
  s.lo = s.lo + t.hi;
  s = QuickTwoSum<L>(s.hi, s.lo);
  s.lo = s.lo + t.lo;
  return QuickTwoSum<L>(s.hi, s.lo);
}

template <class L>
typename L::Dd AddReal(typename L::Dd a, typename L::Real b) {
  typename L::Dd s = TwoSum<L>(a.hi, b);
  s.lo = s.lo + a.lo;
  return QuickTwoSum<L>(s.hi, s.lo);
}

template <class L>
typename L::Dd Neg(typename L::Dd a) {
  return {-a.hi, -a.lo};
}

template <class L>
typename L::Dd Sub(typename L::Dd a, typename L::Dd b) {
  return Add<L>(a, Neg<L>(b));
}

template <class L>
typename L::Dd Mul(typename L::Dd a, typename L::Dd b) {
  typename L::Dd p = TwoProd<L>(a.hi, b.hi);
  p.lo = p.lo + (a.hi * b.lo + a.lo * b.hi);
  return QuickTwoSum<L>(p.hi, p.lo);
}

template <class L>
typename L::Dd MulReal(typename L::Dd a, typename L::Real b) {
  typename L::Dd p = TwoProd<L>(a.hi, b);
  p.lo = p.lo + a.lo * b;
  return QuickTwoSum<L>(p.hi, p.lo);
}

// Multiplication by a power of two: exact while the parts stay normal.
template <class L>
typename L::Dd Scale(typename L::Dd a, typename L::Real twoToK) {
  return {a.hi * twoToK, a.lo * twoToK};
}

template <class L>
typename L::Dd Sqr(typename L::Dd a) {
  typename L::Dd p = TwoProd<L>(a.hi, a.hi);
  p.lo = p.lo + 2.0 * (a.hi * a.lo);
  return QuickTwoSum<L>(p.hi, p.lo);
}

template <class L>
typename L::Dd DivReal(typename L::Dd a, typename L::Real b) {
  using Real = typename L::Real;
  const Real q = a.hi / b;
  const typename L::Dd p = TwoProd<L>(q, b);
  const Real r = ((a.hi - p.hi) - p.lo + a.lo) / b;
  return QuickTwoSum<L>(q, r);
}

// Three quotient digits, the QD library's accurate division.
template <class L>
typename L::Dd Div(typename L::Dd a, typename L::Dd b) {
  using Real = typename L::Real;
  using Dd = typename L::Dd;
  const Real q1 = a.hi / b.hi;
  Dd r = Sub<L>(a, MulReal<L>(b, q1));
  const Real q2 = r.hi / b.hi;
  r = Sub<L>(r, MulReal<L>(b, q2));
  const Real q3 = r.hi / b.hi;
  return AddReal<L>(QuickTwoSum<L>(q1, q2), q3);
}

// √a for a >= 0 (0 for a = 0): Karp's step from the double root s, s + (a - s²)/(2s).
template <class L>
typename L::Dd Sqrt(typename L::Dd a) {
  using Real = typename L::Real;
  const typename L::Mask zero = a.hi == 0.0;
  const Real s = L::Sqrt(zero ? L::Splat(1.0) : a.hi);
  const typename L::Dd e = Sub<L>(a, TwoProd<L>(s, s));
  const typename L::Dd r = QuickTwoSum<L>(s, e.hi / (2.0 * s));
  return Select<L>(zero, Splat<L>(0.0), r);
}

// e^a = 2^k·(1 + m) for |a| within DdExpLimit, relative error near 1e-31: r = (a - k ln 2)/1024
// is below 3.4e-4 in size, e^r - 1 comes from eight Taylor terms (the first left out, r^9/9!, is
// 2e-37 of m, 2e-34 after the squarings), then (1 + m)² - 1 ten times. m itself is e^a - 1 to that
// relative accuracy where k = 0.
template <class L>
typename L::Dd ExpMinusOneScaled(typename L::Dd a, typename L::Real* k) {
  using Dd = typename L::Dd;
  const typename L::Real n = Round<L>(a.hi / LnTwoHi);
  *k = n;
  Dd r = Sub<L>(a, Mul<L>(Splat<L>(LnTwoHi, LnTwoLo), {n, L::Splat(0.0)}));
  r = Scale<L>(r, L::Splat(0x1p-10));
  // m = r(1/1! + r(1/2! + r(1/3! + ... r/8!)))
  Dd t = Splat<L>(ExpTaylor[7][0], ExpTaylor[7][1]);
  for (int j = 6; j >= 0; --j) t = Add<L>(Mul<L>(r, t), Splat<L>(ExpTaylor[j][0], ExpTaylor[j][1]));
  Dd m = Mul<L>(r, t);
  for (int j = 0; j < 10; ++j) m = Mul<L>(m, AddReal<L>(m, L::Splat(2.0)));
  return m;
}

// e^a and e^a - 1 from one reduction; the second keeps its relative accuracy near 0 (where
// k = 0 and it is m itself).
template <class L>
void ExpBoth(typename L::Dd a, typename L::Dd* e, typename L::Dd* em1) {
  typename L::Real k;
  const typename L::Dd m = ExpMinusOneScaled<L>(a, &k);
  *e = Scale<L>(AddReal<L>(m, L::Splat(1.0)), L::Pow2(k));
  *em1 = Select<L>(k == 0.0, m, AddReal<L>(*e, L::Splat(-1.0)));
}

template <class L>
typename L::Dd Exp(typename L::Dd a) {
  typename L::Real k;
  const typename L::Dd m = ExpMinusOneScaled<L>(a, &k);
  return Scale<L>(AddReal<L>(m, L::Splat(1.0)), L::Pow2(k));
}

// ln a for a between 1e-300 and 1e300: one Newton step from the double logarithm l,
// ln a = l + ln(a·e^-l) with a·e^-l = 1 + t, |t| near 1e-16, so ln(1 + t) = t - t²/2 to 1e-48.
// The error is near 1e-32 absolute, so relative where |ln a| is not small.
template <class L>
typename L::Dd Log(typename L::Dd a) {
  using Dd = typename L::Dd;
  const typename L::Real l = L::Log(a.hi);
  const Dd t = AddReal<L>(Mul<L>(a, Exp<L>({-l, L::Splat(0.0)})), L::Splat(-1.0));
  const Dd series = Sub<L>(t, Scale<L>(Sqr<L>(t), L::Splat(0.5)));
  return AddReal<L>(series, l);
}

// sin(kπ/16) and cos(kπ/16) for k = 0 to 4, to 106 bits (mpmath).
inline constexpr double SinSixteenths[5][2] = {{0.0, 0.0},
                                               {0.19509032201612828, -7.991079068461731e-18},
                                               {0.3826834323650898, -1.0050772696461588e-17},
                                               {0.5555702330196022, 4.709410940561677e-17},
                                               {0.7071067811865476, -4.833646656726457e-17}};
inline constexpr double CosSixteenths[5][2] = {{1.0, 0.0},
                                               {0.9807852804032304, 1.8546939997825006e-17},
                                               {0.9238795325112867, 1.7645047084336677e-17},
                                               {0.8314696123025452, 1.4073856984728024e-18},
                                               {0.7071067811865476, -4.833646656726457e-17}};

// sin and cos of |x| <= π/4 + ε, as the QD library does: x = t + kπ/16 with |t| <= π/32, the
// sine of t from its Taylor series to t^19/19! (below 1e-36 there), its cosine as √(1 - s²),
// then the addition theorems with the tabulated sin(kπ/16) and cos(kπ/16).
template <class L>
void SinCosReduced(typename L::Dd x, typename L::Dd* s, typename L::Dd* c) {
  using Real = typename L::Real;
  using Dd = typename L::Dd;
  const Real k = Round<L>(x.hi * (16.0 / PiHi));
  // kπ/16 = k·(π/2)/8: the products with the parts of π/2 are exact for |k| <= 4.
  Dd t = Sub<L>(x, TwoProd<L>(k, L::Splat(HalfPi[0] / 8.0)));
  t = Sub<L>(t, TwoProd<L>(k, L::Splat(HalfPi[1] / 8.0)));
  t = AddReal<L>(t, -(k * (HalfPi[2] / 8.0)));
  const Dd t2 = Sqr<L>(t);
  Dd ts = Splat<L>(SinTaylor[8][0], SinTaylor[8][1]);
  for (int n = 7; n >= 0; --n)
    ts = Add<L>(Mul<L>(t2, ts), Splat<L>(SinTaylor[n][0], SinTaylor[n][1]));
  const Dd st = Add<L>(t, Mul<L>(t, Mul<L>(t2, ts)));
  const Dd ct = Sqrt<L>(AddReal<L>(Neg<L>(Sqr<L>(st)), L::Splat(1.0)));
  const Real a = L::Abs(k);
  Dd sk = Splat<L>(SinSixteenths[0][0], SinSixteenths[0][1]);
  Dd ck = Splat<L>(CosSixteenths[0][0], CosSixteenths[0][1]);
  for (int j = 1; j <= 4; ++j) {
    sk = Select<L>(a == static_cast<double>(j), Splat<L>(SinSixteenths[j][0], SinSixteenths[j][1]),
                   sk);
    ck = Select<L>(a == static_cast<double>(j), Splat<L>(CosSixteenths[j][0], CosSixteenths[j][1]),
                   ck);
  }
  sk = Select<L>(k < 0.0, Neg<L>(sk), sk);
  // sin(t + u) = sin t cos u + cos t sin u, cos(t + u) = cos t cos u - sin t sin u
  *s = Add<L>(Mul<L>(st, ck), Mul<L>(ct, sk));
  *c = Sub<L>(Mul<L>(ct, ck), Mul<L>(st, sk));
}

// sin and cos of |x| within DdTrigLimit: x - n·π/2 with π/2 in four parts (each product
// exact), so the reduced argument keeps its relative accuracy next to every multiple of π/2,
// then the quadrant.
template <class L>
void SinCos(typename L::Dd x, typename L::Dd* s, typename L::Dd* c) {
  using Real = typename L::Real;
  using Dd = typename L::Dd;
  const Real n = Round<L>(x.hi * (2.0 / PiHi));
  Dd r = Sub<L>(x, TwoProd<L>(n, L::Splat(HalfPi[0])));
  r = Sub<L>(r, TwoProd<L>(n, L::Splat(HalfPi[1])));
  r = Sub<L>(r, TwoProd<L>(n, L::Splat(HalfPi[2])));
  r = AddReal<L>(r, -(n * HalfPi[3]));
  Dd rs, rc;
  SinCosReduced<L>(r, &rs, &rc);
  const Real q = n - 4.0 * L::Floor(n * 0.25);
  const typename L::Mask swap = (q == 1.0) | (q == 3.0);
  const typename L::Mask negS = (q == 2.0) | (q == 3.0), negC = (q == 1.0) | (q == 2.0);
  const Dd s0 = Select<L>(swap, rc, rs), c0 = Select<L>(swap, rs, rc);
  *s = Select<L>(negS, Neg<L>(s0), s0);
  *c = Select<L>(negC, Neg<L>(c0), c0);
}

// The phase of x + iy, not both 0: the double atan2 t corrected by the angle between it and the
// point, atan(δ) = δ - δ³/3 to 1e-64 since |δ| is near 1e-16. (x cos t + y sin t is the modulus
// times cos δ: never small.)
template <class L>
typename L::Dd Atan2(typename L::Dd y, typename L::Dd x) {
  using Dd = typename L::Dd;
  const typename L::Real t = L::Atan2(y.hi, x.hi);
  Dd s, c;
  SinCos<L>({t, L::Splat(0.0)}, &s, &c);
  const Dd across = Sub<L>(Mul<L>(c, y), Mul<L>(s, x));
  const Dd along = Add<L>(Mul<L>(c, x), Mul<L>(s, y));
  const Dd d = Div<L>(across, along);
  return AddReal<L>(d, t);
}

template <class L>
typename L::Dd Hypot(typename L::Dd x, typename L::Dd y) {
  return Sqrt<L>(Add<L>(Sqr<L>(x), Sqr<L>(y)));
}

// ---- complex operations ----

template <class L>
typename L::Real LargerPart(typename L::DdCx z) {
  const typename L::Real a = L::Abs(z.re.hi), b = L::Abs(z.im.hi);
  return a > b ? a : b;
}

template <class L>
typename L::Mask Finite(typename L::DdCx z) {
  return complexforms::FiniteLanes<L>(z.re.hi) & complexforms::FiniteLanes<L>(z.re.lo) &
         complexforms::FiniteLanes<L>(z.im.hi) & complexforms::FiniteLanes<L>(z.im.lo);
}

// Finite, and no part beyond SafeHigh: products and sums of two such stay finite.
template <class L>
typename L::Mask Moderate(typename L::DdCx z) {
  return Finite<L>(z) & (LargerPart<L>(z) <= complexforms::SafeHigh);
}

// Finite, the larger part between SafeLow and SafeHigh: squares neither overflow nor leave
// the low part subnormal.
template <class L>
typename L::Mask Safe(typename L::DdCx z) {
  const typename L::Real big = LargerPart<L>(z);
  return Finite<L>(z) & (big >= complexforms::SafeLow) & (big <= complexforms::SafeHigh);
}

template <class L>
typename L::DdCx CxConstant(double re, double im) {
  return {Splat<L>(re), Splat<L>(im)};
}

template <class L>
typename L::DdCx CxAdd(typename L::DdCx a, typename L::DdCx b) {
  return {Add<L>(a.re, b.re), Add<L>(a.im, b.im)};
}

template <class L>
typename L::DdCx CxSub(typename L::DdCx a, typename L::DdCx b) {
  return {Sub<L>(a.re, b.re), Sub<L>(a.im, b.im)};
}

template <class L>
typename L::DdCx CxNeg(typename L::DdCx a) {
  return {Neg<L>(a.re), Neg<L>(a.im)};
}

template <class L>
typename L::DdCx CxMul(typename L::DdCx a, typename L::DdCx b) {
  return {Sub<L>(Mul<L>(a.re, b.re), Mul<L>(a.im, b.im)),
          Add<L>(Mul<L>(a.re, b.im), Mul<L>(a.im, b.re))};
}

template <class L>
typename L::DdCx CxSqr(typename L::DdCx a) {
  return {Sub<L>(Sqr<L>(a.re), Sqr<L>(a.im)), Scale<L>(Mul<L>(a.re, a.im), L::Splat(2.0))};
}

// a·conj(b)/|b|², for b of Safe size and a of Moderate size.
template <class L>
typename L::DdCx CxDivCore(typename L::DdCx a, typename L::DdCx b) {
  using Dd = typename L::Dd;
  const Dd d = Add<L>(Sqr<L>(b.re), Sqr<L>(b.im));
  const Dd re = Add<L>(Mul<L>(a.re, b.re), Mul<L>(a.im, b.im));
  const Dd im = Sub<L>(Mul<L>(a.im, b.re), Mul<L>(a.re, b.im));
  return {Div<L>(re, d), Div<L>(im, d)};
}

template <class L>
typename L::DdCx AddForm(typename L::DdCx a, typename L::DdCx b,
                         DdComplex (*outside)(DdComplex, DdComplex)) {
  return L::DdPatch(Moderate<L>(a) & Moderate<L>(b), a, b, CxAdd<L>(a, b), outside);
}

template <class L>
typename L::DdCx SubForm(typename L::DdCx a, typename L::DdCx b,
                         DdComplex (*outside)(DdComplex, DdComplex)) {
  return L::DdPatch(Moderate<L>(a) & Moderate<L>(b), a, b, CxSub<L>(a, b), outside);
}

template <class L>
typename L::DdCx MulForm(typename L::DdCx a, typename L::DdCx b,
                         DdComplex (*outside)(DdComplex, DdComplex)) {
  return L::DdPatch(Moderate<L>(a) & Moderate<L>(b), a, b, CxMul<L>(a, b), outside);
}

template <class L>
typename L::DdCx DivForm(typename L::DdCx a, typename L::DdCx b,
                         DdComplex (*outside)(DdComplex, DdComplex)) {
  return L::DdPatch(Moderate<L>(a) & Safe<L>(b), a, b, CxDivCore<L>(a, b), outside);
}

// 1 + s for |s| small, s = x² + y² - 1 formed from the exact products of the parts: the large
// terms cancel exactly (two-sum, then Sterbenz's lemma for the 1), the rest add from the
// largest, so the error is near 1e-32 of the terms left after the cancellation, not of 1.
template <class L>
typename L::Dd NormMinusOne(typename L::DdCx z) {
  using Dd = typename L::Dd;
  const Dd xx = TwoProd<L>(z.re.hi, z.re.hi), yy = TwoProd<L>(z.im.hi, z.im.hi);
  const Dd xl = TwoProd<L>(2.0 * z.re.hi, z.re.lo), yl = TwoProd<L>(2.0 * z.im.hi, z.im.lo);
  const Dd big = TwoSum<L>(xx.hi, yy.hi);
  Dd s = TwoSum<L>(big.hi, L::Splat(-1.0));
  s = AddReal<L>(s, big.lo);
  s = Add<L>(s, TwoSum<L>(xl.hi, yl.hi));
  s = Add<L>(s, TwoSum<L>(xx.lo, yy.lo));
  s = AddReal<L>(s, (xl.lo + yl.lo) + (z.re.lo * z.re.lo + z.im.lo * z.im.lo));
  return s;
}

// ln|z| for a Safe z: from the double approximation l and one Newton step with e^-l = 1 + m,
// u = |z|²·e^-l - 1 (tiny), ln|z|² = l + u - u²/2. Near |z| = 1 the approximation is
// log1p(s) with s = |z|² - 1 formed exactly, and u = s·(1 + m) + m, so the value keeps its
// relative accuracy at the unit circle (where the logarithm has its zero) too.
template <class L>
typename L::Dd LogModulus(typename L::DdCx z) {
  using Real = typename L::Real;
  using Dd = typename L::Dd;
  const Dd n = Add<L>(Sqr<L>(z.re), Sqr<L>(z.im));
  const Dd s = NormMinusOne<L>(z);
  const typename L::Mask nearOne = L::Abs(s.hi) < 0.5;
  const Real l = nearOne ? L::Log1p(s.hi) : L::Log(n.hi);
  Dd e, m;
  ExpBoth<L>({-l, L::Splat(0.0)}, &e, &m);
  const Dd u =
      Select<L>(nearOne, Add<L>(Mul<L>(s, e), m), AddReal<L>(Mul<L>(n, e), L::Splat(-1.0)));
  const Dd series = Sub<L>(u, Scale<L>(Sqr<L>(u), L::Splat(0.5)));
  return Scale<L>(AddReal<L>(series, l), L::Splat(0.5));
}

// ln(1 + s) for s > -1 of moderate size, by the same Newton step.
template <class L>
typename L::Dd Log1p(typename L::Dd s) {
  using Dd = typename L::Dd;
  const typename L::Real l = L::Log1p(s.hi);
  Dd e, m;
  ExpBoth<L>({-l, L::Splat(0.0)}, &e, &m);
  const Dd u = Add<L>(Mul<L>(s, e), m);
  return AddReal<L>(Sub<L>(u, Scale<L>(Sqr<L>(u), L::Splat(0.5))), l);
}

template <class L>
typename L::Dd AbsDd(typename L::Dd a) {
  return Select<L>(a.hi < 0.0, Neg<L>(a), a);
}

// sinh and cosh of |x| within DdExpLimit from e = e^x and m = e^x - 1: sinh = (m + m/e)/2
// keeps its relative accuracy near 0, cosh = (e + 1/e)/2.
template <class L>
void SinhCosh(typename L::Dd x, typename L::Dd* sh, typename L::Dd* ch) {
  using Dd = typename L::Dd;
  Dd e, m;
  ExpBoth<L>(x, &e, &m);
  const Dd inverse = Div<L>(Splat<L>(1.0), e);
  *sh = Scale<L>(Add<L>(m, Mul<L>(m, inverse)), L::Splat(0.5));
  *ch = Scale<L>(Add<L>(e, inverse), L::Splat(0.5));
}

template <class L>
typename L::Mask TrigOrdinary(typename L::Dd circular, typename L::Dd hyperbolic,
                              double hyperbolicLimit) {
  return complexforms::FiniteLanes<L>(circular.hi) & complexforms::FiniteLanes<L>(circular.lo) &
         complexforms::FiniteLanes<L>(hyperbolic.hi) & complexforms::FiniteLanes<L>(hyperbolic.lo) &
         (L::Abs(circular.hi) <= DdTrigLimit) & (L::Abs(hyperbolic.hi) <= hyperbolicLimit);
}

template <class L>
typename L::DdCx ExpForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  using Dd = typename L::Dd;
  const Dd e = Exp<L>(z.re);
  Dd s, c;
  SinCos<L>(z.im, &s, &c);
  return L::DdPatch(TrigOrdinary<L>(z.im, z.re, DdExpLimit), z, {Mul<L>(e, c), Mul<L>(e, s)},
                    outside);
}

// The phase in (-π, π], the -π of a negative zero imaginary part turned into π as the double
// path's arg does (the logarithm keeps it).
template <class L>
typename L::Dd Phase(typename L::DdCx z) {
  return Atan2<L>(z.im, z.re);
}

template <class L>
typename L::DdCx LogForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  return L::DdPatch(Safe<L>(z), z, {LogModulus<L>(z), Phase<L>(z)}, outside);
}

// The principal root, s = √((|x| + ρ)/2) and y/(2s).
template <class L>
typename L::DdCx SqrtForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  using Dd = typename L::Dd;
  const Dd rho = Hypot<L>(z.re, z.im);
  const Dd s = Sqrt<L>(Scale<L>(Add<L>(AbsDd<L>(z.re), rho), L::Splat(0.5)));
  const Dd t = Div<L>(z.im, Scale<L>(s, L::Splat(2.0)));
  const typename L::Mask right = z.re.hi >= 0.0, below = z.im.hi < 0.0;
  const Dd re = Select<L>(right, s, Select<L>(below, Neg<L>(t), t));
  const Dd im = Select<L>(right, t, Select<L>(below, Neg<L>(s), s));
  return L::DdPatch(Safe<L>(z), z, {re, im}, outside);
}

// sin z = sin x·cosh y + i·cos x·sinh y
template <class L>
typename L::DdCx SinForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  using Dd = typename L::Dd;
  Dd s, c, sh, ch;
  SinCos<L>(z.re, &s, &c);
  SinhCosh<L>(z.im, &sh, &ch);
  return L::DdPatch(TrigOrdinary<L>(z.re, z.im, DdExpLimit), z, {Mul<L>(s, ch), Mul<L>(c, sh)},
                    outside);
}

// cos z = cos x·cosh y - i·sin x·sinh y
template <class L>
typename L::DdCx CosForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  using Dd = typename L::Dd;
  Dd s, c, sh, ch;
  SinCos<L>(z.re, &s, &c);
  SinhCosh<L>(z.im, &sh, &ch);
  return L::DdPatch(TrigOrdinary<L>(z.re, z.im, DdExpLimit), z,
                    {Mul<L>(c, ch), Neg<L>(Mul<L>(s, sh))}, outside);
}

// sinh(x + iy) = sinh x·cos y + i·cosh x·sin y
template <class L>
typename L::DdCx SinhForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  using Dd = typename L::Dd;
  Dd s, c, sh, ch;
  SinCos<L>(z.im, &s, &c);
  SinhCosh<L>(z.re, &sh, &ch);
  return L::DdPatch(TrigOrdinary<L>(z.im, z.re, DdExpLimit), z, {Mul<L>(sh, c), Mul<L>(ch, s)},
                    outside);
}

// cosh(x + iy) = cosh x·cos y + i·sinh x·sin y
template <class L>
typename L::DdCx CoshForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  using Dd = typename L::Dd;
  Dd s, c, sh, ch;
  SinCos<L>(z.im, &s, &c);
  SinhCosh<L>(z.re, &sh, &ch);
  return L::DdPatch(TrigOrdinary<L>(z.im, z.re, DdExpLimit), z, {Mul<L>(ch, c), Mul<L>(sh, s)},
                    outside);
}

// tanh(u + iv) by Kahan's formula, as the double path: t = tan v, s = sinh u,
// p = s(1 + t²), q = 1 + p·s, tanh = (√(1 + s²)·p/q, t/q); ordinary while |u| is within
// DdTanhLimit and the parts come out finite.
template <class L>
typename L::DdCx TanhCore(typename L::Dd u, typename L::Dd v, typename L::Mask* ordinary) {
  using Dd = typename L::Dd;
  Dd sv, cv, s, ch;
  SinCos<L>(v, &sv, &cv);
  SinhCosh<L>(u, &s, &ch);
  const Dd t = Div<L>(sv, cv);
  const Dd p = Mul<L>(s, AddReal<L>(Sqr<L>(t), L::Splat(1.0)));
  const Dd q = AddReal<L>(Mul<L>(p, s), L::Splat(1.0));
  const typename L::DdCx r = {Div<L>(Mul<L>(ch, p), q), Div<L>(t, q)};
  *ordinary = TrigOrdinary<L>(v, u, DdTanhLimit) & Finite<L>(r);
  return r;
}

template <class L>
typename L::DdCx TanForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  typename L::Mask ordinary;
  const typename L::DdCx w = TanhCore<L>(Neg<L>(z.im), z.re, &ordinary);
  return L::DdPatch(ordinary, z, {w.im, Neg<L>(w.re)}, outside);
}

template <class L>
typename L::DdCx TanhForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  typename L::Mask ordinary;
  const typename L::DdCx w = TanhCore<L>(z.re, z.im, &ordinary);
  return L::DdPatch(ordinary, z, w, outside);
}

// 1/w, ordinary where w is Safe.
template <class L>
typename L::DdCx Reciprocal(typename L::DdCx w, typename L::Mask* ordinary) {
  *ordinary = Safe<L>(w);
  return CxDivCore<L>(CxConstant<L>(1.0, 0.0), w);
}

template <class L>
typename L::DdCx SecForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  typename L::Mask ordinary;
  const typename L::DdCx r = Reciprocal<L>(L::DCos(z), &ordinary);
  return L::DdPatch(ordinary & TrigOrdinary<L>(z.re, z.im, DdExpLimit), z, r, outside);
}

template <class L>
typename L::DdCx CscForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  typename L::Mask ordinary;
  const typename L::DdCx r = Reciprocal<L>(L::DSin(z), &ordinary);
  return L::DdPatch(ordinary & TrigOrdinary<L>(z.re, z.im, DdExpLimit), z, r, outside);
}

template <class L>
typename L::DdCx CotForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  typename L::Mask ordinary;
  const typename L::DdCx r = Reciprocal<L>(L::DTan(z), &ordinary);
  return L::DdPatch(ordinary & TrigOrdinary<L>(z.re, z.im, DdTanhLimit), z, r, outside);
}

// The language's inverse circular functions by their logarithm formulas (as the double path):
// -i·log(√(1 - z²) + i·z), -i·log(z - i·√(1 - z²)), (i/2)·log((i + z)/(i - z)).
template <class L>
typename L::DdCx TimesMinusI(typename L::DdCx w) {
  return {w.im, Neg<L>(w.re)};
}

template <class L>
typename L::DdCx OneMinusSquare(typename L::DdCx z) {
  // 1 - z² = (1 - z)(1 + z), which keeps its relative accuracy near ±1.
  return CxMul<L>({AddReal<L>(Neg<L>(z.re), L::Splat(1.0)), Neg<L>(z.im)},
                  {AddReal<L>(z.re, L::Splat(1.0)), z.im});
}

// The cuts of asin and acos, the real axis beyond ±1, are the double path's: there the sign
// of a zero imaginary part picks the side.
template <class L>
typename L::Mask OffRealCut(typename L::DdCx z) {
  return (z.im.hi != 0.0) | (L::Abs(z.re.hi) < 1.0);
}

template <class L>
typename L::DdCx AsinForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  const typename L::DdCx s = L::DSqrt(OneMinusSquare<L>(z));
  const typename L::DdCx l = L::DLog(CxAdd<L>(s, {Neg<L>(z.im), z.re}));
  return L::DdPatch(
      Moderate<L>(z) & (LargerPart<L>(z) <= complexforms::LargeArgument) & OffRealCut<L>(z), z,
      TimesMinusI<L>(l), outside);
}

template <class L>
typename L::DdCx AcosForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  const typename L::DdCx s = L::DSqrt(OneMinusSquare<L>(z));
  const typename L::DdCx l = L::DLog(CxAdd<L>(z, {s.im, Neg<L>(s.re)}));
  return L::DdPatch(
      Moderate<L>(z) & (LargerPart<L>(z) <= complexforms::LargeArgument) & OffRealCut<L>(z), z,
      TimesMinusI<L>(l), outside);
}

template <class L>
typename L::DdCx AtanForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  const typename L::DdCx n = {z.re, AddReal<L>(z.im, L::Splat(1.0))};
  const typename L::DdCx d = {Neg<L>(z.re), AddReal<L>(Neg<L>(z.im), L::Splat(1.0))};
  const typename L::DdCx l = L::DLog(L::DDiv(n, d));
  // The cuts, the imaginary axis beyond ±i, are the double path's (the sign of a zero real
  // part picks the side).
  const typename L::Mask offCut = (z.re.hi != 0.0) | (L::Abs(z.im.hi) < 1.0);
  return L::DdPatch(Moderate<L>(z) & offCut, z,
                    {Scale<L>(Neg<L>(l.im), L::Splat(0.5)), Scale<L>(l.re, L::Splat(0.5))},
                    outside);
}

// asinh z = log(w + √((w + i)(w - i))) for w = ±z in the right half-plane; the imaginary axis
// (the cuts) and extreme moduli are the double path's.
template <class L>
typename L::DdCx AsinhForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  using Dd = typename L::Dd;
  using Cx = typename L::DdCx;
  const typename L::Mask right = z.re.hi > 0.0;
  const Cx w = SelectCx<L>(right, z, CxNeg<L>(z));
  const Cx u =
      CxMul<L>({w.re, AddReal<L>(w.im, L::Splat(1.0))}, {w.re, AddReal<L>(w.im, L::Splat(-1.0))});
  const Cx l = L::DLog(CxAdd<L>(w, L::DSqrt(u)));
  const Dd big = {LargerPart<L>(z), L::Splat(0.0)};
  const typename L::Mask ordinary = Finite<L>(z) & (big.hi >= complexforms::SafeLow) &
                                    (big.hi <= complexforms::LargeArgument) & (z.re.hi != 0.0);
  return L::DdPatch(ordinary, z, SelectCx<L>(right, l, CxNeg<L>(l)), outside);
}

// acosh z = log(z + √(z + 1)·√(z - 1)), Kahan's form; the real axis is the double path's.
template <class L>
typename L::DdCx AcoshForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  using Cx = typename L::DdCx;
  const Cx p = L::DSqrt(Cx{AddReal<L>(z.re, L::Splat(1.0)), z.im});
  const Cx m = L::DSqrt(Cx{AddReal<L>(z.re, L::Splat(-1.0)), z.im});
  const Cx l = L::DLog(CxAdd<L>(z, CxMul<L>(p, m)));
  const typename L::Mask ordinary =
      Finite<L>(z) & (LargerPart<L>(z) <= complexforms::LargeArgument) & (z.im.hi != 0.0);
  return L::DdPatch(ordinary, z, l, outside);
}

// atanh z for Re z >= 0 as the double path: Re = log1p(4x/((1 - x)² + y²))/4,
// Im = atan2(2y, (1 - x)(1 + x) - y²)/2; -atanh(-z) on the left.
template <class L>
typename L::DdCx AtanhForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  using Dd = typename L::Dd;
  const typename L::Mask right = z.re.hi >= 0.0;
  const Dd x = Select<L>(right, z.re, Neg<L>(z.re)), y = Select<L>(right, z.im, Neg<L>(z.im));
  const Dd oneMinus = AddReal<L>(Neg<L>(x), L::Splat(1.0));
  const Dd d = Add<L>(Sqr<L>(oneMinus), Sqr<L>(y));
  const Dd w = Div<L>(Scale<L>(x, L::Splat(4.0)), d);
  const Dd re = Scale<L>(Log1p<L>(w), L::Splat(0.25));
  const Dd across = Sub<L>(Mul<L>(oneMinus, AddReal<L>(x, L::Splat(1.0))), Sqr<L>(y));
  const Dd im = Scale<L>(Atan2<L>(Scale<L>(y, L::Splat(2.0)), across), L::Splat(0.5));
  const Dd big = {LargerPart<L>(z), L::Splat(0.0)};
  const typename L::Mask ordinary = Finite<L>(z) & (big.hi >= complexforms::SafeLow) &
                                    (big.hi <= complexforms::LargeArgument) & (z.im.hi != 0.0) &
                                    (w.hi <= 1e300) & (L::Abs(across.hi) + L::Abs(y.hi) > 0.0);
  return L::DdPatch(ordinary, z,
                    {Select<L>(right, re, Neg<L>(re)), Select<L>(right, im, Neg<L>(im))}, outside);
}

template <class L>
typename L::DdCx ArgForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  const typename L::Dd a = Phase<L>(z);
  // On the cut (a zero imaginary part, negative real part) the phase is π, whatever the zero's
  // sign.
  const typename L::Mask onCut = (z.im.hi == 0.0) & (z.im.lo == 0.0) & (z.re.hi < 0.0);
  return L::DdPatch(Safe<L>(z), z, {Select<L>(onCut, Splat<L>(PiHi, PiLo), a), Splat<L>(0.0)},
                    outside);
}

template <class L>
typename L::DdCx ModForm(typename L::DdCx z, DdComplex (*outside)(DdComplex)) {
  return L::DdPatch(Safe<L>(z), z, {Hypot<L>(z.re, z.im), Splat<L>(0.0)}, outside);
}

// a^b: a whole real exponent up to IntegerPowerLimit by squaring (exact powers stay exact, no
// logarithm's rounding); any other by exp(b·log a) with a zero imaginary part of a taken as +0,
// as the double path's real-axis rule does. A zero, huge or tiny base and results that leave
// the safe range are the double path's.
template <class L>
typename L::DdCx PowForm(typename L::DdCx a, typename L::DdCx b,
                         DdComplex (*outside)(DdComplex, DdComplex)) {
  using Real = typename L::Real;
  using Cx = typename L::DdCx;
  using Mask = typename L::Mask;
  const Real n = b.re.hi;
  const Mask integer = (b.im.hi == 0.0) & (b.im.lo == 0.0) & (b.re.lo == 0.0) &
                       (L::Abs(n) <= IntegerPowerLimit) & (Round<L>(n) == n);
  Cx r = CxConstant<L>(1.0, 0.0);
  if (L::Any(integer)) {
    Cx base = a;
    Real m = integer ? L::Abs(n) : L::Splat(0.0);
    while (L::Any(m > 0.0)) {
      const Real half = L::Floor(m * 0.5);
      const Mask bit = (m - 2.0 * half) == 1.0;
      r = SelectCx<L>(bit, CxMul<L>(r, base), r);
      m = half;
      if (L::Any(m > 0.0)) base = CxSqr<L>(base);
    }
    const Mask invert = integer & (n < 0.0) & Safe<L>(r);
    if (L::Any(invert)) r = SelectCx<L>(invert, CxDivCore<L>(CxConstant<L>(1.0, 0.0), r), r);
  }
  Mask ordinary = Safe<L>(a) & Moderate<L>(b);
  if (L::Any(ordinary & L::Not(integer))) {
    const Mask realBase = (a.im.hi == 0.0) & (a.im.lo == 0.0);
    const Cx base = {a.re, Select<L>(realBase, Splat<L>(0.0), a.im)};
    const Cx general = L::DExp(L::DMul(b, L::DLog(base)));
    r = SelectCx<L>(integer, r, general);
  }
  ordinary = ordinary & (L::Not(integer) | Safe<L>(r));
  return L::DdPatch(ordinary, a, b, r, outside);
}

}  // namespace ddforms

#endif
