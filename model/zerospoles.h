#ifndef CHROMAPLANE_MODEL_ZEROSPOLES_H
#define CHROMAPLANE_MODEL_ZEROSPOLES_H

// The zeros and poles of the model's function in a square of the plane, each with its order
// and its position to about 12 digits, and the places where that cannot be decided (branch
// cuts, essential singularities, more features than the grid resolves).
//
// Method (the argument principle on the picture's grid, then a contour integral and Newton):
// 1. f is evaluated at the W × W pixel centres (EvaluateGrid: the bits the picture shows). A
//    value that is 0 or not finite cannot give a phase: that node is moved by a hundredth of
//    a pixel, the same for every cell that shares it.
// 2. Each value's phase is read as one of eight octants. Along a grid edge the octant may
//    change by at most two (less than 3/8 of a turn): where it changes more (a phase jump of
//    more than a quarter turn) the edge is bisected, recursively, as quadrant methods such
//    as Kowalczyk's GRPF refine, until every piece changes by at most two octants. A piece
//    still jumping after MaxRefineDepth halvings (a cut: log z on the negative axis) or an
//    edge that needs more than MaxEdgeSamples samples (sin(1/z) at 0) is undecided.
// 3. A cell's winding number is the sum of its four edges' octant steps over 8, an exact
//    integer. Cells with a non-zero or undecided winding are grouped with their eight
//    neighbours into clusters. A cluster with an undecided cell, with windings of both signs
//    or of sum zero, or wider than 2 × 2 cells, is reported as undecided (its box).
// 4. The cluster's order m is the winding of a circle around it (radius half its diagonal
//    plus a quarter cell, 256 points), which must agree with the cells' sum. Its position is
//    the circle's first moment of the logarithmic derivative, c + S1/m with
//    S_k = (1/2πi)∮(z-c)^k f'/f dz = -(k r^k/N) Σ L_j e^{ikθ_j} and L = log f - m log(z-c)
//    periodic on the circle: the trapezoid rule converges geometrically, and the values on
//    the circle are far from 0, so multiple zeros come out as accurately as simple ones.
//    The second moment tells a single feature of order m (S2/m = (S1/m)²) from several
//    features closer than the grid resolves, which are reported as undecided.
// 5. The position is polished by modified Newton steps z -= m·g/g' on g = f (g = 1/f for a
//    pole), g' by central differences at a ten-thousandth of a pixel, kept only while |g|
//    falls and the point stays in its cluster's box.
// The error estimate is the largest of the difference between the 256- and 128-point circle
// positions, the last Newton step kept and the rounding of the position (2^-52 of its size).
// Accuracy: for features at least 3 pixels apart, away from other singularities by as much,
// the position is within 1e-12 of the region's width (measured: tests/core/zerospoles_test).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formula/complex.h"
#include "model/chromaplane.h"
#include "model/picturerender.h"
#include "model/planeregion.h"
#include "model/pointgrid.h"

enum class FeatureKind { Zero, Pole };

struct ZeroOrPole {
  FeatureKind Kind = FeatureKind::Zero;
  int32_t Order = 1;
  Complex Position{0.0, 0.0};
  double Error = 0.0;  // an estimate of |found - true position|
};

// A part of the plane, Low (smallest Re and Im) to High, whose features cannot be told.
struct UndecidedRegion {
  Complex Low{0.0, 0.0}, High{0.0, 0.0};
};

struct ZerosAndPoles {
  std::vector<ZeroOrPole> Features;  // top to bottom, then by Re z
  std::vector<UndecidedRegion> Undecided;
};

// Halvings of a grid edge before a phase jump on it counts as a cut.
constexpr int32_t MaxRefineDepth = 24;
// Samples one grid edge may take before it counts as undecidable.
constexpr int32_t MaxEdgeSamples = 512;

// Finds the zeros and poles of the model's current function in region from its values on the
// width × width grid of pixel centres (width at least 3; below that nothing is found),
// evaluated with control's engine and threads, as are the circles around the clusters; the
// edges' samples and Newton's steps are computed point by point with a copy of the model.
// Returns Complete, or why the evaluation or the search stopped (control.Cancel is read between
// its stages); *found is then empty.
RenderOutcome FindZerosAndPoles(const Chromaplane& model, const PlaneRegion& region, int32_t width,
                                const RenderControl& control, ZerosAndPoles* found);

class ZeroPoleFinder;

// The same search from the values of a render that computes them anyway: render the flat
// picture of model over region at width × width through Grid() (RenderGrid or
// RenderGridInPlace: the same points, the same pixels as the plane's grid, the values handed
// on as they are coloured), then Finish after a complete render finds the zeros and poles
// without evaluating the grid again.
class ZeroPoleSearch {
 public:
  // Throws std::bad_alloc when its table (a byte a pixel) cannot be had.
  ZeroPoleSearch(const Chromaplane& model, const PlaneRegion& region, int32_t width);
  ~ZeroPoleSearch();
  PointGrid& Grid() { return *Grid_; }
  // The search, evaluating what it needs beyond the grid with control's engine and threads;
  // Complete, or why it stopped (control.Cancel), with *found then empty.
  RenderOutcome Finish(ZerosAndPoles* found, const RenderControl& control = {});

 private:
  std::unique_ptr<ZeroPoleFinder> Finder;
  std::unique_ptr<PointGrid> Grid_;
};

// A search that reads the values of model's flat width × width picture of its region, or
// null where it cannot: unless the picture and the search's grid are both formed in double
// and hold a cell (3 pixels or more), or when its table cannot be had.
std::unique_ptr<ZeroPoleSearch> SearchOfPicture(const Chromaplane& model, int32_t width);

// The flat picture of model's region at width × width into a new buffer, as RenderSquare draws
// it, through search's grid (SearchOfPicture's for that model and width): the
// search's Finish then needs no evaluation of the grid. Returns what RenderSquare returns.
PictureResult RenderSquareForSearch(Chromaplane& model, int32_t width, ZeroPoleSearch& search,
                                    const RenderControl& control,
                                    const std::function<void()>& makeRoom,
                                    std::unique_ptr<uint32_t[]>* pixels, std::string* error);

// The flat picture of model's region at width × width into a new buffer, as RenderSquare
// draws it, and the zeros and poles in it in *found, searched from the values the render
// colours (ZeroPoleSearch) rather than from a second evaluation of the grid. A picture drawn in
// double-double, or narrower than 3 pixels, is searched apart, in double at the larger of width
// and 3 (FindZerosAndPoles), so that the features are always those `chromaplane-cli roots`
// lists. Returns what RenderSquare returns; after a complete picture *searched is the
// search's outcome (Cancelled by control.Cancel, NoMemory...), with *found empty unless
// Complete.
PictureResult RenderSquareFindingRoots(Chromaplane& model, int32_t width,
                                       const RenderControl& control,
                                       const std::function<void()>& makeRoom,
                                       std::unique_ptr<uint32_t[]>* pixels, std::string* error,
                                       ZerosAndPoles* found, RenderOutcome* searched);

#endif
