#include "model/landscape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "model/gridrenderer.h"
#include "model/pointgrid.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct ScalingName {
  HeightScaling Scaling;
  const char* Name;
};
constexpr std::array<ScalingName, 3> ScalingNames = {{
    {HeightScaling::Log, "log"},
    {HeightScaling::Atan, "atan"},
    {HeightScaling::Abs, "abs"},
}};

// The flat picture's points, keeping |f| of each (NaN where f has a NaN part: hypot would call
// NaN beside an infinity infinite).
class ModulusGrid final : public PointGrid {
 public:
  ModulusGrid(const PlaneRegion& region, int32_t size, double* moduli)
      : PointGrid(size, size), Plane(region, size, size), Moduli(moduli) {}

  void Prepare() override { Plane.Prepare(); }
  void Points(int32_t r, double* re, double* im) const override { Plane.Points(r, re, im); }
  Complex Point(int32_t c, int32_t r) const override { return Plane.Point(c, r); }
  bool Coloured() const override { return false; }
  void Values(int32_t r, int32_t c0, const double* re, const double* im, int32_t n) const override {
    double* out = Moduli + size_t(r) * size_t(Width) + c0;
    for (int32_t i = 0; i < n; ++i)
      out[i] = std::isnan(re[i]) || std::isnan(im[i]) ? NaN : std::hypot(re[i], im[i]);
  }

 private:
  PlaneGrid Plane;
  double* const Moduli;
};

double MedianOf(std::vector<double> values) {
  if (values.empty()) return NaN;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  return values[middle];
}

// Where the floor and the cap lie for the scaled heights that the grid reaches (lowest and
// highest, infinities included, and the CapQuantile one), as the constants say.
void ChooseBounds(HeightScaling scaling, double median, double lowest, double highest,
                  double quantile, double* floor, double* cap) {
  // Where more than the quantile's share of the grid is infinite, the typical value decides.
  if (!std::isfinite(quantile)) quantile = -std::numeric_limits<double>::infinity();
  switch (scaling) {
    case HeightScaling::Log:
      *cap = std::min(highest, std::max(std::log(median) + LogCapSpan, quantile));
      *floor = std::max(lowest, *cap - 2.0 * LogCapSpan);
      return;
    case HeightScaling::Atan:
      *floor = 0.0;
      *cap = 1.0;
      return;
    case HeightScaling::Abs:
      *floor = std::max(lowest, 0.0);
      *cap = std::min(highest, std::max(AbsCapFactor * median, quantile));
      return;
  }
}

// The height that a share q of the heights (NaN left out) does not exceed.
double QuantileOf(const std::vector<double>& heights, double q) {
  std::vector<double> known;
  known.reserve(heights.size());
  for (double h : heights)
    if (!std::isnan(h)) known.push_back(h);
  if (known.empty()) return NaN;
  const size_t at = size_t(q * double(known.size() - 1));
  std::nth_element(known.begin(), known.begin() + at, known.end());
  return known[at];
}

}  // namespace

const char* HeightScalingName(HeightScaling scaling) {
  for (const ScalingName& entry : ScalingNames)
    if (entry.Scaling == scaling) return entry.Name;
  return "log";
}

bool ReadHeightScaling(const std::string& name, HeightScaling* scaling) {
  for (const ScalingName& entry : ScalingNames) {
    if (name == entry.Name) {
      *scaling = entry.Scaling;
      return true;
    }
  }
  return false;
}

double HeightGrid::BoxZ(double h) const {
  if (!(Cap > Floor)) return 0.0;
  return LandscapeBoxHeight * (h - Floor) / (Cap - Floor);
}

Complex HeightGrid::PlanePointAt(double x, double y) const {
  return GridPoint(Region, (x + 1.0) / 2.0 * (Size - 1), (1.0 - y) / 2.0 * (Size - 1), Size);
}

double ScaledModulus(double modulus, HeightScaling scaling, double median) {
  switch (scaling) {
    case HeightScaling::Log: return std::log(modulus);
    case HeightScaling::Atan: return 2.0 / Pi.re * std::atan(modulus / median);
    case HeightScaling::Abs: return modulus;
  }
  return modulus;
}

RenderOutcome ComputeHeightGrid(const Chromaplane& model, int32_t size, HeightScaling scaling,
                                const RenderControl& control, HeightGrid* grid) {
  size = std::clamp(size, MinLandscapeGrid, MaxLandscapeGrid);
  const size_t count = size_t(size) * size_t(size);
  HeightGrid made;
  try {
    made.Unclamped.resize(count);
    made.Heights.resize(count);
    // The rows that the pixel loop would colour; left unwritten (Coloured).
    std::unique_ptr<uint32_t[]> colours(new uint32_t[count]);
    ModulusGrid points(model.Region(), size, made.Unclamped.data());
    RenderControl told = control;
    RenderOutcome outcome = RenderOutcome::Complete;
    told.Outcome = &outcome;
    outcome = RenderGrid(model, points, colours.get(), told);
    if (control.Outcome != nullptr) *control.Outcome = outcome;
    if (outcome != RenderOutcome::Complete) return outcome;

    std::vector<double> finite;
    finite.reserve(count);
    for (double m : made.Unclamped)
      if (std::isfinite(m)) finite.push_back(m);
    double median = MedianOf(std::move(finite));
    if (!(median > 0.0)) median = 1.0;

    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (double& h : made.Unclamped) {
      h = ScaledModulus(h, scaling, median);
      if (std::isnan(h)) continue;
      lowest = std::min(lowest, h);
      highest = std::max(highest, h);
    }
    double floor = 0.0, cap = 1.0;
    if (lowest <= highest)
      ChooseBounds(scaling, median, lowest, highest, QuantileOf(made.Unclamped, CapQuantile),
                   &floor, &cap);
    for (size_t i = 0; i < count; ++i) {
      const double h = made.Unclamped[i];
      made.Heights[i] = std::isnan(h) ? NaN : std::clamp(h, floor, cap);
    }
    made.Size = size;
    made.Region = model.Region();
    made.Scaling = scaling;
    made.Floor = floor;
    made.Cap = cap;
    made.Median = median;
  } catch (...) {
    const RenderOutcome why = CurrentRenderFailure();
    if (control.Outcome != nullptr) *control.Outcome = why;
    return why;
  }
  *grid = std::move(made);
  return RenderOutcome::Complete;
}

// ---- The mesh ----

namespace {

// A corner of a piece of a triangle while it is cut: box x and y, the scaled height t, and the
// texture position.
struct Corner {
  double X, Y, T, U, V;
};

Corner Between(const Corner& a, const Corner& b, double level) {
  const double s = (level - a.T) / (b.T - a.T);
  return {a.X + s * (b.X - a.X), a.Y + s * (b.Y - a.Y), level, a.U + s * (b.U - a.U),
          a.V + s * (b.V - a.V)};
}

// The part of the convex polygon in (count corners) on one side of the level: t <= level when
// below, else t >= level (Sutherland–Hodgman against one plane). A triangle cut by two levels
// has at most five corners.
using Polygon = std::array<Corner, 8>;
int32_t ClipAt(const Polygon& in, int32_t count, double level, bool below, Polygon* out) {
  const auto inside = [&](const Corner& p) { return below ? p.T <= level : p.T >= level; };
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Corner& a = in[size_t(i)];
    const Corner& b = in[size_t((i + 1) % count)];
    const bool ina = inside(a), inb = inside(b);
    if (ina) (*out)[size_t(n++)] = a;
    if (ina != inb) (*out)[size_t(n++)] = Between(a, b, level);
  }
  return n;
}

class MeshBuilder {
 public:
  MeshBuilder(const HeightGrid& grid, LandscapeMesh* mesh) : Grid(grid), Mesh(*mesh) {}

  void Build() {
    const int32_t S = Grid.Size;
    Mesh.Vertices.clear();
    Mesh.Indices.clear();
    if (S < 2) return;
    Mesh.Vertices.resize(size_t(S) * size_t(S));
    Mesh.Indices.reserve(size_t(S - 1) * size_t(S - 1) * 6);
    for (int32_t r = 0; r < S; ++r)
      for (int32_t c = 0; c < S; ++c) Mesh.Vertices[Index(c, r)] = GridVertex(c, r);
    for (int32_t r = 0; r + 1 < S; ++r) {
      for (int32_t c = 0; c + 1 < S; ++c) {
        // The diagonal from top left to bottom right; both triangles counter-clockwise from
        // above.
        Triangle(Index(c, r), Index(c, r + 1), Index(c + 1, r + 1));
        Triangle(Index(c, r), Index(c + 1, r + 1), Index(c + 1, r));
      }
    }
  }

 private:
  uint32_t Index(int32_t c, int32_t r) const { return uint32_t(r) * uint32_t(Grid.Size) + c; }

  double BoxHeight(int32_t c, int32_t r) const { return Grid.BoxZ(Grid.Height(c, r)); }

  // The slope of the clamped surface along one axis at a point, from its neighbours that are
  // not holes: central where both are there, one-sided where one is.
  double Slope(int32_t c, int32_t r, int32_t dc, int32_t dr) const {
    const int32_t S = Grid.Size;
    const double here = BoxHeight(c, r);
    const bool hasAfter = c + dc < S && r + dr < S && !std::isnan(Grid.Height(c + dc, r + dr));
    const bool hasBefore = c - dc >= 0 && r - dr >= 0 && !std::isnan(Grid.Height(c - dc, r - dr));
    const double after = hasAfter ? BoxHeight(c + dc, r + dr) : here;
    const double before = hasBefore ? BoxHeight(c - dc, r - dr) : here;
    const int32_t steps = int32_t(hasAfter) + int32_t(hasBefore);
    if (steps == 0) return 0.0;
    return (after - before) / (steps * 2.0 / (S - 1));
  }

  LandscapeVertex GridVertex(int32_t c, int32_t r) const {
    const double u = double(c) / (Grid.Size - 1), v = double(r) / (Grid.Size - 1);
    const double h = Grid.Height(c, r);
    LandscapeVertex vertex{};
    vertex.X = float(Grid.BoxX(c));
    vertex.Y = float(Grid.BoxY(r));
    vertex.U = float(u);
    vertex.V = float(v);
    if (std::isnan(h)) {
      vertex.Z = vertex.NX = vertex.NY = vertex.NZ = float(NaN);
      return vertex;
    }
    vertex.Z = float(Grid.BoxZ(h));
    // Rows run down the picture, y up it.
    const double dx = Slope(c, r, 1, 0), dy = -Slope(c, r, 0, 1);
    const double length = std::sqrt(dx * dx + dy * dy + 1.0);
    vertex.NX = float(-dx / length);
    vertex.NY = float(-dy / length);
    vertex.NZ = float(1.0 / length);
    return vertex;
  }

  // The scaled height of a grid point as the cut sees it: infinities stand in as heights far
  // beyond the cap and the floor, so that the wall of a pole on the grid rises almost straight.
  double CutHeight(uint32_t index) const {
    const double t = Grid.Unclamped[index];
    const double far = 1e6 * (Grid.Cap - Grid.Floor + 1.0);
    if (t == std::numeric_limits<double>::infinity()) return Grid.Cap + far;
    if (t == -std::numeric_limits<double>::infinity()) return Grid.Floor - far;
    return t;
  }

  void Triangle(uint32_t a, uint32_t b, uint32_t c) {
    const std::array<uint32_t, 3> corners = {a, b, c};
    bool inside = true, above = true, below = true;
    for (uint32_t i : corners) {
      const double t = Grid.Unclamped[i];
      if (std::isnan(t)) return;
      inside = inside && t >= Grid.Floor && t <= Grid.Cap;
      above = above && t >= Grid.Cap;
      below = below && t <= Grid.Floor;
    }
    // Wholly within the box, or wholly beyond the cap or the floor, where the grid's points
    // already lie flat on it: the grid's own points, shared with the neighbours.
    if (inside || above || below) {
      Mesh.Indices.insert(Mesh.Indices.end(), {a, b, c});
      return;
    }
    Polygon whole{};
    for (size_t k = 0; k < 3; ++k) {
      const LandscapeVertex& v = Mesh.Vertices[corners[k]];
      whole[k] = {v.X, v.Y, CutHeight(corners[k]), v.U, v.V};
    }
    Polygon part{}, middle{};
    int32_t n = ClipAt(whole, 3, Grid.Cap, false, &part);
    Emit(part, n, Grid.Cap);
    n = ClipAt(whole, 3, Grid.Floor, true, &part);
    Emit(part, n, Grid.Floor);
    n = ClipAt(whole, 3, Grid.Cap, true, &part);
    n = ClipAt(part, n, Grid.Floor, false, &middle);
    Emit(middle, n, NaN);
  }

  // Fans the polygon into triangles with vertices of their own: flat at level (normal up), or
  // when level is NaN on the plane of its corners (its own normal, by Newell's method).
  void Emit(const Polygon& polygon, int32_t n, double level) {
    if (n < 3) return;
    double nx = 0.0, ny = 0.0, nz = 1.0;
    std::array<double, 8> z{};
    for (int32_t i = 0; i < n; ++i)
      z[size_t(i)] = Grid.BoxZ(std::isnan(level) ? polygon[size_t(i)].T : level);
    if (std::isnan(level)) {
      nx = ny = nz = 0.0;
      for (int32_t i = 0; i < n; ++i) {
        const Corner& p = polygon[size_t(i)];
        const Corner& q = polygon[size_t((i + 1) % n)];
        const double zp = z[size_t(i)], zq = z[size_t((i + 1) % n)];
        nx += (p.Y - q.Y) * (zp + zq);
        ny += (zp - zq) * (p.X + q.X);
        nz += (p.X - q.X) * (p.Y + q.Y);
      }
      const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
      if (!(length > 0.0)) return;  // a sliver without area
      nx /= length;
      ny /= length;
      nz /= length;
    }
    const uint32_t first = uint32_t(Mesh.Vertices.size());
    for (int32_t i = 0; i < n; ++i) {
      const Corner& p = polygon[size_t(i)];
      // The floor and the cap themselves, in the float that every grid point at them has.
      float boxZ = float(z[size_t(i)]);
      boxZ = std::clamp(boxZ, float(Grid.BoxZ(Grid.Floor)), float(Grid.BoxZ(Grid.Cap)));
      Mesh.Vertices.push_back(
          {float(p.X), float(p.Y), boxZ, float(p.U), float(p.V), float(nx), float(ny), float(nz)});
    }
    for (int32_t i = 1; i + 1 < n; ++i)
      Mesh.Indices.insert(Mesh.Indices.end(),
                          {first, first + uint32_t(i), first + uint32_t(i) + 1});
  }

  const HeightGrid& Grid;
  LandscapeMesh& Mesh;
};

}  // namespace

void BuildLandscapeMesh(const HeightGrid& grid, LandscapeMesh* mesh) {
  MeshBuilder(grid, mesh).Build();
}
