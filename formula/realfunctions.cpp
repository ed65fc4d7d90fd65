#include "formula/realfunctions.h"

// sleef.h declares the FMA builds only to sources compiled with FMA; this one is built for the
// baseline set and calls them only after checking the processor, so it declares them itself.
extern "C" {
struct SleefPair {
  double x, y;
};
double Sleef_finz_expd1_u10purecfma(double);
double Sleef_finz_expm1d1_u10purecfma(double);
double Sleef_finz_logd1_u10purecfma(double);
double Sleef_finz_log1pd1_u10purecfma(double);
double Sleef_finz_sinhd1_u10purecfma(double);
double Sleef_finz_coshd1_u10purecfma(double);
double Sleef_finz_tand1_u10purecfma(double);
double Sleef_finz_atan2d1_u10purecfma(double, double);
SleefPair Sleef_finz_sincosd1_u10purecfma(double);
double Sleef_cinz_expd1_u10purec(double);
double Sleef_cinz_expm1d1_u10purec(double);
double Sleef_cinz_logd1_u10purec(double);
double Sleef_cinz_log1pd1_u10purec(double);
double Sleef_cinz_sinhd1_u10purec(double);
double Sleef_cinz_coshd1_u10purec(double);
double Sleef_cinz_tand1_u10purec(double);
double Sleef_cinz_atan2d1_u10purec(double, double);
SleefPair Sleef_cinz_sincosd1_u10purec(double);
}

namespace {

// The FMA builds are VEX-encoded: the processor needs AVX as well as FMA. The AVX2 kernel's own
// test is used, so the scalar path matches exactly where a kernel runs.
bool HasKernelSet() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void SinCosFma(double x, double* s, double* c) {
  const SleefPair r = Sleef_finz_sincosd1_u10purecfma(x);
  *s = r.x;
  *c = r.y;
}

void SinCosPlain(double x, double* s, double* c) {
  const SleefPair r = Sleef_cinz_sincosd1_u10purec(x);
  *s = r.x;
  *c = r.y;
}

constexpr RealFunctions FmaBuilds = {
    Sleef_finz_expd1_u10purecfma,   Sleef_finz_expm1d1_u10purecfma, Sleef_finz_logd1_u10purecfma,
    Sleef_finz_log1pd1_u10purecfma, Sleef_finz_sinhd1_u10purecfma,  Sleef_finz_coshd1_u10purecfma,
    Sleef_finz_tand1_u10purecfma,   Sleef_finz_atan2d1_u10purecfma, SinCosFma,
};

constexpr RealFunctions PlainBuilds = {
    Sleef_cinz_expd1_u10purec,   Sleef_cinz_expm1d1_u10purec, Sleef_cinz_logd1_u10purec,
    Sleef_cinz_log1pd1_u10purec, Sleef_cinz_sinhd1_u10purec,  Sleef_cinz_coshd1_u10purec,
    Sleef_cinz_tand1_u10purec,   Sleef_cinz_atan2d1_u10purec, SinCosPlain,
};

}  // namespace

bool RealFunctionsMatchTheKernels() {
  static const bool fma = HasKernelSet();
  return fma;
}

const RealFunctions& RealLibrary() {
  static const RealFunctions& chosen = RealFunctionsMatchTheKernels() ? FmaBuilds : PlainBuilds;
  return chosen;
}
