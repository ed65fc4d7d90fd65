// The vector kernel for AVX2 with FMA, 4 lanes. Compiled for x86-64-v3; run only where the
// processor reports both.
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

// Divides LaneMultiple, so a count that keeps to it never leaves a partial vector: 8 points are
// two vectors.
constexpr int Lanes = 4;
using vd = __m256d;

// The mask collects each lane's sign bit, which is set where a comparison held. One false lane
// gives, say, 0b1011, and the answer is false.
inline bool AllLanes(decltype(vd{} < vd{}) m) {
  return _mm256_movemask_pd((__m256d)m) == 0xF;
}
inline vd Floor(vd x) {
  return _mm256_floor_pd(x);
}
inline vd Ceil(vd x) {
  return _mm256_ceil_pd(x);
}
inline vd SqrtLanes(vd x) {
  return _mm256_sqrt_pd(x);
}
// a * b + c rounded once; a separate multiply and add could differ in the last bit.
inline vd Fma(vd a, vd b, vd c) {
  return _mm256_fmadd_pd(a, b, c);
}
// index holds 64-bit integers, the lane type of a comparison's result. The scale 8 is the size of
// a double in bytes, so index 3 reads table[3].
inline vd Gather(const double* table, decltype(vd{} < vd{}) index) {
  return _mm256_i64gather_pd(table, (__m256i)index, 8);
}
inline void SleefSinCos(vd x, vd* s, vd* c) {
  // SLEEF's finz variants give the same bits at every vector width with FMA, so this kernel can
  // agree with the 8-lane one.
  const Sleef___m256d_2 r = Sleef_finz_sincosd4_u10avx2(x);
  *s = r.x;
  *c = r.y;
}
inline vd SleefExp(vd x) {
  return Sleef_finz_expd4_u10avx2(x);
}
inline vd SleefLog(vd x) {
  return Sleef_finz_logd4_u10avx2(x);
}
inline vd SleefLog1p(vd x) {
  return Sleef_finz_log1pd4_u10avx2(x);
}
inline vd SleefExpm1(vd x) {
  return Sleef_finz_expm1d4_u10avx2(x);
}
inline vd SleefAtan2(vd y, vd x) {
  return Sleef_finz_atan2d4_u10avx2(y, x);
}
inline vd SleefSinh(vd x) {
  return Sleef_finz_sinhd4_u10avx2(x);
}
inline vd SleefCosh(vd x) {
  return Sleef_finz_coshd4_u10avx2(x);
}
inline vd SleefTan(vd x) {
  return Sleef_finz_tand4_u10avx2(x);
}

#include "model/vectorkernel.inc"

}  // namespace

// Filled by position: the order must follow VectorKernel's fields.
const VectorKernel Avx2Kernel = {"avx2", UnaryOp, BinaryOp, ColorBlock, DdUnaryOp, DdBinaryOp};
