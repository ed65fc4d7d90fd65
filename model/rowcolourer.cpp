/*
 * Turns a row of function values into packed pixels, in whole vectors with a kernel or one value
 * at a time without. The constructor sizes the scratch space for the widest row; Write then
 * measures neighbour distances if the colouring is the grid, and colours the row. A non-empty
 * spread_ is what tells Write that the distances are needed.
 */
#include "model/rowcolourer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/pixelcolor.h"
#include "model/vectorkernel.h"

namespace {

int32_t WholeLanes(int32_t n) {
  // Integer division after adding 7 rounds up to a multiple of 8: 13 gives 20 / 8 * 8 = 16, and 16
  // stays 16.
  return (n + VectorKernel::LaneMultiple - 1) / VectorKernel::LaneMultiple *
         VectorKernel::LaneMultiple;
}

}  // namespace

double ValueDistance(Complex a, Complex b) {
  if (!std::isfinite(a.re) || !std::isfinite(a.im) || !std::isfinite(b.re) || !std::isfinite(b.im))
    return NAN;
  const double dx = b.re - a.re, dy = b.im - a.im;
  return std::sqrt(dx * dx + dy * dy);
}

double PixelSpread(double toLeft, double toRight) {
  if (std::isnan(toLeft)) return std::isnan(toRight) ? 0.0 : toRight;
  // NaN fails every comparison, so it is tested first: (0.1, NaN) gives 0.1.
  return std::isnan(toRight) || toLeft < toRight ? toLeft : toRight;
}

void RowSpreads(const double* re, const double* im, int32_t n, double* spread) {
  double left = NAN;
  for (int32_t i = 0; i < n; ++i) {
    const double right = i + 1 < n ? ValueDistance({re[i], im[i]}, {re[i + 1], im[i + 1]}) : NAN;
    spread[i] = PixelSpread(left, right);
    // Distance is symmetric: this pixel's right one is the next pixel's left one.
    left = right;
  }
}

RowColourer::RowColourer(const ColourOptions& colours, const VectorKernel* kernel, int32_t width)
    : colours_(colours), kernel_(kernel) {
  const int32_t padded = WholeLanes(width);
  // Only the grid reads the spread; the lanes past the row read 0.
  if (colours_.Kind == Colouring::Grid) spread_.assign(size_t(padded), 0.0);
  if (kernel_ != nullptr) pixels_.resize(size_t(padded));
}

void RowColourer::Write(const double* re, const double* im, int32_t n, uint32_t* out) {
  const double* spread = nullptr;
  if (!spread_.empty()) {
    RowSpreads(re, im, n, spread_.data());
    spread = spread_.data();
  }
  if (kernel_ == nullptr) {
    for (int32_t i = 0; i < n; ++i)
      out[i] = PixelInColouring(colours_, {re[i], im[i]}, spread != nullptr ? spread[i] : 0.0);
    return;
  }
  const int32_t padded = WholeLanes(n);
  // A longer earlier row may have left its spreads here.
  if (spread != nullptr) std::fill(spread_.begin() + n, spread_.begin() + padded, 0.0);
  kernel_->Color(colours_, re, im, spread, pixels_.data(), padded);
  // The kernel writes padded pixels, more than out need hold, so only n are copied.
  std::memcpy(out, pixels_.data(), size_t(n) * sizeof(uint32_t));
}
