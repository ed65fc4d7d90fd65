#ifndef CHROMAPLANE_MODEL_VECTORKERNEL_H
#define CHROMAPLANE_MODEL_VECTORKERNEL_H

#include <cstdint>

struct ColourOptions;

// Complex double-double values in four arrays (structure of arrays): each part's high and low
// doubles. Arrays that are only read are not written through these pointers.
struct DdArrays {
  double* reHi;
  double* reLo;
  double* imHi;
  double* imLo;
};

// The complex operations and the colour mapping over arrays of points, one build per
// instruction set. Each lane gives the same bits whatever its neighbours hold and whichever
// kernel runs it; lanes outside the ordinary range of an operation (non-finite parts, huge or
// tiny magnitudes, overflowing exponents) are handed to the scalar operation, so every rule
// at zeros, infinities and NaN is the scalar code's own.
struct VectorKernel {
  // Points the renderer evaluates at once: the instruction dispatch is paid once per block
  // and a block's few stack slots (4 KiB each) stay in the first-level cache.
  static constexpr int32_t BlockSize = 256;
  // The multiple that every count must be: whole vectors for every kernel.
  static constexpr int32_t LaneMultiple = 8;

  const char* Name;  // as in EngineName

  // Every count n below is a multiple of LaneMultiple; arrays hold n doubles.
  // out = op(a) for n points, op one of the one-operand opcodes that have an operation (NEG,
  // SIN, COS, TAN, EXP, LOG, SQRT, ASIN, ACOS, ATAN and the functions from SINH to LAMBERTW);
  // out may be a. Returns false, writing nothing, for any other byte.
  bool (*Unary)(uint8_t op, const double* aRe, const double* aIm, double* outRe, double* outIm,
                int32_t n);
  // out = op(a, b) for n points, op one of ADD, SUB, MUL, DIV, POW, the complex constructor;
  // out may be a or b. Returns false, writing nothing, for any other byte.
  bool (*Binary)(uint8_t op, const double* aRe, const double* aIm, const double* bRe,
                 const double* bIm, double* outRe, double* outIm, int32_t n);
  // out[i] = PixelInColouring(colouring, {re[i], im[i]}, spread[i]) for n points: PixelColor for
  // the classic colouring. spread may be null: 0 for every point.
  void (*Color)(const ColourOptions& colouring, const double* re, const double* im,
                const double* spread, uint32_t* out, int32_t n);
  // The double-double forms of Unary and Binary (DdComplex operations of ddcomplex.h, the same
  // bits lane by lane): out = op(a), out = op(a, b) for n points; out may be a or b.
  bool (*DdUnary)(uint8_t op, DdArrays a, DdArrays out, int32_t n);
  bool (*DdBinary)(uint8_t op, DdArrays a, DdArrays b, DdArrays out, int32_t n);
};

// The kernels built into this program, whether or not this processor can run them; calling
// one the processor lacks is undefined (see RenderEngine for the check).
extern const VectorKernel Avx2Kernel;
extern const VectorKernel Avx512Kernel;

#endif
