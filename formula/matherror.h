#ifndef CHROMAPLANE_FORMULA_MATHERROR_H
#define CHROMAPLANE_FORMULA_MATHERROR_H

// The real functions that the complex operations and the colour mapping call, and the one
// handler that answers their domain errors with fixed values. glibc has no replaceable
// math-error handler, so the wrappers below detect the domain cases themselves and route
// them through MathErrorHandler; every other case is the library function's own result.

enum class MathErrorKind { Domain, Singularity, Overflow, Underflow, TotalLoss, PartialLoss };

struct MathError {
  MathErrorKind Kind;
  const char* Name;  // "sqrt", "atan2", "pow", ...
  double Arg1;
  double Arg2;
  double Result;  // proposed on entry; the handler may replace it
};

// Acts on domain errors of "sqrt" (result √(−x)), "atan2" (result 1.0) and "pow" (result
// 0.0): replaces Result and returns true (handled). Declines everything else (returns false,
// Result unchanged). Keeps no state.
bool MathErrorHandler(MathError& error);

// sqrt; a negative argument, or a NaN with its sign bit set, is a domain error. −0.0 is
// returned unchanged.
double RealSqrt(double x);
// atan2(y, x); both arguments zero or subnormal, or both infinite or NaN, is a domain error.
double RealAtan2(double y, double x);
// pow(x, y); a zero or subnormal base with exponent <= 0, or a negative base with a
// non-integral exponent, is a domain error.
double RealPow(double x, double y);

// Masks all six floating-point exceptions for the calling thread, so every operation gives
// IEEE default results and never traps. Each thread has its own environment: a thread starts
// with a copy of its creator's, so threads started afterwards by the caller are masked too, but
// threads already running are not; every thread that evaluates formulas therefore calls this
// itself (the render pool's workers do).
void MaskFloatingPointExceptions();

#endif
