// The solids' geometry as data: texture coordinates, normals, the sphere mesh, the face tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "view3d/topengl.h"

namespace {

using Vec2 = TOpenGL::Vec2;
using Vec3 = TOpenGL::Vec3;

constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr double LatitudeSpan = 3.141692;
constexpr double LongitudeSpan = 6.283384;

// Compares like EXPECT_FLOAT_EQ within tolerance, but lets NaN equal NaN.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what) {
  for (int i = 0; i < 3; ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << what << " component " << i;
    } else {
      EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
    }
  }
}

TEST(PentagonTexCoords, FiveCornersStartAtTheBottomMiddleCounterClockwise) {
  const std::vector<Vec2> expected = {{0.5f, 0.0f},
                                      {0.975528f, 0.345491f},
                                      {0.793893f, 0.904508f},
                                      {0.206107f, 0.904508f},
                                      {0.024472f, 0.345491f}};
  const std::vector<Vec2> actual = TOpenGL::PentagonTexCoords(5);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i][0], expected[i][0], 1e-6) << "corner " << i;
    EXPECT_NEAR(actual[i][1], expected[i][1], 1e-6) << "corner " << i;
  }
}

TEST(PentagonTexCoords, EveryCountLiesOnTheInscribedCircle) {
  for (int count : {1, 2, 3, 4, 6, 12, 100}) {
    const std::vector<Vec2> coords = TOpenGL::PentagonTexCoords(count);
    ASSERT_EQ(coords.size(), static_cast<size_t>(count));
    EXPECT_NEAR(coords[0][0], 0.5f, 1e-6) << count;  // first at the bottom middle
    EXPECT_NEAR(coords[0][1], 0.0f, 1e-6) << count;
    for (const Vec2& uv : coords)
      EXPECT_NEAR(std::hypot(uv[0] - 0.5, uv[1] - 0.5), 0.5, 1e-6) << count;
  }
  EXPECT_TRUE(TOpenGL::PentagonTexCoords(0).empty());
  EXPECT_TRUE(TOpenGL::PentagonTexCoords(-3).empty());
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
      {{Inf, 0, 0}, {Nan, 0, 0}},   // inf / inf
  };
  for (const Row& row : rows) {
    const Vec3 actual = TOpenGL::Normalize(row.input[0], row.input[1], row.input[2]);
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
  };
  for (const Row& row : rows) ExpectNear(TOpenGL::FaceNormal(row.a, row.b, row.c), row.expected,
                                         1e-6f, "FaceNormal");
}

TEST(Sphere, MeshOfTwentyDivisions) {
  const TOpenGL::SphereMesh mesh = TOpenGL::BuildSphere(0.4f, 20, LatitudeSpan, LongitudeSpan);
  ASSERT_EQ(mesh.Vertices.size(), 441u);
  ASSERT_EQ(mesh.TexCoords.size(), 441u);
  ASSERT_EQ(mesh.Quads.size(), 400u);
  ASSERT_EQ(mesh.Normals.size(), 400u);

  // The pole.
  EXPECT_EQ(mesh.Vertices[0], (Vec3{0.0f, 0.4f, 0.0f}));
  EXPECT_EQ(mesh.TexCoords[0], (Vec2{0.0f, 0.0f}));
  // Row 10, column 0: the equator, at θ = 0.5 · 3.141692 rounded to single precision.
  const float theta = 1.570846f;
  ExpectNear(mesh.Vertices[10 * 21], {-0.4f * std::sin(theta), 0.4f * std::cos(theta), 0.0f},
             1e-7f, "row 10");
  EXPECT_EQ(mesh.TexCoords[10 * 21], (Vec2{0.0f, 0.5f}));
  // Row 20 lies just past the opposite pole, and column 20 overlaps column 0 instead of
  // closing the seam: both come from the spans not being π and 2π.
  EXPECT_GT(mesh.Vertices[20 * 21][0], 3e-5f);
  EXPECT_NEAR(mesh.Vertices[20 * 21][0], -0.4f * std::sin(3.141692f), 1e-7f);
  EXPECT_NEAR(mesh.Vertices[10 * 21 + 20][2], 0.4f * std::sin(6.283384f), 1e-7f);
  EXPECT_GT(mesh.Vertices[10 * 21 + 20][2], 5e-5f);
  EXPECT_EQ(mesh.TexCoords[440], (Vec2{1.0f, 1.0f}));
  // Every vertex lies on the sphere.
  for (const Vec3& v : mesh.Vertices) EXPECT_NEAR(std::hypot(v[0], v[1], v[2]), 0.4, 1e-6);

  EXPECT_EQ(mesh.Quads[0], (std::array<int, 4>{0, 1, 22, 21}));
  EXPECT_EQ(mesh.Quads[21], (std::array<int, 4>{22, 23, 44, 43}));  // row 1, column 1
  EXPECT_EQ(mesh.Quads[399], (std::array<int, 4>{418, 419, 440, 439}));
  // The top row's quads start with two copies of the pole: no normal.
  for (int b = 0; b < 20; ++b) EXPECT_EQ(mesh.Normals[b], (Vec3{0, 0, 0})) << b;
  // Elsewhere the normal is the face normal of the quad's first three corners.
  for (size_t q : {size_t{25}, size_t{210}, size_t{399}}) {
    const auto& quad = mesh.Quads[q];
    EXPECT_EQ(mesh.Normals[q], TOpenGL::FaceNormal(mesh.Vertices[quad[0]], mesh.Vertices[quad[1]],
                                                   mesh.Vertices[quad[2]]));
  }
}

TEST(Sphere, DivisionCounts) {
  struct Row {
    int divisions;
    size_t vertices, quads;
  };
  for (const Row& row : {Row{1, 4, 1}, Row{2, 9, 4}, Row{7, 64, 49}, Row{0, 0, 0}, Row{-4, 0, 0}}) {
    const auto mesh = TOpenGL::BuildSphere(1.0f, row.divisions, LatitudeSpan, LongitudeSpan);
    EXPECT_EQ(mesh.Vertices.size(), row.vertices) << row.divisions;
    EXPECT_EQ(mesh.Quads.size(), row.quads) << row.divisions;
  }
}

TEST(Cube, FaceTable) {
  using V = TOpenGL::TexturedVertex;
  const V expected[6][4] = {
      {{{-1, -1, 1}, {0, 0}}, {{1, -1, 1}, {1, 0}}, {{1, 1, 1}, {1, 1}}, {{-1, 1, 1}, {0, 1}}},
      {{{-1, -1, -1}, {1, 0}}, {{-1, 1, -1}, {1, 1}}, {{1, 1, -1}, {0, 1}}, {{1, -1, -1}, {0, 0}}},
      {{{-1, -1, -1}, {0, 0}}, {{-1, -1, 1}, {1, 0}}, {{-1, 1, 1}, {1, 1}}, {{-1, 1, -1}, {0, 1}}},
      {{{1, -1, -1}, {1, 0}}, {{1, 1, -1}, {1, 1}}, {{1, 1, 1}, {0, 1}}, {{1, -1, 1}, {0, 0}}},
      {{{-1, 1, -1}, {0, 1}}, {{-1, 1, 1}, {0, 0}}, {{1, 1, 1}, {1, 0}}, {{1, 1, -1}, {1, 1}}},
      {{{-1, -1, -1}, {1, 1}}, {{1, -1, -1}, {0, 1}}, {{1, -1, 1}, {0, 0}}, {{-1, -1, 1}, {1, 0}}},
  };
  for (int face = 0; face < 6; ++face) {
    const auto actual = TOpenGL::CubeFace(face);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(actual[i].Position, expected[face][i].Position) << face << "/" << i;
      EXPECT_EQ(actual[i].TexCoord, expected[face][i].TexCoord) << face << "/" << i;
    }
  }
}

TEST(Cube, FaceNumbersWrapModuloSix) {
  struct Row {
    int face, drawn;
  };
  for (const Row& row : {Row{6, 0}, Row{7, 1}, Row{11, 5}, Row{-1, 5}, Row{-6, 0}, Row{-7, 5}}) {
    const auto actual = TOpenGL::CubeFace(row.face);
    const auto expected = TOpenGL::CubeFace(row.drawn);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(actual[i].Position, expected[i].Position) << row.face;
      EXPECT_EQ(actual[i].TexCoord, expected[i].TexCoord) << row.face;
    }
  }
}

TEST(Dodecahedron, FacesUseTheTabledVerticesAndTheSharedPentagon) {
  const std::vector<Vec2> pentagon = TOpenGL::PentagonTexCoords(5);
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
      // vertices 14, 15, 18, 19, 17
      {11,
       {{-0.136294f, -1, -0.356822f},
        {-0.797878f, -0.618034f, -0.356822f},
        {-0.713644f, 0, -0.797878f},
        {0, 0, -1.07047f},
        {0.356822f, -0.618f, -0.797878f}}},
      {12, {}},  // wraps to face 0, checked below
  };
  for (const Row& row : rows) {
    if (row.face >= 12) continue;
    const auto face = TOpenGL::DodecahedronFace(row.face);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(face[i].Position, row.positions[i]) << row.face << "/" << i;
      EXPECT_EQ(face[i].TexCoord, pentagon[i]) << row.face << "/" << i;
    }
  }
  const auto wrapped = TOpenGL::DodecahedronFace(12);
  const auto first = TOpenGL::DodecahedronFace(0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(wrapped[i].Position, first[i].Position);
}

TEST(Dodecahedron, EveryFaceIsNearlyPlanarAndFacesOutward) {
  for (int f = 0; f < 12; ++f) {
    const auto face = TOpenGL::DodecahedronFace(f);
    const Vec3 normal = TOpenGL::FaceNormal(face[0].Position, face[1].Position, face[2].Position);
    Vec3 centre{};
    for (const auto& v : face)
      for (int k = 0; k < 3; ++k) centre[k] += v.Position[k] / 5.0f;
    // Counter-clockwise seen from outside: the normal points away from the centre.
    EXPECT_GT(normal[0] * centre[0] + normal[1] * centre[1] + normal[2] * centre[2], 0.0f) << f;
    for (const auto& v : face) {
      float offset = 0;
      for (int k = 0; k < 3; ++k) offset += (v.Position[k] - centre[k]) * normal[k];
      EXPECT_NEAR(offset, 0.0f, 1e-3f) << f;
    }
  }
}

}  // namespace
