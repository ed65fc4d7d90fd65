#ifndef CHROMAPLANE_FORMULA_SPECIALFORMS_H
#define CHROMAPLANE_FORMULA_SPECIALFORMS_H

// The special functions Γ, ζ, erf and W₀, written once over a lane type (see complexforms.h
// for the lane types and the rules these templates follow: fixed iteration counts, a region's
// formula computed only when some lane needs it, then a select; the ordinary range in every
// lane type, the rest handed to the scalar rule).
//
// Each XCore computes the function's ordinary formula and sets the mask of lanes where it is
// ordinary; each XForm patches the other lanes with the caller's scalar rule. The scalar rules
// (formula/special.cpp) call the same cores for the cases that are merely outside the vector
// range, so every engine's ordinary value is the scalar value of the same formula.
//
// Conventions shared by all four: a value that is real on the real axis gets the argument's
// signed zero as imaginary part (so f(conj z) = conj f(z) holds bit for bit, zeros included);
// a pole is the complex infinity (+inf, +0).

#include "formula/complexforms.h"

namespace complexforms {

inline constexpr double LnPi = 1.1447298858494002;
inline constexpr double LnTwoPi = 1.8378770664093456;
inline constexpr double HalfLnTwoPi = 0.91893853320467278;
inline constexpr double LnTwo = 0.69314718055994529;
inline constexpr double OneOverSqrtPi = 0.56418958354775628;
inline constexpr double TwoOverSqrtPi = 1.1283791670955126;
// e = EHigh + ELow to 32 digits: e·z + 1 near the branch point of W keeps its digits.
inline constexpr double EHigh = 2.7182818284590451, ELow = 1.4456468917292502e-16;

// Lanczos' approximation with g = 7 and nine terms (Godfrey's coefficients): relative error
// below 2e-16 of the sum on the right half-plane, measured error of log Γ below 4e-14
// absolute for |z| <= 45.
inline constexpr double LanczosG = 7.0;
inline constexpr double Lanczos[] = {
    0.99999999999980993,  676.5203681218851,     -1259.1392167224028,
    771.32342877765313,   -176.61502916214059,   12.507343278686905,
    -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7,
};

// Coefficients μ_k of W₀ = Σ μ_k p^k at the branch point, p = √(2(e·z + 1)).
inline constexpr double LambertBranchSeries[] = {
    -1,
    1,
    -0.33333333333333331,
    0.15277777777777779,
    -0.079629629629629634,
    0.044502314814814814,
    -0.025984714873603761,
    0.01563563253233392,
    -0.0096168920242994324,
    0.0060145432529561177,
    -0.0038112980348919993,
    0.0024408779911439826,
    -0.0015769303446867841,
    0.0010262633205076071,
    -0.0006720616311561362,
    0.00044247306181462089,
    -0.00029267722472962746,
    0.00019438727605453933,
    -0.00012957426685274883,
    8.6650358052081276e-05,
    -5.8113607504413817e-05,
    3.9076684867439049e-05,
};
// Borwein's weights 1 - d_k/d_n for η(s) = Σ (-1)^k w_k (k+1)^-s, n = 60 and n = 128.
inline constexpr double BorweinWeights60[] = {
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    0.99999999999999978,
    0.99999999999999767,
    0.99999999999997224,
    0.99999999999970501,
    0.99999999999721445,
    0.99999999997652989,
    0.99999999982277699,
    0.99999999879591583,
    0.99999999261292172,
    0.99999995894629945,
    0.99999979272937578,
    0.9999990468842056,
    0.99999599887403423,
    0.9999846341503954,
    0.99994591296253443,
    0.99982519911246837,
    0.99948048478652607,
    0.99857800353041348,
    0.99641036556701379,
    0.99163166589528717,
    0.98195949860940746,
    0.96398500932618014,
    0.93331990506216256,
    0.88531018743898848,
    0.81637315700571289,
    0.72566424164445964,
    0.61640929992659976,
    0.4961223044265578,
    0.37527583452884122,
    0.26472088740715799,
    0.17285400500492032,
    0.10372340787949064,
    0.056782293199034148,
    0.028144095602317051,
    0.012526547070717915,
    0.0049607124487432213,
    0.0017293328781075533,
    0.00052390039451344112,
    0.0001357359721233874,
    2.945765502039934e-05,
    5.2059889992337593e-06,
    7.1927472569122107e-07,
    7.2842363348809125e-08,
    4.8070532492029437e-09,
    1.5506623384525624e-10,
};
inline constexpr double BorweinWeights128[] = {
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    0.99999999999999989,
    0.99999999999999922,
    0.99999999999999623,
    0.99999999999998124,
    0.99999999999991074,
    0.99999999999959421,
    0.99999999999823364,
    0.99999999999263645,
    0.99999999997059175,
    0.99999999988743327,
    0.99999999958687491,
    0.99999999854573196,
    0.99999999508808868,
    0.99999998407631829,
    0.99999995043676859,
    0.99999985184099349,
    0.99999957452754684,
    0.99999882589638645,
    0.99999688581628776,
    0.99999205870490282,
    0.99998052622481504,
    0.99995406752911464,
    0.99989576896941579,
    0.9997723974307049,
    0.9995216395045331,
    0.99903210617859439,
    0.9981142098638901,
    0.99646120178199815,
    0.99360227713416038,
    0.98885392207929801,
    0.98128119168284056,
    0.96968604709604023,
    0.9526429369245395,
    0.9285996445905933,
    0.89605173174331365,
    0.85378136195014631,
    0.80112879606742904,
    0.73824377020152476,
    0.6662526659147785,
    0.5872831818752321,
    0.50431375376515364,
    0.42085570720284537,
    0.34052064527668907,
    0.26655915844667943,
    0.20146732767752201,
    0.14674016102248438,
    0.10281158124342442,
    0.069172346175179991,
    0.044616232663824182,
    0.027542915778525259,
    0.016247072054311914,
    0.0091427258314285068,
    0.0048998809849020806,
    0.0024966404277410072,
    0.0012072764164436085,
    0.00055298807605591973,
    0.00023944687815395926,
    9.7802361739647253e-05,
    3.7594292101005574e-05,
    1.3565028270253558e-05,
    4.5817343698902276e-06,
    1.4441182051063612e-06,
    4.2328744937951564e-07,
    1.1493031254639179e-07,
    2.8779060544556812e-08,
    6.6123286833669965e-09,
    1.3858242834939835e-09,
    2.6310649010209168e-10,
    4.4878978151774429e-11,
    6.8092919908851332e-12,
    9.0769419899831966e-13,
    1.046510921704716e-13,
    1.0223234435806607e-14,
    8.2275083852786323e-16,
    5.2370342603557075e-17,
    2.4719625301947881e-18,
    7.6916019369392631e-20,
    1.1833233749137329e-21,
};
// ln k for k = 1 ... 128, and the smallest prime factor of k (k^-s of a composite k is a
// product of two earlier powers).
inline constexpr double LogOfInteger[] = {
    0,
    0.69314718055994529,
    1.0986122886681098,
    1.3862943611198906,
    1.6094379124341003,
    1.791759469228055,
    1.9459101490553132,
    2.0794415416798357,
    2.1972245773362196,
    2.3025850929940459,
    2.3978952727983707,
    2.4849066497880004,
    2.5649493574615367,
    2.6390573296152584,
    2.7080502011022101,
    2.7725887222397811,
    2.8332133440562162,
    2.8903717578961645,
    2.9444389791664403,
    2.9957322735539909,
    3.044522437723423,
    3.0910424533583161,
    3.1354942159291497,
    3.1780538303479458,
    3.2188758248682006,
    3.2580965380214821,
    3.2958368660043291,
    3.3322045101752038,
    3.3672958299864741,
    3.4011973816621555,
    3.4339872044851463,
    3.4657359027997265,
    3.4965075614664802,
    3.5263605246161616,
    3.5553480614894135,
    3.5835189384561099,
    3.6109179126442243,
    3.6375861597263857,
    3.6635616461296463,
    3.6888794541139363,
    3.713572066704308,
    3.7376696182833684,
    3.7612001156935624,
    3.784189633918261,
    3.8066624897703196,
    3.8286413964890951,
    3.8501476017100584,
    3.8712010109078911,
    3.8918202981106265,
    3.912023005428146,
    3.9318256327243257,
    3.9512437185814275,
    3.970291913552122,
    3.9889840465642745,
    4.0073331852324712,
    4.0253516907351496,
    4.0430512678345503,
    4.0604430105464191,
    4.0775374439057197,
    4.0943445622221004,
    4.1108738641733114,
    4.1271343850450917,
    4.1431347263915326,
    4.1588830833596715,
    4.1743872698956368,
    4.1896547420264252,
    4.2046926193909657,
    4.219507705176107,
    4.2341065045972597,
    4.2484952420493594,
    4.2626798770413155,
    4.2766661190160553,
    4.290459441148391,
    4.3040650932041702,
    4.3174881135363101,
    4.3307333402863311,
    4.3438054218536841,
    4.3567088266895917,
    4.3694478524670215,
    4.3820266346738812,
    4.3944491546724391,
    4.4067192472642533,
    4.4188406077965983,
    4.4308167988433134,
    4.4426512564903167,
    4.4543472962535073,
    4.4659081186545837,
    4.4773368144782069,
    4.4886363697321396,
    4.499809670330265,
    4.5108595065168497,
    4.5217885770490405,
    4.5325994931532563,
    4.5432947822700038,
    4.5538768916005408,
    4.5643481914678361,
    4.5747109785033828,
    4.5849674786705723,
    4.5951198501345898,
    4.6051701859880918,
    4.6151205168412597,
    4.6249728132842707,
    4.6347289882296359,
    4.6443908991413725,
    4.6539603501575231,
    4.6634390941120669,
    4.6728288344619058,
    4.6821312271242199,
    4.6913478822291435,
    4.7004803657924166,
    4.7095302013123339,
    4.7184988712950942,
    4.7273878187123408,
    4.7361984483944957,
    4.7449321283632502,
    4.7535901911063645,
    4.7621739347977563,
    4.7706846244656651,
    4.7791234931115296,
    4.7874917427820458,
    4.7957905455967413,
    4.8040210447332568,
    4.8121843553724171,
    4.8202815656050371,
    4.8283137373023015,
    4.836281906951478,
    4.8441870864585912,
    4.8520302639196169,
};
// B_2j/(2j)! for the Euler-Maclaurin tail of ζ.
inline constexpr double BernoulliOverFactorial[] = {
    0.083333333333333329,    -0.0013888888888888889,  3.3068783068783071e-05,
    -8.2671957671957675e-07, 2.08767569878681e-08,    -5.2841901386874932e-10,
    1.3382536530684679e-11,  -3.3896802963225827e-13, 8.5860620562778452e-15,
    -2.1748686985580619e-16, 5.5090028283602295e-18,  -1.3954464685812522e-19,
};
inline constexpr int SmallestFactor[] = {
    0, 0,  2, 3,   2, 5,   2, 7,  2, 3,   2, 11, 2, 13, 2, 3,  2, 17, 2, 19, 2, 3,  2, 23,  2, 5,
    2, 3,  2, 29,  2, 31,  2, 3,  2, 5,   2, 37, 2, 3,  2, 41, 2, 43, 2, 3,  2, 47, 2, 7,   2, 3,
    2, 53, 2, 5,   2, 3,   2, 59, 2, 61,  2, 3,  2, 5,  2, 67, 2, 3,  2, 71, 2, 73, 2, 3,   2, 7,
    2, 79, 2, 3,   2, 83,  2, 5,  2, 3,   2, 89, 2, 7,  2, 3,  2, 5,  2, 97, 2, 3,  2, 101, 2, 103,
    2, 3,  2, 107, 2, 109, 2, 3,  2, 113, 2, 5,  2, 3,  2, 7,  2, 11, 2, 3,  2, 5,  2, 127, 2,
};

// A negative number or -0: the side that a sign-of-zero convention picks.
template <class L>
typename L::Mask NegativeSign(typename L::Real x) {
  return (x < 0.0) | ((x == 0.0) & (1.0 / x < 0.0));
}

template <class L>
typename L::Real SignOf(typename L::Mask negative) {
  return negative ? L::Splat(-1.0) : L::Splat(1.0);
}

template <class L>
typename L::Cx Select(typename L::Mask m, typename L::Cx a, typename L::Cx b) {
  return {m ? a.re : b.re, m ? a.im : b.im};
}

// c / w for a real c, with one real division; a modulus whose square overflows gives 0.
template <class L>
typename L::Cx RealOver(double c, typename L::Cx w) {
  const typename L::Real d = c / (w.re * w.re + w.im * w.im);
  return {w.re * d, -w.im * d};
}

// log Γ(w) for Re w >= 1/2 (the branch that is continuous there, real on the real axis):
// Lanczos, ln √(2π) + (w - 1/2)·ln t - t + ln A(w - 1), t = w + g - 1/2.
template <class L>
typename L::Cx LogGammaRight(typename L::Cx w) {
  using Real = typename L::Real;
  using Cx = typename L::Cx;
  const Real xr = w.re - 1.0, xi = w.im;
  Real ar = L::Splat(Lanczos[0]), ai = L::Splat(0.0);
  for (int k = 8; k >= 1; --k) {
    const Real dr = xr + static_cast<double>(k);
    const Real d = Lanczos[k] / (dr * dr + xi * xi);
    ar = ar + dr * d;
    ai = ai - xi * d;
  }
  const Cx t = {w.re + (LanczosG - 0.5), w.im};
  const Cx p = L::CMul(Cx{w.re - 0.5, w.im}, L::CLog(t));
  const Cx la = L::CLog(Cx{ar, ai});
  return {HalfLnTwoPi + (p.re - t.re) + la.re, (p.im - t.im) + la.im};
}

// sin(πz) = sign·exp(l), l returned: the argument is reduced exactly to z = n + f + iy with
// n an integer and |f| <= 1/2 (so the zeros at the integers are exact and sin(πz) keeps its
// relative accuracy next to them), and far from the real axis the logarithm is formed
// directly, without the overflowing cosh. sign = ±1 makes l real on the real axis. Exact
// reduction needs |Re z| < 2^52.
template <class L>
typename L::Cx LogSinPi(typename L::Cx z, typename L::Real* sign) {
  using Real = typename L::Real;
  using Mask = typename L::Mask;
  using Cx = typename L::Cx;
  const Real n = L::Floor(z.re + 0.5);
  const Real f = z.re - n;
  const Real odd = n - 2.0 * L::Floor(n * 0.5);
  Real s, c;
  L::SinCos(PiValue * f, &s, &c);
  const Real py = PiValue * z.im;
  const Mask negative = f < 0.0;
  const Real sigma = SignOf<L>(negative);
  *sign = odd != 0.0 ? -sigma : sigma;
  const Mask far = L::Abs(py) > 7.0 * PiValue;
  Cx l = {L::Splat(0.0), L::Splat(0.0)};
  if (L::Any(L::Not(far))) {
    const Real ch = L::Cosh(far ? L::Splat(0.0) : py), sh = L::Sinh(far ? L::Splat(0.0) : py);
    l = L::CLog(Cx{sigma * s * ch, sigma * c * sh});
  }
  if (L::Any(far)) {
    // sin(πz) = ±(i/2)·e^(π|y|)·e^(∓iπf)·(1 - e^(-2π|y|)...), the last factor 1 to 1e-19.
    const Real up = SignOf<L>(NegativeSign<L>(z.im));
    const Real phase = 0.5 * PiValue - PiValue * f + (negative ? L::Splat(PiValue) : 0.0 * f);
    l = Select<L>(far, Cx{L::Abs(py) - LnTwo, up * phase}, l);
  }
  return l;
}

// The lanes of z that are poles of Γ: 0, -1, -2, ...
template <class L>
typename L::Mask GammaPoles(typename L::Cx z) {
  return (z.im == 0.0) & (z.re <= 0.0) & (L::Floor(z.re) == z.re);
}

// log Γ(z) up to a multiple of 2πi, and the sign with Γ(z) = sign·exp(log): Lanczos on
// Re z >= 1/2, the reflection Γ(z) = π/(sin(πz)·Γ(1 - z)) on the left.
template <class L>
typename L::Cx GammaLog(typename L::Cx z, typename L::Real* sign) {
  using Cx = typename L::Cx;
  const typename L::Mask left = z.re < 0.5;
  Cx lg = LogGammaRight<L>(Cx{left ? 1.0 - z.re : z.re, left ? -z.im : z.im});
  *sign = L::Splat(1.0);
  if (L::Any(left)) {
    typename L::Real rs;
    const Cx ls = LogSinPi<L>(z, &rs);
    lg = Select<L>(left, Cx{(LnPi - ls.re) - lg.re, -ls.im - lg.im}, lg);
    *sign = left ? rs : *sign;
  }
  return lg;
}

// Beyond these parts log Γ, of size |z|·ln|z|, loses more than 1e-12 absolute to rounding in
// double: the scalar rule forms it in double-double there.
inline constexpr double GammaDoubleLimit = 100.0;

// Γ(z) = sign·exp(log Γ): an overflow is an infinity with Γ's phase, an underflow 0.
// Ordinary: finite parts up to GammaDoubleLimit, no pole, |Re log Γ| <= 700.
template <class L>
typename L::Cx GammaCore(typename L::Cx z, typename L::Mask* ordinary) {
  using Real = typename L::Real;
  using Cx = typename L::Cx;
  Real sign;
  const Cx lg = GammaLog<L>(z, &sign);
  *ordinary = FiniteParts<L>(z) & (LargerPart<L>(z) <= GammaDoubleLimit) &
              L::Not(GammaPoles<L>(z)) & (L::Abs(lg.re) <= 700.0);
  const Cx g = L::CExp(lg);
  return {sign * g.re, z.im == 0.0 ? z.im : sign * g.im};
}

template <class L>
typename L::Cx GammaForm(typename L::Cx z, Complex (*outside)(Complex)) {
  typename L::Mask ordinary;
  const typename L::Cx r = GammaCore<L>(z, &ordinary);
  return L::Patch(ordinary, z, r, outside);
}

// e^(w²)·erfc w ~ (1/(w√π))·Σ (-1)^n (2n - 1)!!/(2w²)^n, 36 terms: for |w| >= 6 in the
// first quadrant the error is below e^(-|w|²) relative.
template <class L>
typename L::Cx ErfcScaledAsymptotic(typename L::Cx w) {
  using Cx = typename L::Cx;
  const Cx q = RealOver<L>(0.5, L::CMul(w, w));
  Cx s = {L::Splat(0.0), L::Splat(0.0)};
  for (int n = 36; n >= 1; --n) {
    const Cx u = L::CMul(q, Cx{1.0 + s.re, s.im});
    s = {(1.0 - 2.0 * n) * u.re, (1.0 - 2.0 * n) * u.im};
  }
  return L::CMul(RealOver<L>(OneOverSqrtPi, w), Cx{1.0 + s.re, s.im});
}

// erf on the closed first quadrant, w = a + ib, a, b >= 0; the other quadrants follow from
// erf(-z) = -erf(z) and erf(conj z) = conj erf(z).
//   |w| < 2, or a < 1.5 and |w| < 6: the Maclaurin series, 36 terms within |w| < 2, 100
//     beyond (its cancellation is at most e^(2a²)/|w|, below 100);
//   a >= 1.5, 2 <= |w| < 6: erfc from Laplace's continued fraction, 70 levels;
//   |w| >= 6: erfc from its asymptotic series, 36 terms (below e^(-|w|²) relative);
// erfc = exp(-w² + ln F) with F = e^(w²)·erfc w, so that an overflow keeps its phase.
template <class L>
typename L::Cx ErfQuadrant(typename L::Real a, typename L::Real b, typename L::Real* exponent) {
  using Real = typename L::Real;
  using Mask = typename L::Mask;
  using Cx = typename L::Cx;
  const Cx w = {a, b};
  const Real r2 = a * a + b * b;
  const Mask inner = r2 < 4.0;
  const Mask series = inner | ((a < 1.5) & (r2 < 36.0));
  const Mask asymptotic = r2 >= 36.0;
  *exponent = (b - a) * (b + a);
  Cx result = {L::Splat(0.0), L::Splat(0.0)};
  if (L::Any(series)) {
    // erf w = (2/√π)·w·Σ (-w²)^n / (n!(2n + 1)), by Horner from the last term.
    const Cx m = {(b - a) * (b + a), -2.0 * a * b};
    Cx s = {L::Splat(0.0), L::Splat(0.0)};
    if (L::Any(series & L::Not(inner))) {
      for (int n = 100; n > 36; --n) {
        const double k = (2.0 * n - 1.0) / (n * (2.0 * n + 1.0));
        const Cx u = L::CMul(m, Cx{1.0 + s.re, s.im});
        s = {k * u.re, k * u.im};
      }
      s = {inner ? L::Splat(0.0) : s.re, inner ? L::Splat(0.0) : s.im};
    }
    for (int n = 36; n >= 1; --n) {
      const double k = (2.0 * n - 1.0) / (n * (2.0 * n + 1.0));
      const Cx u = L::CMul(m, Cx{1.0 + s.re, s.im});
      s = {k * u.re, k * u.im};
    }
    const Cx e = L::CMul(w, Cx{1.0 + s.re, s.im});
    result = {TwoOverSqrtPi * e.re, TwoOverSqrtPi * e.im};
  }
  if (L::Any(L::Not(series))) {
    Cx f = {L::Splat(0.0), L::Splat(0.0)};
    if (L::Any(L::Not(series | asymptotic))) {
      // e^(w²)·erfc w = (1/√π) / (w + (1/2)/(w + 1/(w + (3/2)/(w + ...))))
      Cx t = w;
      for (int k = 70; k >= 1; --k) {
        const Cx r = RealOver<L>(0.5 * k, t);
        t = {a + r.re, b + r.im};
      }
      f = RealOver<L>(OneOverSqrtPi, t);
    }
    if (L::Any(asymptotic)) f = Select<L>(asymptotic, ErfcScaledAsymptotic<L>(w), f);
    const Cx lf = L::CLog(f);
    const Cx e = L::CExp(Cx{*exponent + lf.re, lf.im - 2.0 * a * b});
    // On the imaginary axis erf is imaginary: cos(-π/2)·e^(b²) would leave a stray real part.
    const Cx c = {a == 0.0 ? L::Splat(0.0) : 1.0 - e.re, -e.im};
    result = Select<L>(series, result, c);
  }
  return result;
}

// Beyond this phase -2ab of e^(-z²) its rounding in double passes 1e-13: where erfc still
// matters (Re z² below 40), the scalar rule reduces the phase in double-double.
inline constexpr double ErfPhaseLimit = 2048.0;

// Ordinary: finite parts up to 1e6, no overflow, and either erfc negligible or its phase
// within ErfPhaseLimit.
template <class L>
typename L::Cx ErfCore(typename L::Cx z, typename L::Mask* ordinary) {
  using Real = typename L::Real;
  const Real a = L::Abs(z.re), b = L::Abs(z.im);
  Real exponent;
  const typename L::Cx r = ErfQuadrant<L>(a, b, &exponent);
  *ordinary = FiniteParts<L>(z) & (LargerPart<L>(z) <= 1e6) & (exponent <= 700.0) &
              ((2.0 * a * b <= ErfPhaseLimit) | (exponent < -40.0));
  return {SignOf<L>(NegativeSign<L>(z.re)) * r.re,
          z.im == 0.0 ? z.im : SignOf<L>(NegativeSign<L>(z.im)) * r.im};
}

template <class L>
typename L::Cx ErfForm(typename L::Cx z, Complex (*outside)(Complex)) {
  typename L::Mask ordinary;
  const typename L::Cx r = ErfCore<L>(z, &ordinary);
  return L::Patch(ordinary, z, r, outside);
}

template <class L>
typename L::Cx LambertBranch(typename L::Cx p, int terms) {
  typename L::Cx w = {L::Splat(LambertBranchSeries[terms - 1]), L::Splat(0.0)};
  for (int k = terms - 2; k >= 0; --k) {
    const typename L::Cx u = L::CMul(w, p);
    w = {u.re + LambertBranchSeries[k], u.im};
  }
  return w;
}

// W₀: a first guess (the series at the branch point -1/e in p = √(2(e·z + 1)) within
// |z + 1/e| < 0.3, a Padé form of the series at 0 in a box around [-0.2, 3), the asymptotic
// ln z - ln ln z + ln ln z/ln z elsewhere), then four Halley steps; within |e·z + 1| < 0.01,
// where Halley's residual w·e^w - z cancels, the branch series alone (22 terms). The sides of
// the cut (-inf, -1/e) follow the sign of the zero imaginary part, through the square root
// and the logarithm. Ordinary: parts between 1e-20 and 1e300.
template <class L>
typename L::Cx LambertWCore(typename L::Cx z, typename L::Mask* ordinary) {
  using Real = typename L::Real;
  using Mask = typename L::Mask;
  using Cx = typename L::Cx;
  const Real qr = L::Fma(L::Splat(EHigh), z.re, L::Splat(1.0)) + ELow * z.re;
  const Real qi = EHigh * z.im + ELow * z.im;
  const Real q2 = qr * qr + qi * qi;
  const Mask below = NegativeSign<L>(qi);
  const Cx root = L::CSqrt(Cx{2.0 * qr, 2.0 * L::Abs(qi)});
  const Cx p = {root.re, below ? -root.im : root.im};
  const Mask nearBranch = q2 < 0.3 * 0.3 * EHigh * EHigh;
  const Real ay = L::Abs(z.im);
  const Mask nearZero =
      L::Not(nearBranch) & (z.re > -1.0) & (z.re < 3.0) & (ay < 1.5) & (z.re > -2.5 * ay - 0.2);
  const Mask far = L::Not(nearBranch | nearZero);
  Cx w = LambertBranch<L>(p, 10);
  if (L::Any(nearZero)) {
    // z(3 + 6z + z²)/(3 + 9z + 5z²)
    const Cx zz = L::CMul(z, z);
    const Cx num = L::CMul(z, Cx{3.0 + 6.0 * z.re + zz.re, 6.0 * z.im + zz.im});
    const Cx den = {3.0 + 9.0 * z.re + 5.0 * zz.re, 9.0 * z.im + 5.0 * zz.im};
    w = Select<L>(nearZero, L::CDiv(num, den), w);
  }
  if (L::Any(far)) {
    const Cx l1 = L::CLog(z);
    const Cx l2 = L::CLog(l1);
    const Cx r = L::CDiv(l2, l1);
    w = Select<L>(far, Cx{l1.re - l2.re + r.re, l1.im - l2.im + r.im}, w);
  }
  for (int step = 0; step < 4; ++step) {
    // w -= f/(e^w(w + 1) - (w + 2)f/(2w + 2)), f = w·e^w - z
    const Cx e = L::CExp(w);
    const Cx we = L::CMul(w, e);
    const Cx f = {we.re - z.re, we.im - z.im};
    const Cx d1 = {we.re + e.re, we.im + e.im};
    const Cx g = L::CDiv(L::CMul(Cx{w.re + 2.0, w.im}, f), Cx{2.0 * w.re + 2.0, 2.0 * w.im});
    const Cx h = L::CDiv(f, Cx{d1.re - g.re, d1.im - g.im});
    w = {w.re - h.re, w.im - h.im};
  }
  const Mask atBranch = q2 < 1e-4;
  if (L::Any(atBranch)) w = Select<L>(atBranch, LambertBranch<L>(p, 22), w);
  const Real big = LargerPart<L>(z);
  *ordinary = FiniteParts<L>(z) & (big >= 1e-20) & (big <= 1e300);
  // Real on [-1/e, inf).
  return {w.re, (z.im == 0.0) & (qr >= 0.0) ? z.im : w.im};
}

template <class L>
typename L::Cx LambertWForm(typename L::Cx z, Complex (*outside)(Complex)) {
  typename L::Mask ordinary;
  const typename L::Cx r = LambertWCore<L>(z, &ordinary);
  return L::Patch(ordinary, z, r, outside);
}

// 1 - 2^(1-u) = -expm1((1 - u)·ln 2), with expm1(x) = 2·sinh(x/2)·e^(x/2) for the real part,
// so that the factor keeps its relative accuracy next to u = 1 (where η/(1 - 2^(1-u)) has
// the pole of ζ).
template <class L>
typename L::Cx EtaToZetaFactor(typename L::Cx u) {
  using Real = typename L::Real;
  const Real x = (1.0 - u.re) * LnTwo, y = -u.im * LnTwo;
  Real sh, ch;
  L::SinCos(0.5 * y, &sh, &ch);
  const Real em1 = 2.0 * L::Sinh(0.5 * x) * L::Exp(0.5 * x);
  const Real s2 = 2.0 * sh * sh;
  return {-(em1 * (1.0 - s2) - s2), -(L::Exp(x) * (2.0 * sh * ch))};
}

// ζ(u) for Re u >= 1/2 from Borwein's alternating series for η with n terms (n = 60 or 128):
// error below 3·(3 + √8)^-n·(1 + 2|t|)·e^(π|t|/2) relative to η, measured below 2e-13 for
// |Im u| <= 40 with n = 60 and for |Im u| <= 100 with n = 128. Next to the zeros
// 1 + 2πik/ln 2 (k != 0) of 1 - 2^(1-u), where η/(1 - 2^(1-u)) is 0/0, the same powers k^-u
// give the Euler-Maclaurin sum instead: Σ_{k<n} k^-u + n^-u·(1/2 + n/(u - 1) + Σ_j
// B_2j/(2j)!·u(u + 1)···(u + 2j - 2)·n^(1-2j)), 12 terms, below 1e-15 there.
template <class L, int N>
typename L::Cx ZetaBorwein(typename L::Cx u) {
  static_assert(N == 60 || N == 128, "Borwein weights exist for n = 60 and n = 128");
  using Real = typename L::Real;
  using Cx = typename L::Cx;
  const double* weights = N == 60 ? BorweinWeights60 : BorweinWeights128;
  Cx power[N + 1];
  power[1] = Constant<L>(1.0, 0.0);
  for (int k = 2; k <= N; ++k) {
    const int p = SmallestFactor[k];
    if (p == k)
      power[k] = L::CExp(Cx{-u.re * LogOfInteger[k - 1], -u.im * LogOfInteger[k - 1]});
    else
      power[k] = L::CMul(power[p], power[k / p]);
  }
  Cx eta = {L::Splat(0.0), L::Splat(0.0)};
  for (int k = N; k >= 1; --k) {
    const double c = (k % 2 == 0 ? -1.0 : 1.0) * weights[k - 1];
    eta = {eta.re + c * power[k].re, eta.im + c * power[k].im};
  }
  const Cx factor = EtaToZetaFactor<L>(u);
  Cx zeta = L::CDiv(eta, factor);
  const typename L::Mask cancels =
      (factor.re * factor.re + factor.im * factor.im < 0.05 * 0.05) & (L::Abs(u.im) > 1.0);
  if (L::Any(cancels)) {
    Cx tail = {L::Splat(0.0), L::Splat(0.0)};
    Cx rising = u;
    double scale = 1.0 / N;
    for (int j = 0; j < 12; ++j) {
      const double c = BernoulliOverFactorial[j] * scale;
      tail = {tail.re + c * rising.re, tail.im + c * rising.im};
      rising = L::CMul(L::CMul(rising, Cx{u.re + (2.0 * j + 1.0), u.im}),
                       Cx{u.re + (2.0 * j + 2.0), u.im});
      scale /= static_cast<double>(N) * N;
    }
    const Cx pole = RealOver<L>(static_cast<double>(N), Cx{u.re - 1.0, u.im});
    const Cx last = L::CMul(power[N], Cx{0.5 + pole.re + tail.re, pole.im + tail.im});
    Real sr = last.re, si = last.im;
    for (int k = N - 1; k >= 1; --k) {
      sr = sr + power[k].re;
      si = si + power[k].im;
    }
    zeta = Select<L>(cancels, Cx{sr, si}, zeta);
  }
  return zeta;
}

// ζ(s) from ζ(1 - s) by the functional equation, in the logarithmic form
// ζ(s) = sign·exp(ln 2 + (s - 1)·ln 2π + ln Γ(1 - s) + ln sin(πs/2))·ζ(1 - s).
template <class L>
typename L::Cx ZetaReflect(typename L::Cx s, typename L::Cx zetaOneMinus, typename L::Real* re) {
  using Cx = typename L::Cx;
  typename L::Real sign;
  const Cx ls = LogSinPi<L>(Cx{0.5 * s.re, 0.5 * s.im}, &sign);
  const Cx lg = LogGammaRight<L>(Cx{1.0 - s.re, -s.im});
  const Cx e = {LnTwo + (s.re - 1.0) * LnTwoPi + lg.re + ls.re, s.im * LnTwoPi + lg.im + ls.im};
  *re = e.re;
  const Cx x = L::CExp(e);
  return L::CMul(Cx{sign * x.re, sign * x.im}, zetaOneMinus);
}

// Ordinary: finite, |Im s| <= 40, -240 <= Re s <= 500, not the pole 1, not a trivial zero,
// |s| >= 1e-8, and no overflow.
template <class L, int N>
typename L::Cx ZetaCore(typename L::Cx s, typename L::Mask* ordinary) {
  using Cx = typename L::Cx;
  using Mask = typename L::Mask;
  const Mask left = s.re < 0.5;
  const Cx u = {left ? 1.0 - s.re : s.re, left ? -s.im : s.im};
  Cx r = ZetaBorwein<L, N>(u);
  typename L::Real exponent = L::Splat(0.0);
  if (L::Any(left)) {
    typename L::Real e;
    r = Select<L>(left, ZetaReflect<L>(s, r, &e), r);
    exponent = left ? e : exponent;
  }
  const Mask trivialZero = (s.im == 0.0) & (s.re < 0.0) & (L::Floor(0.5 * s.re) == 0.5 * s.re);
  *ordinary = FiniteParts<L>(s) & (L::Abs(s.im) <= 40.0) & (s.re >= -240.0) & (s.re <= 500.0) &
              L::Not((s.re == 1.0) & (s.im == 0.0)) & L::Not(trivialZero) &
              (LargerPart<L>(s) >= 1e-8) & (exponent <= 700.0);
  return {r.re, s.im == 0.0 ? s.im : r.im};
}

template <class L>
typename L::Cx ZetaForm(typename L::Cx z, Complex (*outside)(Complex)) {
  typename L::Mask ordinary;
  const typename L::Cx r = ZetaCore<L, 60>(z, &ordinary);
  return L::Patch(ordinary, z, r, outside);
}

}  // namespace complexforms

#endif
