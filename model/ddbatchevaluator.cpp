#include "model/ddbatchevaluator.h"

DdBatchEvaluator::DdBatchEvaluator(const zCompiler& program, const VectorKernel* kernel)
    : scalar_(program), kernel_(kernel) {
  // Whether the program fails does not depend on the point.
  scalar_.Evaluate(DdComplex{{0.0, 0.0}, {0.0, 0.0}});
  failed_ = scalar_.Error();
}

void DdBatchEvaluator::Evaluate(const double* reHi, const double* reLo, const double* imHi,
                                const double* imLo, double* outRe, double* outIm, int32_t n,
                                double* outReLo, double* outImLo) {
  const int32_t padded = (n + VectorKernel::LaneMultiple - 1) / VectorKernel::LaneMultiple *
                         VectorKernel::LaneMultiple;
  for (int32_t i = 0; i < padded; ++i) {
    const DdComplex w = scalar_.Evaluate({{reHi[i], reLo[i]}, {imHi[i], imLo[i]}});
    if (outReLo != nullptr && outImLo != nullptr) {
      outRe[i] = w.re.hi;
      outIm[i] = w.im.hi;
      outReLo[i] = w.re.lo;
      outImLo[i] = w.im.lo;
    } else {
      const Complex c = DdToComplex(w);
      outRe[i] = c.re;
      outIm[i] = c.im;
    }
  }
}
