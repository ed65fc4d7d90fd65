#ifndef CHROMAPLANE_MODEL_ROWCOLOURER_H
#define CHROMAPLANE_MODEL_ROWCOLOURER_H

#include <cstdint>
#include <vector>

#include "formula/complex.h"
#include "model/colouring.h"

struct VectorKernel;

// How far each of n values of a row of pixels moves to its neighbours: the smaller of the
// distances to the left and the right neighbour, so that a jump across a branch cut on one side
// does not count; the one neighbour at the ends; a distance to a value with an infinite or NaN
// part does not count, and with no distance left the spread is 0. A distance too large for a
// double is infinite. Pure.
void RowSpreads(const double* re, const double* im, int32_t n, double* spread);

// The parts of RowSpreads, for a loop that colours a pixel as soon as its right neighbour is
// known: the distance between the values of neighbouring pixels (NaN when it does not count),
// and a pixel's spread from the distances to its left and right neighbours (NaN for none).
double ValueDistance(Complex a, Complex b);
double PixelSpread(double toLeft, double toRight);

// Colours the values of whole rows of pixels: each pixel's colour may depend on its neighbours
// in the row (the grid's lines fade where they crowd, see RowSpreads). One per thread: it keeps
// the scratch space of a row.
class RowColourer {
 public:
  // Rows of at most width values, coloured in colours by kernel, or by PixelInColouring when kernel
  // is null. Both give the same pixels.
  RowColourer(const ColourOptions& colours, const VectorKernel* kernel, int32_t width);

  // out[i] = the colour of {re[i], im[i]} for the n <= width values of one row. With a kernel,
  // re and im must be readable up to n rounded up to a whole number of the kernel's lanes.
  void Write(const double* re, const double* im, int32_t n, uint32_t* out);

 private:
  ColourOptions colours_;
  const VectorKernel* kernel_;
  std::vector<double> spread_;
  std::vector<uint32_t> pixels_;
};

#endif
