#ifndef CHROMAPLANE_FORMULA_COMPLEXFORMS_H
#define CHROMAPLANE_FORMULA_COMPLEXFORMS_H

// Complex operations written once for any lane type, so that the scalar path and every vector
// kernel run the same formula in the same order and differ only in their primitives (the C
// library's for the scalar path, SLEEF's in the kernels). A lane type L provides:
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
// Reals mix with double constants in arithmetic, masks combine with & and |, and
// `mask ? a : b` selects between two Reals, for both kinds of lane type.
//
// Each operation computes its ordinary case, the range where its formula is accurate and its
// primitives agree to the last bit or so, on every lane; the other lanes (non-finite parts,
// the branch cuts, huge or tiny magnitudes, poles) take the scalar rule that the caller
// passes as outside. The scalar entry points pass the rule for those inputs; the kernels pass
// the scalar entry point itself.
//
// Templates and constants only: a function of this header built for a vector instruction set
// must not be the copy that the linker keeps for the scalar path, and every instantiation
// with a kernel's own lane type stays inside that kernel.

namespace complexforms {

// Beyond these, sin and cos lose their 1-ulp bound in some library, and the hyperbolic and
// exponential factors overflow.
inline constexpr double TrigLimit = 1e8;
inline constexpr double ExpLimit = 700.0;
inline constexpr double PiValue = 3.141592653589793;
// Where squares of the parts neither overflow nor underflow.
inline constexpr double SafeLow = 0x1p-450, SafeHigh = 0x1p+450;
// Below this modulus the logarithm formulas of the inverse hyperbolic functions lose relative
// accuracy to cancellation (ln(1 + w) for small w); their scalar rule takes over there.
inline constexpr double SmallArgument = 0.125;
// Above this modulus z² overflows in the inverse functions' formulas.
inline constexpr double LargeArgument = 1e150;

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

// tanh(u + iv), the formula of Kahan's "Branch cuts for complex elementary functions": one
// tangent and one hyperbolic sine; ordinary where both are moderate and the quotient's parts
// stay finite.
template <class L>
typename L::Cx TanhCore(typename L::Real u, typename L::Real v, typename L::Mask* ordinary) {
  using Real = typename L::Real;
  const Real t = L::Tan(v);
  const Real s = L::Sinh(u);
  const Real p = s * (1.0 + t * t);
  const Real q = 1.0 + p * s;
  *ordinary = TrigOrdinary<L>(v, u) & FiniteLanes<L>(p) & FiniteLanes<L>(q);
  return {L::Sqrt(1.0 + s * s) * p / q, t / q};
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
// scalar rule. So does the neighbourhood of ±1 where (1 - x)² + y² is no longer a normal
// number (x = ±1 and |y| below about 1.5e-154): the scalar rule scales there, as glibc's
// catanh does, instead of dividing by a square that underflowed.
template <class L>
typename L::Cx AtanhForm(typename L::Cx z, Complex (*outside)(Complex)) {
  using Real = typename L::Real;
  const Real big = LargerPart<L>(z);
  const typename L::Mask right = z.re >= 0.0;
  const Real x = right ? z.re : -z.re, y = right ? z.im : -z.im;
  const Real d = (1.0 - x) * (1.0 - x) + y * y;
  const typename L::Mask ordinary = FiniteParts<L>(z) & (big >= SafeLow) & (big <= LargeArgument) &
                                    (z.im != 0.0) & (d >= __DBL_MIN__);
  const Real re = 0.25 * L::Log1p(4.0 * x / d);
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
