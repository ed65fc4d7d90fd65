#ifndef CHROMAPLANE_BENCH_STDFORMULAS_H
#define CHROMAPLANE_BENCH_STDFORMULAS_H

#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model/chromaplane.h"

using StdComplex = std::complex<double>;
using StdFormula = StdComplex (*)(StdComplex);

constexpr int32_t StdFormulaCount = 17;

// The same formulas as a C++ programmer would write them with <complex>; "^" is std::pow
// with a complex exponent, as the formula language has no other. These compute the textbook
// functions (std::acos is not this program's acos), so they are a cost baseline, not a
// reference for values.
inline StdComplex Pw(StdComplex a, double n) {
  return std::pow(a, StdComplex(n, 0.0));
}

inline const StdComplex I(0.0, 1.0);

inline const StdFormula StdFormulas[StdFormulaCount] = {
    [](StdComplex z) { return std::acos((1.0 + I) * std::log(std::sin(Pw(z, 3) - 1.0) / z)); },
    [](StdComplex z) { return (1.0 + I) * std::log(std::sin(Pw(z, 3) - 1.0) / z); },
    [](StdComplex z) { return (1.0 + I) * std::sin(z); },
    [](StdComplex z) { return z + Pw(z, 2) / std::sin(Pw(z, 4) - 1.0); },
    [](StdComplex z) { return std::log(std::sin(z)); },
    [](StdComplex z) { return std::cos(z) / std::sin(Pw(z, 4) - 1.0); },
    [](StdComplex z) { return (Pw(z, 2) - 1.0) * Pw(z - 2.0 - I, 2) / (Pw(z, 2) + 2.0 * I); },
    [](StdComplex z) { return std::sin(z) * StdComplex(1.0, 2.0); },
    [](StdComplex z) { return std::sin(1.0 / z); },
    [](StdComplex z) { return std::sin(z) * std::sin(1.0 / z); },
    [](StdComplex z) { return 1.0 / std::sin(1.0 / std::sin(z)); },
    [](StdComplex z) { return z; },
    [](StdComplex z) { return (Pw(z, 2) + 1.0) / (Pw(z, 2) - 1.0); },
    [](StdComplex z) { return (Pw(z, 2) + 1.0) / z; },
    [](StdComplex z) { return (z + 3.0) * Pw(z + 1.0, 2); },
    [](StdComplex z) { return Pw(z / 2.0, 2) * (z + 1.0 - 2.0); },
    [](StdComplex z) { return Pw(z, 2) - 0.75 - (0.2 * I); },
};

// The formulas above stand for the model's presets in order; a benchmark stops when the
// model's table no longer has as many, rather than time formulas that stand for nothing.
inline void CheckPresetCount(const char* program) {
  const Chromaplane model;
  if (model.PresetCount != StdFormulaCount) {
    std::fprintf(stderr, "%s: the model has %d presets, the benchmark formulas %d\n", program,
                 model.PresetCount, StdFormulaCount);
    std::exit(EXIT_FAILURE);
  }
}

#endif
