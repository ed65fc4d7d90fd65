#include "model/pointgrid.h"

#include <algorithm>

void PlaneGrid::Prepare() {
  Columns.resize(size_t(Width));
  for (int32_t c = 0; c < Width; ++c) Columns[size_t(c)] = ColumnX(c);
}

void PlaneGrid::Points(int32_t r, double* re, double* im) const {
  std::copy(Columns.begin(), Columns.end(), re);
  std::fill(im, im + Width, RowY(r));
}
