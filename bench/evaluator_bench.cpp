// Time per point of each preset formula three ways, over the renderer's 512 × 512 grid:
//   evaluator    the compiled bytes run by zCompiler::Evaluate;
//   direct       the same formula written in C++ with this program's complex operations,
//                the same operations in the same order as the compiled bytes;
//   std_complex  the formula with std::complex<double> and the standard functions, the
//                native baseline the field measures interpreters against.
// evaluator/direct is the cost of interpretation alone; evaluator/std_complex is the cost
// against code a reader would write by hand. Both ratios are printed in a table at the end.
//
// Before timing anything, the direct formulas are checked bit for bit against the evaluator
// on the whole grid: a mismatch means a direct formula is not the compiled one, and the
// program stops with a message rather than report a meaningless ratio.

#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bench/stdformulas.h"
#include "formula/complex.h"
#include "formula/matherror.h"
#include "formula/zcompiler.h"
#include "model/chromaplane.h"

namespace {

constexpr int32_t GridWidth = 512;
constexpr int32_t PresetCount = StdFormulaCount;
constexpr int64_t Iterations = 5;

using DirectFormula = Complex (*)(Complex);

// A literal compiles to (value, 0).
Complex K(double value) {
  return Complex{value, 0.0};
}

// The compiled bytes of each preset, read back as calls. "^" is ComplexPow even for squares;
// preset 5 lacks a ")" that the parser never asks for; preset 15 stops at "2i", whose "i"
// takes the place of the ")" and whose real ")" ends the expression.
const DirectFormula DirectFormulas[PresetCount] = {
    // 0: acos((1+i)*log(sin(z^3-1)/z))
    [](Complex z) {
      return ComplexAcos(
          ComplexMul(ComplexAdd(K(1), ImaginaryUnit),
                     ComplexLog(ComplexDiv(ComplexSin(ComplexSub(ComplexPow(z, K(3)), K(1))), z))));
    },
    // 1: (1+i)*log(sin(z^3-1)/z)
    [](Complex z) {
      return ComplexMul(
          ComplexAdd(K(1), ImaginaryUnit),
          ComplexLog(ComplexDiv(ComplexSin(ComplexSub(ComplexPow(z, K(3)), K(1))), z)));
    },
    // 2: (1+i)*sin(z)
    [](Complex z) { return ComplexMul(ComplexAdd(K(1), ImaginaryUnit), ComplexSin(z)); },
    // 3: z + z^2/sin(z^4-1)
    [](Complex z) {
      return ComplexAdd(
          z, ComplexDiv(ComplexPow(z, K(2)), ComplexSin(ComplexSub(ComplexPow(z, K(4)), K(1)))));
    },
    // 4: log(sin(z))
    [](Complex z) { return ComplexLog(ComplexSin(z)); },
    // 5: cos(z)/(sin(z^4-1)  compiles as  cos(z)/sin(z^4-1)
    [](Complex z) {
      return ComplexDiv(ComplexCos(z), ComplexSin(ComplexSub(ComplexPow(z, K(4)), K(1))));
    },
    // 6: (z^2-1) * (z-2-i)^2 / (z^2+2*i)
    [](Complex z) {
      return ComplexDiv(
          ComplexMul(ComplexSub(ComplexPow(z, K(2)), K(1)),
                     ComplexPow(ComplexSub(ComplexSub(z, K(2)), ImaginaryUnit), K(2))),
          ComplexAdd(ComplexPow(z, K(2)), ComplexMul(K(2), ImaginaryUnit)));
    },
    // 7: sin(z)*c(1,2)
    [](Complex z) { return ComplexMul(ComplexSin(z), MakeComplex(K(1), K(2))); },
    // 8: sin(1/z)
    [](Complex z) { return ComplexSin(ComplexDiv(K(1), z)); },
    // 9: sin(z)*sin(1/z)
    [](Complex z) { return ComplexMul(ComplexSin(z), ComplexSin(ComplexDiv(K(1), z))); },
    // 10: 1/sin(1/sin(z))
    [](Complex z) { return ComplexDiv(K(1), ComplexSin(ComplexDiv(K(1), ComplexSin(z)))); },
    // 11: z
    [](Complex z) { return z; },
    // 12: (z^2+1)/(z^2-1)
    [](Complex z) {
      return ComplexDiv(ComplexAdd(ComplexPow(z, K(2)), K(1)),
                        ComplexSub(ComplexPow(z, K(2)), K(1)));
    },
    // 13: (z^2+1)/z
    [](Complex z) { return ComplexDiv(ComplexAdd(ComplexPow(z, K(2)), K(1)), z); },
    // 14: (z+3)*(z+1)^2
    [](Complex z) {
      return ComplexMul(ComplexAdd(z, K(3)), ComplexPow(ComplexAdd(z, K(1)), K(2)));
    },
    // 15: (z/2)^2*(z+1-2i)*(z+2+2i)/z^3  compiles as  (z/2)^2*(z+1-2)
    [](Complex z) {
      return ComplexMul(ComplexPow(ComplexDiv(z, K(2)), K(2)),
                        ComplexSub(ComplexAdd(z, K(1)), K(2)));
    },
    // 16: (z^2)-0.75-(0.2*i)
    [](Complex z) {
      return ComplexSub(ComplexSub(ComplexPow(z, K(2)), K(0.75)),
                        ComplexMul(K(0.2), ImaginaryUnit));
    },
};

// The renderer's grid, top row first: the span is multiplied by the index before the
// division, exactly as RenderPixels does, so these are the points a picture evaluates.
std::vector<Complex> MakeGrid() {
  std::vector<Complex> points;
  points.reserve(static_cast<size_t>(GridWidth) * GridWidth);
  const double span = PlaneRegion().Right() - PlaneRegion().Left();
  for (int32_t r = 0; r < GridWidth; ++r) {
    const double y = PlaneRegion().Top() - span * r / (GridWidth - 1);
    for (int32_t c = 0; c < GridWidth; ++c) {
      const double x = PlaneRegion().Right() - span * c / (GridWidth - 1);
      points.push_back(Complex{x, y});
    }
  }
  return points;
}

const std::vector<Complex>& Grid() {
  static const std::vector<Complex> grid = MakeGrid();
  return grid;
}

const std::vector<StdComplex>& StdGrid() {
  static const std::vector<StdComplex> grid = [] {
    std::vector<StdComplex> points;
    for (const Complex& p : Grid()) points.emplace_back(p.re, p.im);
    return points;
  }();
  return grid;
}

bool SameBits(Complex a, Complex b) {
  return std::memcmp(&a, &b, sizeof(Complex)) == 0;
}

// Stops the program when a direct formula and the compiled program differ anywhere on the
// grid, or when a preset fails to compile.
void CheckDirectFormulas() {
  Chromaplane model;
  for (int32_t k = 0; k < PresetCount; ++k) {
    model.SelectPreset(k);
    if (model.Compiler.Error) {
      std::fprintf(stderr, "evaluator_bench: preset %d does not compile\n", k);
      std::exit(EXIT_FAILURE);
    }
    for (const Complex& z : Grid()) {
      const Complex compiled = model.Compiler.Evaluate(z);
      const Complex direct = DirectFormulas[k](z);
      if (!SameBits(compiled, direct)) {
        std::fprintf(stderr,
                     "evaluator_bench: the direct formula of preset %d differs from its "
                     "compiled program at z = (%.17g, %.17g): evaluator (%.17g, %.17g), "
                     "direct (%.17g, %.17g)\n",
                     k, z.re, z.im, compiled.re, compiled.im, direct.re, direct.im);
        std::exit(EXIT_FAILURE);
      }
    }
    if (model.Compiler.Error) {
      std::fprintf(stderr, "evaluator_bench: preset %d sets Error while evaluating\n", k);
      std::exit(EXIT_FAILURE);
    }
  }
}

// Benchmark timing is CPU time of the one thread; the ns/point figures use the same clock so
// that the table at the end agrees with the counters.
double ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e9 + ts.tv_nsec;
}

enum Variant { Evaluator, Direct, StdLib, VariantCount };

// ns per point of the last run of each (variant, preset), for the closing table.
double Measured[VariantCount][PresetCount];

void Report(benchmark::State& state, Variant variant, int32_t k, double ns) {
  const double points = static_cast<double>(state.iterations()) * Grid().size();
  const double perPoint = ns / points;
  state.counters["ns/point"] = perPoint;
  Measured[variant][k] = perPoint;
}

double PartsSum(const Complex& w) {
  return w.re + w.im;
}
double PartsSum(const StdComplex& w) {
  return w.real() + w.imag();
}

// Times f over the whole grid, CPU time of this thread, and reports ns per point.
template <typename Point, typename Formula>
void TimeOverGrid(benchmark::State& state, const std::vector<Point>& grid, Formula f,
                  Variant variant, int32_t k) {
  double ns = 0;
  for (auto _ : state) {
    const double t0 = ThreadCpuNs();
    double sink = 0;
    for (const Point& z : grid) sink += PartsSum(f(z));
    benchmark::DoNotOptimize(sink);
    ns += ThreadCpuNs() - t0;
  }
  Report(state, variant, k, ns);
}

void BM_Evaluator(benchmark::State& state, int32_t k) {
  Chromaplane model;
  model.SelectPreset(k);
  zCompiler& compiler = model.Compiler;
  TimeOverGrid(
      state, Grid(), [&compiler](Complex z) { return compiler.Evaluate(z); }, Evaluator, k);
}

void BM_Direct(benchmark::State& state, int32_t k) {
  TimeOverGrid(state, Grid(), DirectFormulas[k], Direct, k);
}

void BM_StdComplex(benchmark::State& state, int32_t k) {
  TimeOverGrid(state, StdGrid(), StdFormulas[k], StdLib, k);
}

std::string PresetName(int32_t k) {
  char name[8];
  std::snprintf(name, sizeof name, "p%02d", k);
  return name;
}

void PrintTable() {
  Chromaplane model;
  std::printf("\nns per point over the 512 x 512 grid (CPU time of one thread)\n");
  std::printf("%-4s %10s %8s %12s %10s %12s  %s\n", "", "evaluator", "direct", "std_complex",
              "eval/dir", "eval/std", "formula");
  double sum[VariantCount] = {};
  for (int32_t k = 0; k < PresetCount; ++k) {
    const double e = Measured[Evaluator][k];
    const double d = Measured[Direct][k];
    const double s = Measured[StdLib][k];
    if (e <= 0 || d <= 0 || s <= 0) continue;  // filtered out on the command line
    for (int v = 0; v < VariantCount; ++v) sum[v] += Measured[v][k];
    std::printf("%-4s %10.1f %8.1f %12.1f %10.2f %12.2f  %s\n", PresetName(k).c_str(), e, d, s,
                e / d, e / s, model.Presets[k]);
  }
  if (sum[Direct] > 0 && sum[StdLib] > 0) {
    std::printf("%-4s %10.1f %8.1f %12.1f %10.2f %12.2f  (all presets)\n", "sum", sum[Evaluator],
                sum[Direct], sum[StdLib], sum[Evaluator] / sum[Direct],
                sum[Evaluator] / sum[StdLib]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  MaskFloatingPointExceptions();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CheckPresetCount("evaluator_bench");
  CheckDirectFormulas();

  for (int32_t k = 0; k < PresetCount; ++k) {
    const std::string name = PresetName(k);
    benchmark::RegisterBenchmark(("evaluator/" + name).c_str(), BM_Evaluator, k)
        ->Iterations(Iterations)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("direct/" + name).c_str(), BM_Direct, k)
        ->Iterations(Iterations)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("std_complex/" + name).c_str(), BM_StdComplex, k)
        ->Iterations(Iterations)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
