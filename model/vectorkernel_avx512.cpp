// The vector kernel for AVX-512, 8 lanes. Compiled for x86-64-v4; run only where the
// processor reports AVX-512 F, DQ, BW and VL.
#include <immintrin.h>
#include <sleef.h>

#include <cstdint>

#include "formula/complex.h"
#include "formula/complexforms.h"
#include "formula/ddcomplex.h"
#include "formula/ddforms.h"
#include "formula/opcodes.h"
#include "formula/special.h"
#include "formula/specialforms.h"
#include "model/colourforms.h"
#include "model/pixelcolor.h"
#include "model/vectorkernel.h"

namespace {

constexpr int Lanes = 8;
using vd = __m512d;

inline bool AllLanes(decltype(vd{} < vd{}) m) {
  return _mm512_movepi64_mask((__m512i)m) == 0xFF;
}
// The masked forms, with every lane selected, start from a defined vector (the plain forms
// start from an undefined one, which GCC 12 warns about).
inline vd Floor(vd x) {
  return _mm512_mask_roundscale_pd(x, 0xFF, x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
inline vd Ceil(vd x) {
  return _mm512_mask_roundscale_pd(x, 0xFF, x, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
}
inline vd SqrtLanes(vd x) {
  return _mm512_mask_sqrt_pd(x, 0xFF, x);
}
inline vd Fma(vd a, vd b, vd c) {
  return _mm512_fmadd_pd(a, b, c);
}
inline vd Gather(const double* table, decltype(vd{} < vd{}) index) {
  return _mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xFF, (__m512i)index, table, 8);
}
inline void SleefSinCos(vd x, vd* s, vd* c) {
  const Sleef___m512d_2 r = Sleef_finz_sincosd8_u10avx512f(x);
  *s = r.x;
  *c = r.y;
}
inline vd SleefExp(vd x) {
  return Sleef_finz_expd8_u10avx512f(x);
}
inline vd SleefLog(vd x) {
  return Sleef_finz_logd8_u10avx512f(x);
}
inline vd SleefLog1p(vd x) {
  return Sleef_finz_log1pd8_u10avx512f(x);
}
inline vd SleefExpm1(vd x) {
  return Sleef_finz_expm1d8_u10avx512f(x);
}
inline vd SleefAtan2(vd y, vd x) {
  return Sleef_finz_atan2d8_u10avx512f(y, x);
}
inline vd SleefSinh(vd x) {
  return Sleef_finz_sinhd8_u10avx512f(x);
}
inline vd SleefCosh(vd x) {
  return Sleef_finz_coshd8_u10avx512f(x);
}
inline vd SleefTan(vd x) {
  return Sleef_finz_tand8_u10avx512f(x);
}

#include "model/vectorkernel.inc"

}  // namespace

const VectorKernel Avx512Kernel = {"avx512", UnaryOp, BinaryOp, ColorBlock, DdUnaryOp, DdBinaryOp};
