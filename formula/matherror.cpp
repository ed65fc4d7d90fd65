#include "formula/matherror.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <string_view>

namespace {

// Zero or subnormal: the magnitudes the library treats as "no size" for atan2 and pow.
bool IsTiny(double x) {
  return std::fabs(x) < DBL_MIN;
}

bool IsNotFinite(double x) {
  return !std::isfinite(x);
}

double Report(const char* name, double arg1, double arg2, double proposed) {
  MathError error{MathErrorKind::Domain, name, arg1, arg2, proposed};
  MathErrorHandler(error);
  return error.Result;
}

}  // namespace

bool MathErrorHandler(MathError& error) {
  if (error.Kind != MathErrorKind::Domain) return false;
  const std::string_view name = error.Name;
  if (name == "sqrt") {
    error.Result = std::sqrt(-error.Arg1);
    return true;
  }
  if (name == "atan2") {
    error.Result = 1.0;
    return true;
  }
  if (name == "pow") {
    error.Result = 0.0;
    return true;
  }
  return false;
}

double RealSqrt(double x) {
  // -0.0 is not negative for this purpose: it comes back unchanged.
  if (x < 0.0 || (std::isnan(x) && std::signbit(x))) return Report("sqrt", x, 0.0, std::sqrt(x));
  return std::sqrt(x);
}

double RealAtan2(double y, double x) {
  if ((IsTiny(y) && IsTiny(x)) || (IsNotFinite(y) && IsNotFinite(x)))
    return Report("atan2", y, x, std::atan2(y, x));
  return std::atan2(y, x);
}

double RealPow(double x, double y) {
  const bool tinyBaseNoPositiveExponent = IsTiny(x) && y <= 0.0;
  const bool negativeBaseFraction = x < 0.0 && std::isfinite(y) && std::nearbyint(y) != y;
  if (tinyBaseNoPositiveExponent || negativeBaseFraction)
    return Report("pow", x, y, std::pow(x, y));
  return std::pow(x, y);
}

void MaskFloatingPointExceptions() {
  // feholdexcept masks every exception in the calling thread's environment; on x86-64 that is
  // already the default, but the arithmetic depends on it, so it is done explicitly.
  std::fenv_t previous;
  feholdexcept(&previous);
  std::feclearexcept(FE_ALL_EXCEPT);
}
