#ifndef CHROMAPLANE_MODEL_LANDSCAPE_H
#define CHROMAPLANE_MODEL_LANDSCAPE_H

// The modulus landscape: the graph of a scaling of |f| over the region in view, as a grid of
// heights computed through the one pixel loop (model/gridrenderer.h) and a mesh of triangles
// for a 3-D view to draw, textured with the flat picture of the same region. Plain C++ without
// a toolkit: the window's view and the command-line tool share it.
//
// The mesh lives in a normalised box: x from -1 (the picture's left edge, its largest Re z) to
// +1 (its right edge), y from -1 (the bottom edge, the smallest Im z) to +1 (the top edge), so
// that seen from straight above with y up the mesh is the flat picture; z is the height, from
// 0 at the floor to LandscapeBoxHeight at the cap.

#include <cstdint>
#include <string>
#include <vector>

#include "model/chromaplane.h"
#include "model/planeregion.h"

// How |f| becomes a height.
enum class HeightScaling {
  Log,   // log |f|: zeros are pits, poles towers, and each factor of e one step
  Atan,  // 2/π · atan(|f| / m), m the grid's median of the finite |f|: 0 at zeros, 1 at poles
  Abs,   // |f| itself
};
constexpr HeightScaling DefaultHeightScaling = HeightScaling::Log;

// "log", "atan", "abs": how the scaling is written on the command line and in a saved picture.
const char* HeightScalingName(HeightScaling scaling);
// The scaling written name; false (and *scaling untouched) for any other text.
bool ReadHeightScaling(const std::string& name, HeightScaling* scaling);

// Points per side of the height grid: the window's and the command-line tool's grid, and the
// most that a grid may have (1024 × 1024 points are 16 MiB of values).
constexpr int32_t DefaultLandscapeGrid = 256;
constexpr int32_t MaxLandscapeGrid = 1024;
constexpr int32_t MinLandscapeGrid = 2;

// Where the floor and the cap lie, in scaled units. The cap is the higher of a typical value's
// reach and CapQuantile of the grid's heights, so that a pole is cut above the landscape around
// it even where |f| is tiny over most of the region (cos(z)/sin(z^4-1) beyond |z| = 2): for
// log, LogCapSpan above log of the median |f| (a factor e³ ≈ 20), and the floor twice
// LogCapSpan below the cap; for abs, AbsCapFactor times the median |f|, and the floor 0.
// Within those bounds the floor and the cap are the lowest and the highest height that the
// grid reaches, so that a gentle function fills the box's height. atan has the fixed floor 0
// and cap 1, reached only at zeros and poles.
constexpr double CapQuantile = 0.99;
constexpr double LogCapSpan = 3.0;
constexpr double AbsCapFactor = 4.0;

// The height of the box between floor and cap, in the units where the region is 2 wide.
constexpr double LandscapeBoxHeight = 0.75;

// The grid of heights: Size × Size points, the points of a Size × Size flat picture of Region
// (GridPoint: column 0 at the largest Re z, row 0 at the largest Im z).
struct HeightGrid {
  int32_t Size = 0;
  PlaneRegion Region;
  HeightScaling Scaling = DefaultHeightScaling;
  // Row by row, top row first: the scaled |f| clamped to [Floor, Cap]; NaN where f is NaN (a
  // hole in the surface). An infinite |f| is at the cap, a zero |f| under log at the floor.
  std::vector<double> Heights;
  // The scaled |f| before clamping (±inf where the scaling gives it, NaN at holes): the cut of
  // the mesh at the cap follows the surface up to where it crosses it.
  std::vector<double> Unclamped;
  double Floor = 0.0, Cap = 1.0;
  double Median = 1.0;  // the median of the finite |f| (1 when there is none, or it is 0)

  double Height(int32_t c, int32_t r) const { return Heights[size_t(r) * size_t(Size) + c]; }
  // The height h in the box: 0 at Floor, LandscapeBoxHeight at Cap (0 when Cap = Floor).
  double BoxZ(double h) const;
  // The box's x of column c and y of row r (fractions allowed).
  double BoxX(double c) const { return -1.0 + 2.0 * c / (Size - 1); }
  double BoxY(double r) const { return 1.0 - 2.0 * r / (Size - 1); }
  // The point of the plane at box position (x, y).
  Complex PlanePointAt(double x, double y) const;
};

// The scaled value of one |f| before clamping: log |f|, 2/π·atan(|f|/median) or |f|.
double ScaledModulus(double modulus, HeightScaling scaling, double median);

// Fills *grid with the heights of the model's current function over the model's region at
// size × size points (MinLandscapeGrid..MaxLandscapeGrid), evaluated as control says (threads,
// engine, cancel, progress) with the values of the flat picture's own render: each height is
// ScaledModulus of exactly the value the flat picture colours at that point. Returns the
// render's outcome; on anything but Complete *grid is untouched. Throws nothing.
RenderOutcome ComputeHeightGrid(const Chromaplane& model, int32_t size, HeightScaling scaling,
                                const RenderControl& control, HeightGrid* grid);

// One corner of a triangle of the mesh.
struct LandscapeVertex {
  float X, Y, Z;  // in the box
  // Into the flat picture of the same region, whatever its width W: 0 at the centre of its
  // first pixel (column 0, row 0: the top left), 1 at the centre of its last. The texel whose
  // centre is nearest is round(U · (W - 1)); GL's coordinate is (0.5 + U · (W - 1)) / W.
  float U, V;
  float NX, NY, NZ;  // unit normal, pointing up out of the surface
};

// Triangles, three indices into Vertices each. The grid's points come first (Size × Size
// vertices, row by row, so vertex r · Size + c is grid point (c, r), NaN positions at holes
// and never used), then the corners made by cutting triangles at the floor and the cap.
struct LandscapeMesh {
  std::vector<LandscapeVertex> Vertices;
  std::vector<uint32_t> Indices;
};

// The mesh of grid: two triangles per cell, split along the cell's diagonal from its top-left
// to its bottom-right point. A triangle with a NaN corner is dropped (a hole). A triangle that
// crosses the cap is cut along the line where the plane of its unclamped corners meets the cap:
// the part below keeps its slope and the part above lies flat at the cap, so a pole is a tower
// with a flat top, never a spike; at the floor likewise. No vertex lies above the cap or below
// the floor. Triangles wholly within the box, or wholly beyond the cap or the floor (lying flat
// on it), use the grid's points; only cut parts have vertices of their own. Normals: at grid
// points from the clamped heights' central differences (one-sided beside edges and holes), on
// cut parts the flat part's (0, 0, 1) and the cut triangle's own.
void BuildLandscapeMesh(const HeightGrid& grid, LandscapeMesh* mesh);

// The one light of the landscape, the same for the window's view and the command-line tool:
// a direction towards the light in box coordinates (unit length; from the front left, high
// up), and a lit colour of texel · (LandscapeAmbient + LandscapeDiffuse · max(0, n · light)) with
// n the normal turned towards the eye. Fixed to the box, so turning the landscape shows its
// shape by the shading moving over it.
constexpr float LandscapeLightX = -0.40824829f;  // (-1, -1, 2) / √6
constexpr float LandscapeLightY = -0.40824829f;
constexpr float LandscapeLightZ = 0.81649658f;
constexpr float LandscapeAmbient = 0.35f;
constexpr float LandscapeDiffuse = 0.65f;

// Around the landscape: black, as around the sphere.
constexpr uint32_t LandscapeBackground = 0xFF000000u;

// The text chunk that a saved landscape carries beside its formula and region:
// "ELEVATION,AZIMUTH,SCALING", degrees and a HeightScalingName.
constexpr const char* LandscapeKeyword = "ChromaplaneLandscape";

#endif
