// The solids' geometry as data: texture coordinates, normals, the sphere mesh, the face tables.
// Plain C++: no GL, no window, no display.
#include "view3d/solids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Solids::Vec2;
using Solids::Vec3;

constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr double LatitudeSpan = 3.141692;
constexpr double LongitudeSpan = 6.283384;

// The five corners of the shared pentagon, as tabulated (six decimals).
const Vec2 Pentagon[5] = {{0.5f, 0.0f},
                          {0.975528f, 0.345491f},
                          {0.793893f, 0.904508f},
                          {0.206107f, 0.904508f},
                          {0.024472f, 0.345491f}};

// Compares like EXPECT_NEAR on each component, but lets NaN equal NaN.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what) {
  for (int i = 0; i < 3; ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << what << " component " << i;
    } else {
      EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
    }
  }
}

float Dot(const Vec3& a, const Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 Minus(const Vec3& a, const Vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

TEST(PentagonTexCoords, FiveCornersStartAtTheBottomMiddleCounterClockwise) {
  const std::vector<Vec2> actual = Solids::PentagonTexCoords(5);
  ASSERT_EQ(actual.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(actual[i][0], Pentagon[i][0], 1e-6) << "corner " << i;
    EXPECT_NEAR(actual[i][1], Pentagon[i][1], 1e-6) << "corner " << i;
  }
}

TEST(PentagonTexCoords, EveryCountLiesOnTheInscribedCircle) {
  struct Row {
    int count;
    Vec2 second;  // the corner after the bottom middle, counter-clockwise
  };
  const Row rows[] = {
      {1, {0.5f, 0.0f}},
      {2, {0.5f, 1.0f}},
      {3, {0.933013f, 0.75f}},
      {4, {1.0f, 0.5f}},
      {6, {0.933013f, 0.25f}},
      {12, {0.75f, 0.066987f}},
      {100, {0.531395f, 0.000987f}},
  };
  for (const Row& row : rows) {
    const std::vector<Vec2> coords = Solids::PentagonTexCoords(row.count);
    ASSERT_EQ(coords.size(), static_cast<size_t>(row.count));
    EXPECT_NEAR(coords[0][0], 0.5f, 1e-6) << row.count;  // first at the bottom middle
    EXPECT_NEAR(coords[0][1], 0.0f, 1e-6) << row.count;
    const Vec2 second = coords[row.count > 1 ? 1 : 0];
    EXPECT_NEAR(second[0], row.second[0], 1e-6) << row.count;
    EXPECT_NEAR(second[1], row.second[1], 1e-6) << row.count;
    for (const Vec2& uv : coords)
      EXPECT_NEAR(std::hypot(uv[0] - 0.5, uv[1] - 0.5), 0.5, 1e-6) << row.count;
  }
  EXPECT_TRUE(Solids::PentagonTexCoords(0).empty());
  EXPECT_TRUE(Solids::PentagonTexCoords(-3).empty());
}

TEST(PentagonTexCoords, TheSharedPentagonIsMadeOnceAndKept) {
  const std::vector<Vec2>& first = Solids::SharedPentagon();
  const std::vector<Vec2>& second = Solids::SharedPentagon();
  EXPECT_EQ(&first, &second);
  ASSERT_EQ(first.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(first[i][0], Pentagon[i][0], 1e-6) << "corner " << i;
    EXPECT_NEAR(first[i][1], Pentagon[i][1], 1e-6) << "corner " << i;
  }
}

TEST(Normalize, Table) {
  struct Row {
    Vec3 input;
    Vec3 expected;
  };
  const Row rows[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{3, 4, 0}, {0.6f, 0.8f, 0}},
      {{0, 0, -2}, {0, 0, -1}},
      {{1, 1, 1}, {0.577350f, 0.577350f, 0.577350f}},
      {{-0.0f, 0, 0}, {0, 0, 0}},
      {{1e-30f, 0, 0}, {0, 0, 0}},  // the squared length rounds to 0 in single precision
      {{Nan, 1, 0}, {0, 0, 0}},
      {{Inf, 0, 0}, {Nan, 0, 0}},  // inf / inf
      {{-Inf, 1, 0}, {Nan, 0, 0}},
  };
  for (const Row& row : rows) {
    const Vec3 actual = Solids::Normalize(row.input[0], row.input[1], row.input[2]);
    ExpectNear(actual, row.expected, 1e-6f, "Normalize");
  }
}

TEST(FaceNormal, Table) {
  struct Row {
    Vec3 a, b, c;
    Vec3 expected;
  };
  const Row rows[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  // reversed winding
      {{1, 1, 1}, {1, 1, 1}, {0, 5, 2}, {0, 0, 0}},   // first two equal
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},   // collinear
      {{0, 0, 5}, {0, 3, 5}, {0, 3, 9}, {1, 0, 0}},
      {{0, 0, 0}, {Nan, 0, 0}, {0, 1, 0}, {0, 0, 0}},  // NaN corner: no normal
  };
  for (const Row& row : rows)
    ExpectNear(Solids::FaceNormal(row.a, row.b, row.c), row.expected, 1e-6f, "FaceNormal");
}

TEST(Sphere, MeshOfTwentyDivisions) {
  const Solids::SphereMesh mesh = Solids::BuildSphere(0.4f, 20, LatitudeSpan, LongitudeSpan);
  EXPECT_EQ(mesh.Divisions, 20);
  ASSERT_EQ(mesh.Vertices.size(), 441u);
  ASSERT_EQ(mesh.TexCoords.size(), 441u);
  ASSERT_EQ(mesh.Quads.size(), 400u);
  ASSERT_EQ(mesh.Normals.size(), 400u);

  // The pole.
  EXPECT_EQ(mesh.Vertices[0], (Vec3{0.0f, 0.4f, 0.0f}));
  EXPECT_EQ(mesh.TexCoords[0], (Vec2{0.0f, 0.0f}));
  // Row 10, column 0: the equator, at θ = 0.5 · 3.141692 = 1.570846:
  // (−0.4·sin θ, 0.4·cos θ, 0).
  ExpectNear(mesh.Vertices[10 * 21], {-0.4f, -1.986928e-05f, 0.0f}, 1e-7f, "row 10");
  EXPECT_EQ(mesh.TexCoords[10 * 21], (Vec2{0.0f, 0.5f}));
  // Row 20 lies just past the opposite pole (x = −0.4·sin 3.141692), and column 20 overlaps
  // column 0 instead of closing the seam (z = 0.4·sin 6.283384): both come from the spans not
  // being π and 2π.
  EXPECT_NEAR(mesh.Vertices[20 * 21][0], 3.970782e-5f, 1e-10f);
  EXPECT_NEAR(mesh.Vertices[10 * 21 + 20][2], 7.941564e-5f, 1e-10f);
  EXPECT_EQ(mesh.TexCoords[440], (Vec2{1.0f, 1.0f}));
  // Every vertex lies on the sphere.
  for (const Vec3& v : mesh.Vertices) EXPECT_NEAR(std::hypot(v[0], v[1], v[2]), 0.4, 1e-6);

  EXPECT_EQ(mesh.Quads[0], (std::array<int, 4>{0, 1, 22, 21}));
  EXPECT_EQ(mesh.Quads[21], (std::array<int, 4>{22, 23, 44, 43}));  // row 1, column 1
  EXPECT_EQ(mesh.Quads[399], (std::array<int, 4>{418, 419, 440, 439}));
  // The top row's quads start with two copies of the pole: no normal.
  for (int b = 0; b < 20; ++b) EXPECT_EQ(mesh.Normals[b], (Vec3{0, 0, 0})) << b;
  // Elsewhere a unit normal across the quad's first two edges. The winding turns it towards
  // the centre; lighting is never on, so that has no visible effect.
  for (size_t q = 20; q < mesh.Quads.size(); ++q) {
    const auto& quad = mesh.Quads[q];
    const Vec3& n = mesh.Normals[q];
    const Vec3& corner = mesh.Vertices[quad[0]];
    EXPECT_NEAR(Dot(n, n), 1.0f, 1e-5f) << q;
    EXPECT_NEAR(Dot(n, Minus(mesh.Vertices[quad[1]], corner)), 0.0f, 1e-6f) << q;
    EXPECT_NEAR(Dot(n, Minus(mesh.Vertices[quad[3]], corner)), 0.0f, 1e-6f) << q;
    EXPECT_LT(Dot(n, corner), 0.0f) << q;
  }
  // Row 10, column 10: just below the equator, half way round.
  ExpectNear(mesh.Normals[210], {-0.984698f, 0.077550f, 0.156066f}, 1e-5f, "quad 210");
}

TEST(Sphere, DivisionCounts) {
  struct Row {
    int divisions;
    size_t vertices, quads;
  };
  for (const Row& row : {Row{1, 4, 1}, Row{2, 9, 4}, Row{7, 64, 49}, Row{0, 0, 0}, Row{-4, 0, 0}}) {
    const auto mesh = Solids::BuildSphere(1.0f, row.divisions, LatitudeSpan, LongitudeSpan);
    EXPECT_EQ(mesh.Vertices.size(), row.vertices) << row.divisions;
    EXPECT_EQ(mesh.TexCoords.size(), row.vertices) << row.divisions;
    EXPECT_EQ(mesh.Quads.size(), row.quads) << row.divisions;
    EXPECT_EQ(mesh.Normals.size(), row.quads) << row.divisions;
  }
}

// What a cube face shows: the plane it lies on (its outward normal), where drawing starts, and
// which corners carry the picture's bottom-left (0, 0) and bottom-right (1, 0) texture corners.
// Face numbers wrap modulo 6.
TEST(Cube, FacesLieOnTheirPlanesWoundOutwardsWithThePictureTurnedAsTabulated) {
  struct Row {
    int face;
    Vec3 normal, first, bottomLeft, bottomRight;
  };
  const Row rows[] = {
      {0, {0, 0, 1}, {-1, -1, 1}, {-1, -1, 1}, {1, -1, 1}},
      {1, {0, 0, -1}, {-1, -1, -1}, {1, -1, -1}, {-1, -1, -1}},
      {2, {-1, 0, 0}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}},
      {3, {1, 0, 0}, {1, -1, -1}, {1, -1, 1}, {1, -1, -1}},
      {4, {0, 1, 0}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}},
      {5, {0, -1, 0}, {-1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
      {6, {0, 0, 1}, {-1, -1, 1}, {-1, -1, 1}, {1, -1, 1}},
      {7, {0, 0, -1}, {-1, -1, -1}, {1, -1, -1}, {-1, -1, -1}},
      {11, {0, -1, 0}, {-1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
      {-1, {0, -1, 0}, {-1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
      {-6, {0, 0, 1}, {-1, -1, 1}, {-1, -1, 1}, {1, -1, 1}},
      {-7, {0, -1, 0}, {-1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
  };
  for (const Row& row : rows) {
    const auto face = Solids::CubeFace(row.face);
    EXPECT_EQ(face[0].Position, row.first) << row.face;
    EXPECT_EQ(Solids::FaceNormal(face[0].Position, face[1].Position, face[2].Position), row.normal)
        << row.face;
    for (const auto& v : face) {
      EXPECT_EQ(Dot(v.Position, row.normal), 1.0f) << row.face;  // on the face's plane
      for (int k = 0; k < 3; ++k) EXPECT_EQ(std::fabs(v.Position[k]), 1.0f) << row.face;
    }
    // The picture lies flat on the face: texture coordinates are the position's coordinates
    // along the bottom edge and the edge up from the bottom-left corner, scaled to 0..1.
    const Vec3 along = Minus(row.bottomRight, row.bottomLeft);
    const Vec3 normal = row.normal;
    const Vec3 up = {normal[1] * along[2] - normal[2] * along[1],
                     normal[2] * along[0] - normal[0] * along[2],
                     normal[0] * along[1] - normal[1] * along[0]};
    for (const auto& v : face) {
      const Vec3 offset = Minus(v.Position, row.bottomLeft);
      const Vec2 expected = {Dot(offset, along) / 4.0f, Dot(offset, up) / 4.0f};
      EXPECT_EQ(v.TexCoord, expected) << row.face;
    }
  }
}

TEST(Dodecahedron, FacesUseTheTabledVerticesAndTheSharedPentagon) {
  struct Row {
    int face;
    Vec3 positions[5];
  };
  const Row rows[] = {
      // vertices 0, 1, 4, 7, 2: 4 has y 0.618034 and 2 has y 0.618, both kept
      {0,
       {{0, 0, 1.07047f},
        {0.713644f, 0, 0.797878f},
        {0.797878f, 0.618034f, 0.356822f},
        {0.136294f, 1, 0.356822f},
        {-0.356822f, 0.618f, 0.797878f}}},
      // vertices 4, 10, 16, 13, 7
      {6,
       {{0.797878f, 0.618034f, 0.356822f},
        {0.934172f, 0.381966f, -0.356822f},
        {0.356822f, 0.618f, -0.797878f},
        {-0.136294f, 1, -0.356822f},
        {0.136294f, 1, 0.356822f}}},
      // vertices 14, 15, 18, 19, 17
      {11,
       {{-0.136294f, -1, -0.356822f},
        {-0.797878f, -0.618034f, -0.356822f},
        {-0.713644f, 0, -0.797878f},
        {0, 0, -1.07047f},
        {0.356822f, -0.618f, -0.797878f}}},
      // with 0, 6 and 11, these use every one of the 20 vertices
      // vertices 3, 9, 15, 14, 8
      {5,
       {{-0.356822f, -0.618f, 0.797878f},
        {-0.934172f, -0.381966f, 0.356822f},
        {-0.797878f, -0.618034f, -0.356822f},
        {-0.136294f, -1, -0.356822f},
        {0.136294f, -1, 0.356822f}}},
      // vertices 5, 8, 14, 17, 11
      {7,
       {{0.797878f, -0.618f, 0.356822f},
        {0.136294f, -1, 0.356822f},
        {-0.136294f, -1, -0.356822f},
        {0.356822f, -0.618f, -0.797878f},
        {0.934172f, -0.381966f, -0.356822f}}},
      // vertices 6, 12, 18, 15, 9
      {8,
       {{-0.934172f, 0.381966f, 0.356822f},
        {-0.797878f, 0.618f, -0.356822f},
        {-0.713644f, 0, -0.797878f},
        {-0.797878f, -0.618034f, -0.356822f},
        {-0.934172f, -0.381966f, 0.356822f}}},
      // face numbers wrap modulo 12: 12 is face 0, -1 is face 11
      {12,
       {{0, 0, 1.07047f},
        {0.713644f, 0, 0.797878f},
        {0.797878f, 0.618034f, 0.356822f},
        {0.136294f, 1, 0.356822f},
        {-0.356822f, 0.618f, 0.797878f}}},
      {-1,
       {{-0.136294f, -1, -0.356822f},
        {-0.797878f, -0.618034f, -0.356822f},
        {-0.713644f, 0, -0.797878f},
        {0, 0, -1.07047f},
        {0.356822f, -0.618f, -0.797878f}}},
  };
  for (const Row& row : rows) {
    const auto face = Solids::DodecahedronFace(row.face);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(face[i].Position, row.positions[i]) << row.face << "/" << i;
      EXPECT_NEAR(face[i].TexCoord[0], Pentagon[i][0], 1e-6) << row.face << "/" << i;
      EXPECT_NEAR(face[i].TexCoord[1], Pentagon[i][1], 1e-6) << row.face << "/" << i;
    }
  }
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Each face is a nearly flat, convex pentagon drawn counter-clockwise seen from outside, along
// the solid's edges, so a fan from its first corner covers it. The tabulated solid is slightly
// irregular: its edges are 0.71 to 0.77 long, its pentagons' diagonals about 1.15.
TEST(Dodecahedron, EveryFaceIsAConvexPentagonWoundOutwards) {
  for (int f = 0; f < Solids::DodecahedronFaceCount; ++f) {
    const auto face = Solids::DodecahedronFace(f);
    const Vec3 normal = Solids::FaceNormal(face[0].Position, face[1].Position, face[2].Position);
    Vec3 centre{};
    for (const auto& v : face)
      for (int k = 0; k < 3; ++k) centre[k] += v.Position[k] / 5.0f;
    // The normal points away from the solid's centre.
    EXPECT_GT(Dot(normal, centre), 0.0f) << f;
    // Drawing starts at the face's lowest-numbered vertex, which carries the pentagon's first
    // corner (the bottom middle of the picture).
    int lowest = Solids::DodecahedronVertexCount;
    for (int number : Solids::DodecahedronFaces[f]) lowest = std::min(lowest, number);
    EXPECT_EQ(face[0].Position, Solids::DodecahedronVertices[lowest]) << f;
    for (int i = 0; i < 5; ++i) {
      const Vec3& here = face[i].Position;
      const Vec3& next = face[(i + 1) % 5].Position;
      const Vec3& after = face[(i + 2) % 5].Position;
      EXPECT_NEAR(Dot(Minus(here, centre), normal), 0.0f, 1e-3f) << f << "/" << i;
      const Vec3 edge = Minus(next, here);
      EXPECT_GT(std::sqrt(Dot(edge, edge)), 0.71f) << f << "/" << i;
      EXPECT_LT(std::sqrt(Dot(edge, edge)), 0.77f) << f << "/" << i;
      EXPECT_GT(Dot(Cross(edge, Minus(after, next)), normal), 0.0f) << f << "/" << i;
    }
  }
}

TEST(Dodecahedron, EveryVertexIsACornerOfThreeFaces) {
  int uses[Solids::DodecahedronVertexCount] = {};
  for (const auto& face : Solids::DodecahedronFaces)
    for (int number : face) {
      ASSERT_GE(number, 0);
      ASSERT_LT(number, Solids::DodecahedronVertexCount);
      ++uses[number];
    }
  for (int v = 0; v < Solids::DodecahedronVertexCount; ++v) EXPECT_EQ(uses[v], 3) << v;
}

}  // namespace
