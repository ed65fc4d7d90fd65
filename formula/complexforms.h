#ifndef CHROMAPLANE_FORMULA_COMPLEXFORMS_H
#define CHROMAPLANE_FORMULA_COMPLEXFORMS_H

#include "formula/complex.h"

// Complex operations written once for any lane type, so that the scalar path and every vector
// kernel run the same formula in the same order with primitives that give the same bits
// (SLEEF's deterministic functions: the scalar builds in the scalar path, the vector builds in
// the kernels). A lane type L provides:
//   L::Real, L::Mask, L::Cx   a double or a vector of them; the result of comparing two Reals;
//                             a struct {Real re, im;}
//   Splat(double), All(Mask), Any(Mask), Not(Mask)
//   Abs, Floor, Sqrt, Exp, Expm1, Log, Log1p, Sinh, Cosh, Tan, Atan2(y, x), SinCos(x, &s, &c),
//   Fma,
//   Hypot(x, y) (for parts between SafeLow and SafeHigh)
//   CAdd, CSub, CMul, CDiv, CNeg, CExp, CLog, CSqrt, CSin, CCos, CTan: the language's complex
//                             operations for the lane type
//   Patch(ordinary, z, r, outside): r, with the lanes where ordinary is false replaced by
//                             outside(z), the scalar operation
//   Patch(ordinary, a, b, r, outside): the same for an operation of two operands
// Reals mix with double constants in arithmetic, masks combine with & and |, and
// `mask ? a : b` selects between two Reals, for both kinds of lane type.
//
// Each operation computes its ordinary case, the range where its formula is accurate, on every
// lane; the other lanes (non-finite parts, the branch cuts, huge or tiny magnitudes, poles)
// take the scalar rule that the caller passes as outside. The scalar entry points pass the
// rule for those inputs; the kernels pass the scalar entry point itself, so an outside lane
// runs the same scalar code on every engine.
//
// Templates and constants only: a function of this header built for a vector instruction set
// must not be the copy that the linker keeps for the scalar path, and every instantiation
// with a kernel's own lane type stays inside that kernel.

namespace complexforms {

// The ordinary range of the trigonometric and exponential factors. Beyond TrigLimit the
// circular argument is left to the scalar rule: SLEEF's and the C library's sine and cosine both
// keep their 1-ulp bound at any size (their reductions agree to the last bit as often below
// 1e8 as up to 2^1023, over two million arguments), so the limit is not about accuracy but
// keeps the far values on one rule, as they always were. Beyond ExpLimit the hyperbolic and
// exponential factors overflow.
inline constexpr double TrigLimit = 1e8;
inline constexpr double ExpLimit = 700.0;
inline constexpr double PiValue = Pi.re;
// Far out (an exponent or |Im z| beyond FarLimit) the exponential and hyperbolic factors
// overflow so far that their product with any trigonometric factor t other than 0 does too:
// e^1500 times the least subnormal is beyond the double range. The scalar rule's wide product
// then gives t times a signed infinity, or t times the infinity's sign when t is 0, and so do
// the forms below, with no long-double arithmetic. (The circular argument stays within
// TrigLimit.)
inline constexpr double FarLimit = 1500.0;
// Where squares of the parts neither overflow nor underflow.
inline constexpr double SafeLow = 0x1p-450, SafeHigh = 0x1p+450;
// Below this modulus the logarithm formulas of the inverse hyperbolic functions lose relative
// accuracy to cancellation (ln(1 + w) for small w); their scalar rule takes over there.
inline constexpr double SmallArgument = 0.125;
// Above this modulus z² overflows in the inverse functions' formulas.
inline constexpr double LargeArgument = 1e150;
// SLEEF's log1p gives +inf for arguments above 1e307.
inline constexpr double Log1pLimit = 1e307;

template <class L>
typename L::Mask FiniteLanes(typename L::Real x) {
  return L::Abs(x) <= __DBL_MAX__;
}

template <class L>
typename L::Mask FiniteParts(typename L::Cx z) {
  return FiniteLanes<L>(z.re) & FiniteLanes<L>(z.im);
}

template <class L>
typename L::Real LargerPart(typename L::Cx z) {
  const typename L::Real a = L::Abs(z.re), b = L::Abs(z.im);
  return a > b ? a : b;
}

template <class L>
typename L::Mask TrigOrdinary(typename L::Real circular, typename L::Real hyperbolic) {
  return FiniteLanes<L>(circular) & FiniteLanes<L>(hyperbolic) & (L::Abs(circular) <= TrigLimit) &
         (L::Abs(hyperbolic) <= ExpLimit);
}

template <class L>
typename L::Cx Constant(double re, double im) {
  return {L::Splat(re), L::Splat(im)};
}

// √(x² + y²) for parts below SafeHigh, the larger above SafeLow: the squares and their sum
// carried exactly in two doubles each, one square root and one Newton step. Over millions of
// random pairs it gave SLEEF's 0.5-ulp hypot bit for bit, at a fraction of its cost.
template <class L>
typename L::Real Hypot(typename L::Real x, typename L::Real y) {
  using Real = typename L::Real;
  const Real p = x * x, pLow = L::Fma(x, x, -p);
  const Real q = y * y, qLow = L::Fma(y, y, -q);
  const Real sum = p + q;
  const Real qPart = sum - p;
  const Real sumLow = (p - (sum - qPart)) + (q - qPart) + pLow + qLow;
  const Real r = L::Sqrt(sum);
  return r + (L::Fma(-r, r, sum) + sumLow) / (2.0 * r);
}

// Scaled division with NaN for a zero or NaN divisor, both branches in one: p is the larger
// part of the divisor, and the numerator's parts are swapped to match, so each lane forms
// exactly its branch's terms. IEEE arithmetic only: no lane needs the scalar rule.
template <class L>
typename L::Cx DivForm(typename L::Cx a, typename L::Cx b) {
  using Real = typename L::Real;
  const typename L::Mask byRe = L::Abs(b.im) < L::Abs(b.re);
  const Real p = byRe ? b.re : b.im, q = byRe ? b.im : b.re;
  const Real u = byRe ? a.re : a.im, v = byRe ? a.im : a.re;
  const Real r = q / p;
  const Real d = p + r * q;
  const Real t = u * r;
  const Real re = (u + v * r) / d;
  const Real im = (byRe ? v - t : t - v) / d;
  const typename L::Mask bad = (b.re != b.re) | (b.im != b.im) | (d != d) | (d == 0.0);
  return {bad ? L::Splat(__builtin_nan("")) : re, bad ? L::Splat(__builtin_nan("")) : im};
}

// t times an overflowed factor of the given sign (see FarLimit).
template <class L>
typename L::Real TimesOverflow(typename L::Real t, typename L::Real sign) {
  return t == 0.0 ? t * sign : t * (sign * __builtin_inf());
}

template <class L>
typename L::Real SignOf(typename L::Real x) {
  return x < 0.0 ? L::Splat(-1.0) : L::Splat(1.0);
}

// e^x·(cos y + i·sin y); beyond FarLimit to the left the exponential is 0, to the right the
// product overflows as TimesOverflow says.
template <class L>
typename L::Cx ExpForm(typename L::Cx z, Complex (*outside)(Complex)) {
  using Real = typename L::Real;
  using Mask = typename L::Mask;
  const Mask trig = FiniteParts<L>(z) & (L::Abs(z.im) <= TrigLimit);
  const Mask far = trig & (L::Abs(z.re) > FarLimit);
  const Mask ordinary = trig & (L::Abs(z.re) <= ExpLimit);
  Real s, c;
  L::SinCos(z.im, &s, &c);
  const Real ex = L::Exp(z.re);
  const Mask overflow = far & (z.re > 0.0);
  const Real one = L::Splat(1.0);
  const typename L::Cx r = {overflow ? TimesOverflow<L>(c, one) : c * ex,
                            overflow ? TimesOverflow<L>(s, one) : s * ex};
  return L::Patch(ordinary | far, z, r, outside);
}

// (ln|z|, atan2(y, x)) where the modulus needs no scaling and atan2 meets no pair of zeros.
template <class L>
typename L::Cx LogForm(typename L::Cx z, Complex (*outside)(Complex)) {
  const typename L::Real big = LargerPart<L>(z);
  const typename L::Mask ordinary = FiniteParts<L>(z) & (big >= SafeLow) & (big <= SafeHigh);
  const typename L::Cx r = {L::Log(L::Hypot(z.re, z.im)), L::Atan2(z.im, z.re)};
  return L::Patch(ordinary, z, r, outside);
}

// The principal root, s = √((|x| + ρ)/2) and y/(2s), where ρ needs no scaling.
template <class L>
typename L::Cx SqrtForm(typename L::Cx z, Complex (*outside)(Complex)) {
  using Real = typename L::Real;
  const Real x = z.re, y = z.im;
  const Real big = LargerPart<L>(z);
  const typename L::Mask ordinary = FiniteParts<L>(z) & (big >= SafeLow) & (big <= SafeHigh);
  const Real rho = L::Hypot(x, y);
  const Real s = L::Sqrt((L::Abs(x) + rho) / 2.0);
  const Real t = y / (2.0 * s);
  const typename L::Mask right = x >= 0.0, below = y < 0.0;
  const typename L::Cx r = {right ? s : (below ? -t : t), right ? t : (below ? -s : s)};
  return L::Patch(ordinary, z, r, outside);
}

// Finite, |Re z| within TrigLimit and |Im z| beyond FarLimit: the hyperbolic factors overflow.
template <class L>
typename L::Mask FarFromRealAxis(typename L::Cx z) {
  return FiniteParts<L>(z) & (L::Abs(z.re) <= TrigLimit) & (L::Abs(z.im) > FarLimit);
}

// sin z = sin x·cosh y + i·cos x·sinh y
template <class L>
typename L::Cx SinForm(typename L::Cx z, Complex (*outside)(Complex)) {
  using Real = typename L::Real;
  const typename L::Mask far = FarFromRealAxis<L>(z);
  Real s, c;
  L::SinCos(z.re, &s, &c);
  const typename L::Cx r = {far ? TimesOverflow<L>(s, L::Splat(1.0)) : s * L::Cosh(z.im),
                            far ? TimesOverflow<L>(c, SignOf<L>(z.im)) : c * L::Sinh(z.im)};
  return L::Patch(TrigOrdinary<L>(z.re, z.im) | far, z, r, outside);
}

// cos z = cos x·cosh y - i·sin x·sinh y
template <class L>
typename L::Cx CosForm(typename L::Cx z, Complex (*outside)(Complex)) {
  using Real = typename L::Real;
  const typename L::Mask far = FarFromRealAxis<L>(z);
  Real s, c;
  L::SinCos(z.re, &s, &c);
  const typename L::Cx r = {far ? TimesOverflow<L>(c, L::Splat(1.0)) : c * L::Cosh(z.im),
                            -(far ? TimesOverflow<L>(s, SignOf<L>(z.im)) : s * L::Sinh(z.im))};
  return L::Patch(TrigOrdinary<L>(z.re, z.im) | far, z, r, outside);
}

// Off the real axis the power is always exp(b·log a), with a real exponent taken as
// (b.re, +0); on it (and for a NaN imaginary part) the scalar rule's real-power and
// real-logarithm cases apply.
template <class L>
typename L::Cx PowForm(typename L::Cx a, typename L::Cx b, Complex (*outside)(Complex, Complex)) {
  const typename L::Cx exponent = {b.re, b.im == 0.0 ? L::Splat(0.0) : b.im};
  const typename L::Cx r = L::CExp(L::CMul(exponent, L::CLog(a)));
  return L::Patch(a.im != 0.0, a, b, r, outside);
}

// tanh(u + iv), the formula of Kahan's "Branch cuts for complex elementary functions": one
// tangent and one hyperbolic sine; ordinary where both are moderate and the quotient's parts
// stay finite. Where q overflows (sinh u beyond the double range) the value is the limit ±1
// with a zero of the tangent's sign, so the scalar rule is this same formula for any parts.
template <class L>
typename L::Cx TanhCore(typename L::Real u, typename L::Real v, typename L::Mask* ordinary) {
  using Real = typename L::Real;
  const Real t = L::Tan(v);
  const Real s = L::Sinh(u);
  const Real p = s * (1.0 + t * t);
  const Real q = 1.0 + p * s;
  *ordinary = TrigOrdinary<L>(v, u) & FiniteLanes<L>(p) & FiniteLanes<L>(q);
  const typename L::Mask saturated = L::Abs(q) == __builtin_inf();
  return {saturated ? SignOf<L>(s) : L::Sqrt(1.0 + s * s) * p / q, saturated ? t * 0.0 : t / q};
}

// tan z = -i·tanh(i·z): tanh of (u + iv) = (-y + ix), rotated back.
template <class L>
typename L::Cx TanForm(typename L::Cx z, Complex (*outside)(Complex)) {
  typename L::Mask ordinary;
  const typename L::Cx w = TanhCore<L>(-z.im, z.re, &ordinary);
  return L::Patch(ordinary, z, {w.im, -w.re}, outside);
}

template <class L>
typename L::Cx TanhForm(typename L::Cx z, Complex (*outside)(Complex)) {
  typename L::Mask ordinary;
  const typename L::Cx w = TanhCore<L>(z.re, z.im, &ordinary);
  return L::Patch(ordinary, z, w, outside);
}

// -i·log(√(1 - z²) + i·z)
template <class L>
typename L::Cx AsinForm(typename L::Cx z) {
  using Cx = typename L::Cx;
  const Cx q = L::CMul(z, z);
  const Cx w = {1.0 - q.re, 0.0 - q.im};
  const Cx s = L::CSqrt(w);
  const Cx p = L::CMul(Constant<L>(0.0, 1.0), z);
  const Cx l = L::CLog(L::CAdd(s, p));
  return L::CMul(Constant<L>(0.0, -1.0), l);
}

// -i·log(z - i·√(1 - z²))
template <class L>
typename L::Cx AcosForm(typename L::Cx z) {
  using Cx = typename L::Cx;
  const Cx q = L::CMul(z, z);
  const Cx w = {1.0 - q.re, 0.0 - q.im};
  const Cx s = L::CSqrt(w);
  const Cx p = L::CMul(Constant<L>(0.0, -1.0), s);
  const Cx l = L::CLog(L::CAdd(z, p));
  return L::CMul(Constant<L>(0.0, -1.0), l);
}

// (i/2)·log((i + z)/(i - z))
template <class L>
typename L::Cx AtanForm(typename L::Cx z) {
  using Cx = typename L::Cx;
  const Cx n = {0.0 + z.re, 1.0 + z.im};
  const Cx d = {0.0 - z.re, 1.0 - z.im};
  const Cx l = L::CLog(L::CDiv(n, d));
  return L::CMul(Constant<L>(0.0 / 2.0, 1.0 / 2.0), l);
}

// sinh(x + iy) = sinh x·cos y + i·cosh x·sin y
template <class L>
typename L::Cx SinhForm(typename L::Cx z, Complex (*outside)(Complex)) {
  typename L::Real s, c;
  L::SinCos(z.im, &s, &c);
  return L::Patch(TrigOrdinary<L>(z.im, z.re), z, {c * L::Sinh(z.re), s * L::Cosh(z.re)}, outside);
}

// cosh(x + iy) = cosh x·cos y + i·sinh x·sin y
template <class L>
typename L::Cx CoshForm(typename L::Cx z, Complex (*outside)(Complex)) {
  typename L::Real s, c;
  L::SinCos(z.im, &s, &c);
  return L::Patch(TrigOrdinary<L>(z.im, z.re), z, {c * L::Cosh(z.re), s * L::Sinh(z.re)}, outside);
}

// 1/w by the language's division; ordinary unless w is 0 (a pole), not finite, or so tiny or
// huge that the last bit of a primitive decides between a finite quotient and an overflow.
template <class L>
typename L::Cx Reciprocal(typename L::Cx w, typename L::Mask* ordinary) {
  const typename L::Real big = LargerPart<L>(w);
  *ordinary = FiniteParts<L>(w) & (big >= SafeLow) & (big <= SafeHigh);
  return L::CDiv(Constant<L>(1.0, 0.0), w);
}

// sec z = 1/cos z, csc z = 1/sin z: ordinary while the factors cosh y and sinh y are finite.
template <class L>
typename L::Cx SecForm(typename L::Cx z, Complex (*outside)(Complex)) {
  typename L::Mask ordinary;
  const typename L::Cx r = Reciprocal<L>(L::CCos(z), &ordinary);
  return L::Patch(ordinary & TrigOrdinary<L>(z.re, z.im), z, r, outside);
}

template <class L>
typename L::Cx CscForm(typename L::Cx z, Complex (*outside)(Complex)) {
  typename L::Mask ordinary;
  const typename L::Cx r = Reciprocal<L>(L::CSin(z), &ordinary);
  return L::Patch(ordinary & TrigOrdinary<L>(z.re, z.im), z, r, outside);
}

// cot z = 1/tan z; tan already tends to ±i for large |Im z|.
template <class L>
typename L::Cx CotForm(typename L::Cx z, Complex (*outside)(Complex)) {
  typename L::Mask ordinary;
  const typename L::Cx r = Reciprocal<L>(L::CTan(z), &ordinary);
  return L::Patch(ordinary, z, r, outside);
}

// asinh z = log(z + √(z² + 1)) in the right half-plane, where the two terms never cancel,
// and -asinh(-z) in the left. z² + 1 is formed as (z + i)(z - i), which keeps its relative
// accuracy near the branch points ±i. The imaginary axis (the cuts, and the signs of zero on
// them), small and huge moduli take the scalar rule.
template <class L>
typename L::Cx AsinhForm(typename L::Cx z, Complex (*outside)(Complex)) {
  using Cx = typename L::Cx;
  using Mask = typename L::Mask;
  const typename L::Real big = LargerPart<L>(z);
  const Mask ordinary =
      FiniteParts<L>(z) & (big >= SmallArgument) & (big <= LargeArgument) & (z.re != 0.0);
  const Mask right = z.re > 0.0;
  const Cx w = {right ? z.re : -z.re, right ? z.im : -z.im};
  const Cx u = L::CMul({w.re, w.im + 1.0}, {w.re, w.im - 1.0});
  const Cx l = L::CLog(L::CAdd(w, L::CSqrt(u)));
  return L::Patch(ordinary, z, {right ? l.re : -l.re, right ? l.im : -l.im}, outside);
}

// acosh z = log(z + √(z + 1)·√(z - 1)), Kahan's form, continuous across the imaginary axis
// and free of cancellation except near z = 1, where the value tends to 0; the real axis (the
// cut and the signs of zero) and huge moduli take the scalar rule.
template <class L>
typename L::Cx AcoshForm(typename L::Cx z, Complex (*outside)(Complex)) {
  using Cx = typename L::Cx;
  const typename L::Real nearOne = LargerPart<L>(Cx{z.re - 1.0, z.im});
  const typename L::Mask ordinary = FiniteParts<L>(z) & (nearOne >= SmallArgument) &
                                    (LargerPart<L>(z) <= LargeArgument) & (z.im != 0.0);
  const Cx p = L::CSqrt(Cx{z.re + 1.0, z.im});
  const Cx m = L::CSqrt(Cx{z.re - 1.0, z.im});
  const Cx l = L::CLog(L::CAdd(z, L::CMul(p, m)));
  return L::Patch(ordinary, z, l, outside);
}

// atanh z for Re z >= 0: Re = ln(|1 + z|²/|1 - z|²)/4 = log1p(4x/((1 - x)² + y²))/4, where
// the argument of log1p is never negative, and Im = arg((1 + z)(1 - z̄))/2 =
// atan2(2y, (1 - x)(1 + x) - y²)/2; these keep the relative accuracy of each part, also near 0
// and near the imaginary axis. -atanh(-z) in the left half-plane. The real axis holds the cuts
// (and the signs of zero there), and huge or tiny moduli square out of range: those take the
// scalar rule. So does the neighbourhood of ±1 where (1 - x)² + y² is tiny (x = ±1 and |y|
// below about 6e-154): the quotient 4x/d there is beyond Log1pLimit or infinite once the square
// underflowed, and the scalar rule scales instead, as glibc's catanh does.
template <class L>
typename L::Cx AtanhForm(typename L::Cx z, Complex (*outside)(Complex)) {
  using Real = typename L::Real;
  const Real big = LargerPart<L>(z);
  const typename L::Mask right = z.re >= 0.0;
  const Real x = right ? z.re : -z.re, y = right ? z.im : -z.im;
  const Real d = (1.0 - x) * (1.0 - x) + y * y;
  const Real w = 4.0 * x / d;
  const typename L::Mask ordinary = FiniteParts<L>(z) & (big >= SafeLow) & (big <= LargeArgument) &
                                    (z.im != 0.0) & (w <= Log1pLimit);
  const Real re = 0.25 * L::Log1p(w);
  const Real im = 0.5 * L::Atan2(2.0 * y, (1.0 - x) * (1.0 + x) - y * y);
  return L::Patch(ordinary, z, {right ? re : -re, right ? im : -im}, outside);
}

// The parts of a number, as complex numbers on the real axis: exact, no lane needs the
// scalar rule.
template <class L>
typename L::Cx ReForm(typename L::Cx z) {
  return {z.re, L::Splat(0.0)};
}

template <class L>
typename L::Cx ImForm(typename L::Cx z) {
  return {z.im, L::Splat(0.0)};
}

template <class L>
typename L::Cx ConjForm(typename L::Cx z) {
  return {z.re, -z.im};
}

// The phase in (-π, π]: atan2, with the -π that a negative zero imaginary part gives turned
// into π. A negative imaginary part keeps its -π: there the phase lies just above -π and -π is
// the nearest double, as the logarithm has it. Zeros, non-finite and extreme parts take the
// scalar rule.
template <class L>
typename L::Cx ArgForm(typename L::Cx z, Complex (*outside)(Complex)) {
  const typename L::Real big = LargerPart<L>(z);
  const typename L::Mask ordinary = FiniteParts<L>(z) & (big >= SafeLow) & (big <= SafeHigh);
  const typename L::Real a = L::Atan2(z.im, z.re);
  const typename L::Mask onCut = (a == -PiValue) & (z.im == 0.0);
  return L::Patch(ordinary, z, {onCut ? L::Splat(PiValue) : a, L::Splat(0.0)}, outside);
}

// |z| as a real number, without intermediate overflow; extreme and non-finite parts take the
// scalar rule.
template <class L>
typename L::Cx ModForm(typename L::Cx z, Complex (*outside)(Complex)) {
  const typename L::Real big = LargerPart<L>(z);
  const typename L::Mask ordinary = FiniteParts<L>(z) & (big >= SafeLow) & (big <= SafeHigh);
  return L::Patch(ordinary, z, {L::Hypot(z.re, z.im), L::Splat(0.0)}, outside);
}

}  // namespace complexforms

#endif
