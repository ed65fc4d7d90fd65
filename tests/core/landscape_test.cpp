// The modulus landscape: heights against the flat picture's own values, the floor, the cap and
// the holes, the cut of the mesh at the cap, the camera, and picking the surface.

#include "model/landscape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/landscapecamera.h"
#include "model/renderengine.h"
#include "tests/core/testing.h"

namespace {

Chromaplane ModelOf(const std::string& formula) {
  Chromaplane model;
  model.SetFormula(std::u16string(formula.begin(), formula.end()));
  return model;
}

HeightGrid GridOf(const std::string& formula, int32_t size, HeightScaling scaling,
                  RenderEngine engine = RenderEngine::Auto) {
  const Chromaplane model = ModelOf(formula);
  RenderControl control;
  control.Engine = engine;
  HeightGrid grid;
  EXPECT_EQ(ComputeHeightGrid(model, size, scaling, control, &grid), RenderOutcome::Complete);
  return grid;
}

// The median of the finite moduli as the heights take it: the upper middle value.
double MedianModulus(const std::vector<double>& moduli) {
  std::vector<double> finite;
  for (double m : moduli)
    if (std::isfinite(m)) finite.push_back(m);
  std::sort(finite.begin(), finite.end());
  return finite.empty() || finite[finite.size() / 2] == 0.0 ? 1.0 : finite[finite.size() / 2];
}

// The height that the share q of the heights (NaN left out) does not exceed.
double Quantile(std::vector<double> heights, double q) {
  heights.erase(
      std::remove_if(heights.begin(), heights.end(), [](double h) { return std::isnan(h); }),
      heights.end());
  std::sort(heights.begin(), heights.end());
  return heights[size_t(q * double(heights.size() - 1))];
}

TEST(Landscape, ScalingNamesBothWays) {
  const struct {
    const char* name;
    HeightScaling scaling;
  } cases[] = {
      {"log", HeightScaling::Log}, {"atan", HeightScaling::Atan}, {"abs", HeightScaling::Abs}};
  for (const auto& c : cases) {
    HeightScaling read = HeightScaling::Abs;
    EXPECT_TRUE(ReadHeightScaling(c.name, &read)) << c.name;
    EXPECT_EQ(read, c.scaling) << c.name;
    EXPECT_STREQ(HeightScalingName(c.scaling), c.name);
  }
  for (const char* bad : {"", "LOG", "linear", "log "}) {
    HeightScaling read = HeightScaling::Atan;
    EXPECT_FALSE(ReadHeightScaling(bad, &read)) << bad;
    EXPECT_EQ(read, HeightScaling::Atan);
  }
}

TEST(Landscape, HeightsAreTheFlatPicturesValuesScaled) {
  const char* formulas[] = {"z^2-1", "1/(z^2+1)", "gamma(z)", "sin(z)/z", "exp(z)"};
  const HeightScaling scalings[] = {HeightScaling::Log, HeightScaling::Atan, HeightScaling::Abs};
  for (const char* formula : formulas) {
    Chromaplane model = ModelOf(formula);
    const int32_t size = 33;
    std::vector<double> moduli;
    for (int32_t r = 0; r < size; ++r)
      for (int32_t c = 0; c < size; ++c) {
        const Complex f = model.CompiledFormula(GridPoint(model.Region(), c, r, size));
        moduli.push_back(std::isnan(f.re) || std::isnan(f.im) ? NaN : std::hypot(f.re, f.im));
      }
    const double median = MedianModulus(moduli);
    for (HeightScaling scaling : scalings) {
      for (RenderEngine engine : {RenderEngine::Scalar, RenderEngine::Auto}) {
        const HeightGrid grid = GridOf(formula, size, scaling, engine);
        ASSERT_EQ(grid.Size, size);
        EXPECT_EQ(grid.Median, median) << formula;
        EXPECT_LE(grid.Floor, grid.Cap);
        for (int32_t i = 0; i < size * size; ++i) {
          const double want = ScaledModulus(moduli[size_t(i)], scaling, median);
          ASSERT_TRUE(SameDouble(grid.Unclamped[size_t(i)], want))
              << formula << " " << HeightScalingName(scaling) << " point " << i;
          const double clamped = std::isnan(want) ? NaN : std::clamp(want, grid.Floor, grid.Cap);
          ASSERT_TRUE(SameDouble(grid.Heights[size_t(i)], clamped)) << formula << " point " << i;
        }
      }
    }
  }
}

TEST(Landscape, ScaledModulusByTable) {
  const double m = 2.0;
  const struct {
    double modulus;
    HeightScaling scaling;
    double want;
  } cases[] = {
      {1.0, HeightScaling::Log, 0.0},  {0.0, HeightScaling::Log, -Inf},
      {Inf, HeightScaling::Log, Inf},  {NaN, HeightScaling::Log, NaN},
      {2.0, HeightScaling::Atan, 0.5}, {0.0, HeightScaling::Atan, 0.0},
      {Inf, HeightScaling::Atan, 1.0}, {NaN, HeightScaling::Atan, NaN},
      {2.5, HeightScaling::Abs, 2.5},  {Inf, HeightScaling::Abs, Inf},
  };
  for (const auto& c : cases) {
    const double got = ScaledModulus(c.modulus, c.scaling, m);
    if (std::isfinite(c.want))
      EXPECT_NEAR(got, c.want, 1e-15) << c.modulus;
    else
      EXPECT_TRUE(SameDouble(got, c.want)) << c.modulus;
  }
}

// The floor and the cap: where the grid reaches them, and how far from the median they may lie.
TEST(Landscape, FloorAndCapByScaling) {
  // exp(z): log |f| = Re z, a plane from -3 to 3 that fits within the median's span.
  HeightGrid grid = GridOf("exp(z)", 65, HeightScaling::Log);
  EXPECT_DOUBLE_EQ(grid.Floor, -3.0);
  EXPECT_DOUBLE_EQ(grid.Cap, 3.0);
  // Near the pole of 1/(z-0.001) on the centre point of an odd grid the height is far above the
  // cap, which lies the median's span away or at the 99th percentile; the same under abs, and
  // atan's cap is 1.
  grid = GridOf("1/(z-0.001)", 65, HeightScaling::Log);
  EXPECT_DOUBLE_EQ(grid.Cap, std::max(std::log(grid.Median) + LogCapSpan,
                                      Quantile(grid.Unclamped, CapQuantile)));
  // Its floor is the lowest height, within twice the span of the cap.
  EXPECT_LT(grid.Cap - 2 * LogCapSpan, grid.Floor);
  EXPECT_EQ(grid.Floor, Quantile(grid.Unclamped, 0.0));
  EXPECT_GT(grid.Unclamped[32 * 65 + 32], grid.Cap);
  EXPECT_EQ(grid.Height(32, 32), grid.Cap);
  grid = GridOf("1/(z-0.001)", 65, HeightScaling::Abs);
  EXPECT_EQ(grid.Cap, std::max(AbsCapFactor * grid.Median, Quantile(grid.Unclamped, CapQuantile)));
  EXPECT_EQ(grid.Height(32, 32), grid.Cap);
  grid = GridOf("1/(z-0.001)", 65, HeightScaling::Atan);
  EXPECT_EQ(grid.Floor, 0.0);
  EXPECT_EQ(grid.Cap, 1.0);
  EXPECT_GT(grid.Height(32, 32), 0.999);
  // Where |f| is tiny over most of the square, the cap is the 99th percentile, far above the
  // median's reach, so that the poles among the zeros stand above the rest.
  grid = GridOf("cos(z)/sin(z^4-1)", 65, HeightScaling::Log);
  EXPECT_GT(grid.Cap, std::log(grid.Median) + LogCapSpan + 5);
  EXPECT_EQ(grid.Cap, Quantile(grid.Unclamped, CapQuantile));
  // The zero of z on the centre point is at the floor, twice the span below the cap.
  grid = GridOf("z", 65, HeightScaling::Log);
  EXPECT_DOUBLE_EQ(grid.Floor, grid.Cap - 2 * LogCapSpan);
  EXPECT_EQ(grid.Height(32, 32), grid.Floor);
  // An infinite |f| is at the cap and a zero one at the floor: exp overflows to infinity for
  // Re z above about 0.71 and underflows to 0 beyond -0.75.
  grid = GridOf("exp(1000*z)", 65, HeightScaling::Log);
  EXPECT_EQ(grid.Unclamped[0], Inf);  // the top left corner, Re z = 3
  EXPECT_EQ(grid.Height(0, 0), grid.Cap);
  EXPECT_EQ(grid.Unclamped[64], -Inf);  // the top right corner, Re z = -3
  EXPECT_EQ(grid.Height(64, 0), grid.Floor);
  EXPECT_DOUBLE_EQ(grid.Cap - grid.Floor, 2 * LogCapSpan);
  // A constant: no height at all, so the box is flat.
  grid = GridOf("2", 9, HeightScaling::Log);
  EXPECT_EQ(grid.Floor, grid.Cap);
  EXPECT_EQ(grid.BoxZ(grid.Height(3, 3)), 0.0);
}

TEST(Landscape, NaNPointsAreHolesAndTheirTrianglesDropped) {
  // z/z is 0/0 at the centre point of an odd grid, 1 elsewhere.
  const HeightGrid grid = GridOf("z/z", 5, HeightScaling::Log);
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = 0; c < 5; ++c)
      EXPECT_EQ(std::isnan(grid.Height(c, r)), c == 2 && r == 2) << c << "," << r;
  LandscapeMesh mesh;
  BuildLandscapeMesh(grid, &mesh);
  // 32 triangles, of which the six around the centre (the diagonals run from top left to
  // bottom right) touch it.
  EXPECT_EQ(mesh.Indices.size(), size_t(26 * 3));
  EXPECT_EQ(std::count(mesh.Indices.begin(), mesh.Indices.end(), 12u), 0);
}

// One cell by hand: a corner three times as high as the cap is cut where its edges cross the
// cap, and the part above lies flat on it.
TEST(Landscape, TriangleCrossingTheCapIsCutFlat) {
  HeightGrid grid;
  grid.Size = 2;
  grid.Floor = 0.0;
  grid.Cap = 1.0;
  grid.Unclamped = {0.0, 0.0, 0.0, 3.0};  // the bottom right corner
  grid.Heights = {0.0, 0.0, 0.0, 1.0};
  LandscapeMesh mesh;
  BuildLandscapeMesh(grid, &mesh);
  const float top = float(LandscapeBoxHeight);
  int32_t flatTriangles = 0;
  for (size_t k = 0; k < mesh.Indices.size(); k += 3) {
    bool flat = true;
    for (size_t j = 0; j < 3; ++j) {
      const LandscapeVertex& v = mesh.Vertices[mesh.Indices[k + j]];
      EXPECT_LE(v.Z, top);
      EXPECT_GE(v.Z, 0.0f);
      flat = flat && v.Z == top;
    }
    if (!flat) continue;
    ++flatTriangles;
    const LandscapeVertex& v = mesh.Vertices[mesh.Indices[k]];
    EXPECT_EQ(v.NZ, 1.0f);
  }
  EXPECT_EQ(flatTriangles, 2);  // one part above the cap of each of the two triangles
  // The cut crosses the edges from the corner (x 1, y -1, three caps high) two thirds of the way
  // to the others: the flat top's corners include (-1/3, -1) and (1, 1/3), with the texture
  // along.
  bool onBottom = false, onRight = false;
  for (const LandscapeVertex& v : mesh.Vertices) {
    if (v.Z != top) continue;
    onBottom = onBottom || (std::fabs(v.X + 1.0f / 3.0f) < 1e-6f && v.Y == -1.0f &&
                            std::fabs(v.U - 1.0f / 3.0f) < 1e-6f && v.V == 1.0f);
    onRight = onRight || (v.X == 1.0f && std::fabs(v.Y - 1.0f / 3.0f) < 1e-6f);
  }
  EXPECT_TRUE(onBottom);
  EXPECT_TRUE(onRight);
}

// The tower of 1/z: no vertex above the cap, and a flat top whose area is that of the disc
// where log(1/|z|) passes the cap.
TEST(Landscape, PoleIsAFlatToppedTower) {
  const int32_t size = 256;
  const HeightGrid grid = GridOf("1/z", size, HeightScaling::Log);
  LandscapeMesh mesh;
  BuildLandscapeMesh(grid, &mesh);
  const float top = float(LandscapeBoxHeight);
  double flatArea = 0.0;
  for (size_t k = 0; k < mesh.Indices.size(); k += 3) {
    const LandscapeVertex& a = mesh.Vertices[mesh.Indices[k]];
    const LandscapeVertex& b = mesh.Vertices[mesh.Indices[k + 1]];
    const LandscapeVertex& c = mesh.Vertices[mesh.Indices[k + 2]];
    for (const LandscapeVertex* v : {&a, &b, &c}) {
      ASSERT_LE(v->Z, top);
      ASSERT_GE(v->Z, 0.0f);
    }
    if (a.Z == top && b.Z == top && c.Z == top)
      flatArea += 0.5 * std::fabs((b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X));
  }
  // |z| <= e^-cap, in box units (the region is 6 wide, the box 2).
  const double radius = std::exp(-grid.Cap) / 3.0;
  EXPECT_NEAR(flatArea, Pi.re * radius * radius, 0.1 * Pi.re * radius * radius);
}

TEST(Landscape, GridSizeIsKeptWithinItsLimits) {
  EXPECT_EQ(GridOf("z", 1, HeightScaling::Log).Size, MinLandscapeGrid);
  EXPECT_EQ(GridOf("z", 5000, HeightScaling::Log).Size, MaxLandscapeGrid);
}

TEST(Landscape, CancelledLeavesTheGridUntouched) {
  const Chromaplane model = ModelOf("z");
  std::atomic<bool> cancel{true};
  RenderControl control;
  control.Cancel = &cancel;
  HeightGrid grid;
  grid.Size = 7;
  EXPECT_EQ(ComputeHeightGrid(model, 64, HeightScaling::Log, control, &grid),
            RenderOutcome::Cancelled);
  EXPECT_EQ(grid.Size, 7);
  EXPECT_TRUE(grid.Heights.empty());
}

// ---- The camera ----

TEST(LandscapeCamera, ProjectsWhatItsRaysPassThrough) {
  LandscapeCamera camera;
  for (double elevation : {5.0, 35.0, 90.0})
    for (double azimuth : {-170.0, 0.0, 30.0, 135.0}) {
      camera.Elevation = elevation;
      camera.Azimuth = azimuth;
      for (double x : {0.5, 100.0, 511.5})
        for (double y : {0.5, 256.0, 400.0}) {
          LandscapeVector o, d;
          camera.RayAt(x, y, &o, &d);
          const LandscapeVector p{o.x + 5 * d.x, o.y + 5 * d.y, o.z + 5 * d.z};
          double px, py, depth;
          ASSERT_TRUE(camera.Project(p, &px, &py, &depth));
          EXPECT_NEAR(px, x, 1e-9);
          EXPECT_NEAR(py, y, 1e-9);
        }
    }
}

TEST(LandscapeCamera, MatricesAgreeWithProject) {
  LandscapeCamera camera;
  camera.Elevation = 50.0;
  camera.Azimuth = -70.0;
  double view[16], projection[16];
  camera.ViewMatrix(view);
  camera.ProjectionMatrix(projection);
  const LandscapeVector p{0.3, -0.8, 0.6};
  double eye[4] = {0, 0, 0, 0}, clip[4] = {0, 0, 0, 0};
  const double in[4] = {p.x, p.y, p.z, 1.0};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) eye[i] += view[k * 4 + i] * in[k];
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) clip[i] += projection[k * 4 + i] * eye[k];
  double x, y, depth;
  ASSERT_TRUE(camera.Project(p, &x, &y, &depth));
  EXPECT_NEAR((clip[0] / clip[3] + 1) / 2 * camera.Width, x, 1e-9);
  EXPECT_NEAR((1 - clip[1] / clip[3]) / 2 * camera.Height, y, 1e-9);
  EXPECT_NEAR(-eye[2], depth, 1e-12);
  // The whole box lies between the planes at the nearest and farthest distance.
  for (double distance : {LandscapeCamera::NearestDistance, LandscapeCamera::FarthestDistance}) {
    camera.Distance = distance;
    for (double cx : {-1.0, 1.0})
      for (double cy : {-1.0, 1.0})
        for (double cz : {0.0, LandscapeBoxHeight}) {
          ASSERT_TRUE(camera.Project({cx, cy, cz}, &x, &y, &depth));
          EXPECT_GT(depth, camera.NearPlane());
          EXPECT_LT(depth, camera.FarPlane());
        }
  }
}

// Straight down at azimuth 0 the eye sees the flat picture as the flat view shows it.
TEST(LandscapeCamera, FromAboveTheBoxIsThePicture) {
  LandscapeCamera camera;
  camera.Elevation = 90.0;
  camera.Azimuth = 0.0;
  double x0, y0, x1, y1, depth;
  ASSERT_TRUE(camera.Project({-1, 1, 0}, &x0, &y0, &depth));  // the picture's top left
  ASSERT_TRUE(camera.Project({1, -1, 0}, &x1, &y1, &depth));  // its bottom right
  EXPECT_LT(x0, x1);
  EXPECT_LT(y0, y1);
  EXPECT_NEAR(x0 + x1, camera.Width, 1e-9);
  EXPECT_NEAR(y0 + y1, camera.Height, 1e-9);
}

TEST(LandscapeCamera, OrbitAndWheelStayWithinLimits) {
  LandscapeCamera camera;
  camera.Orbit(0.0, 1e6);
  EXPECT_EQ(camera.Elevation, LandscapeCamera::MaxElevation);
  camera.Orbit(0.0, -1e6);
  EXPECT_EQ(camera.Elevation, LandscapeCamera::MinElevation);
  camera.Azimuth = 170.0;
  camera.Orbit(-40.0, 0.0);  // a drag to the left carries the eye to the right
  EXPECT_DOUBLE_EQ(camera.Azimuth, -170.0);
  const struct {
    double in, want;
  } wraps[] = {{180.0, 180.0},  {-180.0, 180.0}, {540.0, 180.0},
               {-190.0, 170.0}, {0.0, 0.0},      {NaN, LandscapeCamera::DefaultAzimuth}};
  for (const auto& w : wraps) EXPECT_EQ(LandscapeCamera::WrapAzimuth(w.in), w.want) << w.in;
  EXPECT_EQ(camera.DistanceAfter(100), LandscapeCamera::NearestDistance);
  EXPECT_EQ(camera.DistanceAfter(-100), LandscapeCamera::FarthestDistance);
  camera.Reset();
  EXPECT_EQ(camera.Elevation, LandscapeCamera::DefaultElevation);
  EXPECT_EQ(camera.Azimuth, LandscapeCamera::DefaultAzimuth);
  EXPECT_EQ(camera.Distance, LandscapeCamera::DefaultDistance);
}

// Picking: the grid point whose vertex is seen at a pixel is the one under it.
TEST(LandscapeCamera, PickingFindsTheGridPointUnderAProjectedPoint) {
  const struct {
    const char* formula;
    double elevation, azimuth;
  } cases[] = {{"exp(z)", 35.0, 30.0},
               {"exp(z)", 90.0, 0.0},
               {"z^2", 60.0, -120.0},
               {"exp(-z)", 20.0, 170.0}};
  for (const auto& k : cases) {
    const HeightGrid grid = GridOf(k.formula, 64, HeightScaling::Log);
    LandscapeCamera camera;
    camera.Elevation = k.elevation;
    camera.Azimuth = k.azimuth;
    int32_t checked = 0;
    for (int32_t r = 3; r < 64; r += 10)
      for (int32_t c = 5; c < 64; c += 10) {
        const LandscapeVector p{grid.BoxX(c), grid.BoxY(r), grid.BoxZ(grid.Height(c, r))};
        double x, y, depth;
        ASSERT_TRUE(camera.Project(p, &x, &y, &depth));
        LandscapeHit hit;
        ASSERT_TRUE(PickLandscape(grid, camera, x, y, &hit)) << k.formula << " " << c << "," << r;
        EXPECT_EQ(hit.Column, c) << k.formula;
        EXPECT_EQ(hit.Row, r) << k.formula;
        EXPECT_TRUE(NearComplex(hit.Z, GridPoint(grid.Region, c, r, 64), 1 << 20));
        ++checked;
      }
    EXPECT_GT(checked, 30);
  }
  // Beside the box nothing is hit.
  const HeightGrid grid = GridOf("exp(z)", 64, HeightScaling::Log);
  LandscapeCamera camera;
  LandscapeHit hit;
  EXPECT_FALSE(PickLandscape(grid, camera, 2.0, 2.0, &hit));
}

}  // namespace
