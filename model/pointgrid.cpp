/*
 * Produces a picture's sample coordinates, as doubles or, when Deep, as double-double pairs.
 * Prepare tabulates the real parts once because all rows share them; the row methods copy that
 * table and compute one imaginary part per row, while Point computes both parts afresh.
 */
#include "model/pointgrid.h"

#include <algorithm>

void PlaneGrid::Prepare() {
  Columns.resize(size_t(Width));
  if (!Deep) {
    for (int32_t c = 0; c < Width; ++c) Columns[size_t(c)] = ColumnX(c);
    return;
  }
  ColumnsLo.resize(size_t(Width));
  for (int32_t c = 0; c < Width; ++c) {
    const doubledouble::Dd x = ColumnXDd(c);
    Columns[size_t(c)] = x.hi;
    ColumnsLo[size_t(c)] = x.lo;
  }
}

void PlaneGrid::Points(int32_t r, double* re, double* im) const {
  if (!Deep) {
    std::copy(Columns.begin(), Columns.end(), re);
    std::fill(im, im + Width, RowY(r));
    return;
  }
  for (int32_t c = 0; c < Width; ++c) re[c] = Columns[size_t(c)] + ColumnsLo[size_t(c)];
  std::fill(im, im + Width, doubledouble::ToDouble(RowYDd(r)));
}

Complex PlaneGrid::Point(int32_t c, int32_t r) const {
  if (!Deep) return {ColumnX(c), RowY(r)};
  return {doubledouble::ToDouble(ColumnXDd(c)), doubledouble::ToDouble(RowYDd(r))};
}

// Needs Deep and a finished Prepare: otherwise ColumnsLo is empty and reLo is left unwritten.
void PlaneGrid::PointsDd(int32_t r, double* reHi, double* reLo, double* imHi, double* imLo) const {
  std::copy(Columns.begin(), Columns.end(), reHi);
  std::copy(ColumnsLo.begin(), ColumnsLo.end(), reLo);
  const doubledouble::Dd y = RowYDd(r);
  std::fill(imHi, imHi + Width, y.hi);
  std::fill(imLo, imLo + Width, y.lo);
}
