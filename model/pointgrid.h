#ifndef CHROMAPLANE_MODEL_POINTGRID_H
#define CHROMAPLANE_MODEL_POINTGRID_H

// The points of a picture, row by row: what the one pixel loop (model/gridrenderer.h) colours.
// Each view of the model is a grid (the flat picture here, the sphere's map and view in
// model/spheremap.cpp); a later view adds a grid, never a loop.

#include <cstdint>
#include <vector>

#include "formula/complex.h"
#include "model/planeregion.h"

class PointGrid {
 public:
  PointGrid(int32_t width, int32_t height) : Width(width), Height(height) {}
  virtual ~PointGrid() = default;

  // Makes what Points needs (tables of the columns); may allocate, and throws what the
  // allocation throws. Called once, on the render's calling thread, before any Points.
  virtual void Prepare() {}
  // Writes the Width points of row r, after Prepare. The row form of Point: the same bits.
  virtual void Points(int32_t r, double* re, double* im) const = 0;
  // The point at column c of row r. Needs nothing prepared and allocates nothing, so that the
  // reference loop runs without memory of its own.
  virtual Complex Point(int32_t c, int32_t r) const = 0;
  // Replaces the pixels of row r that show no point, after they were coloured.
  virtual void Finish(int32_t /*r*/, uint32_t* /*row*/) const {}
  // Receives the values f of n points of row r from column c0 on, as the render computed them
  // for their colours, for a grid that keeps them (the landscape's heights). Called on the
  // render's threads, once for each point written, before the row is coloured.
  virtual void Values(int32_t /*r*/, int32_t /*c0*/, const double* /*re*/, const double* /*im*/,
                      int32_t /*n*/) const {}
  // False for a grid that wants only the Values: a render in rows (RenderGrid) then leaves its
  // pixels unwritten instead of colouring them.
  virtual bool Coloured() const { return true; }

  const int32_t Width, Height;
};

// The flat picture: W × H pixel centres on the region's bounds, the largest Re z at the left
// edge and the largest Im z at the top (Chromaplane::ColumnX and RowY). The region is copied:
// a render keeps the region it started with.
class PlaneGrid final : public PointGrid {
 public:
  PlaneGrid(const PlaneRegion& region, int32_t W, int32_t H) : PointGrid(W, H), Region(region) {}

  void Prepare() override;
  void Points(int32_t r, double* re, double* im) const override;
  Complex Point(int32_t c, int32_t r) const override { return {ColumnX(c), RowY(r)}; }

 private:
  double ColumnX(int32_t c) const {
    return GridCoordinate(Region.Right(), Region.Left(), c, Width);
  }
  double RowY(int32_t r) const { return GridCoordinate(Region.Top(), Region.Bottom(), r, Height); }

  const PlaneRegion Region;
  std::vector<double> Columns;  // ColumnX of every column, once Prepare has run
};

#endif
