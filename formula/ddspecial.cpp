// The special functions in double-double: Arb's ball arithmetic (acb_gamma,
// acb_dirichlet_zeta, acb_hypgeom_erf, acb_lambertw) at the exact double-double point, with
// the working precision raised until the ball's radius is below 2^-110 of its midpoint, so
// the value rounded to double-double is within 1e-32 of its size, next to zeros too. No
// published double-double method reaches that accuracy for all four over the plane (Γ and ζ
// need reflections, Euler–Maclaurin or Riemann–Siegel sums with hundreds of terms near the
// critical line), and Arb's bounds are proven rather than measured.
//
// Outside the range where that is worth its cost the value is the double path's, with zero
// low parts: non-finite points, the poles (where Arb gives no finite ball), points beyond
// ArbLimit, values beyond the double range, and points where even MaxPrecision bits leave the
// ball wider than its midpoint (a zero met exactly, such as ζ(-2)).

#include <acb.h>
#include <acb_dirichlet.h>
#include <acb_hypgeom.h>

#include <cmath>

#include "formula/ddcomplex.h"
#include "formula/special.h"

namespace {

// Beyond this modulus the double path's values stand: Γ over- or underflows there, erf is ±1
// or overflows, and Arb's ζ sums grow long.
constexpr double ArbLimit = 1e4;
constexpr slong StartPrecision = 128;
constexpr slong MaxPrecision = 2048;
constexpr slong TargetBits = 110;

enum class Special { Gamma, Zeta, Erf, LambertW };

void SetPart(arb_t part, doubledouble::Dd value) {
  arb_set_d(part, value.hi);
  arb_t low;
  arb_init(low);
  arb_set_d(low, value.lo);
  arb_add(part, part, low, ARF_PREC_EXACT);
  arb_clear(low);
}

doubledouble::Dd GetPart(const arb_t part) {
  arf_t rest;
  arf_init(rest);
  const double hi = arf_get_d(arb_midref(part), ARF_RND_NEAR);
  arf_set_d(rest, hi);
  arf_sub(rest, arb_midref(part), rest, 2 * MaxPrecision, ARF_RND_NEAR);
  const double lo = arf_get_d(rest, ARF_RND_NEAR);
  arf_clear(rest);
  return {hi, lo};
}

void Run(Special which, acb_t result, const acb_t z, slong precision) {
  switch (which) {
    case Special::Gamma: acb_gamma(result, z, precision); break;
    case Special::Zeta: acb_dirichlet_zeta(result, z, precision); break;
    case Special::Erf: acb_hypgeom_erf(result, z, precision); break;
    case Special::LambertW: {
      fmpz_t branch;
      fmpz_init(branch);
      acb_lambertw(result, z, branch, 0, precision);
      fmpz_clear(branch);
      break;
    }
  }
}

bool Evaluate(Special which, DdComplex z, DdComplex* value) {
  const double big = std::fmax(std::fabs(z.re.hi), std::fabs(z.im.hi));
  if (!(big <= ArbLimit) || !std::isfinite(z.re.lo) || !std::isfinite(z.im.lo)) return false;
  acb_t x, y;
  acb_init(x);
  acb_init(y);
  SetPart(acb_realref(x), z.re);
  SetPart(acb_imagref(x), z.im);
  bool found = false;
  for (slong precision = StartPrecision; precision <= MaxPrecision; precision *= 2) {
    Run(which, y, x, precision);
    if (!acb_is_finite(y)) break;
    if (acb_rel_accuracy_bits(y) >= TargetBits) {
      found = true;
      break;
    }
  }
  if (found) {
    *value = {GetPart(acb_realref(y)), GetPart(acb_imagref(y))};
    found = std::isfinite(value->re.hi) && std::isfinite(value->im.hi) &&
            std::isfinite(value->re.lo) && std::isfinite(value->im.lo);
  }
  acb_clear(x);
  acb_clear(y);
  return found;
}

DdComplex Special(Special which, Complex (*inDouble)(Complex), DdComplex z) {
  DdComplex value;
  if (Evaluate(which, z, &value)) return value;
  return DdFromComplex(inDouble(DdToComplex(z)));
}

}  // namespace

DdComplex DdGamma(DdComplex z) {
  return Special(Special::Gamma, ComplexGamma, z);
}

DdComplex DdZeta(DdComplex z) {
  return Special(Special::Zeta, ComplexZeta, z);
}

DdComplex DdErf(DdComplex z) {
  return Special(Special::Erf, ComplexErf, z);
}

DdComplex DdLambertW(DdComplex z) {
  return Special(Special::LambertW, ComplexLambertW, z);
}
