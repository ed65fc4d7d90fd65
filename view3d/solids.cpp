/*
 * Keeps the cube and the dodecahedron as constant tables and computes the sphere's mesh on
 * request. CubeFace and DodecahedronFace wrap the face number into the table and return copies,
 * the dodecahedron's corners being paired with the shared pentagon, which is the only thing cached
 * between calls. BuildSphere lays out its whole vertex grid before the quads, because each quad's
 * normal is computed by FaceNormal from vertices already stored.
 */
#include "view3d/solids.h"

#include <cmath>
#include <cstddef>

namespace Solids {

namespace {

constexpr float H = CubeHalfEdge;

}  // namespace

// clang-format off
const TexturedVertex CubeFaces[CubeFaceCount][4] = {
    // 0: z = +1
    {{{-H, -H,  H}, {0, 0}}, {{ H, -H,  H}, {1, 0}},
     {{ H,  H,  H}, {1, 1}}, {{-H,  H,  H}, {0, 1}}},
    // 1: z = -1
    {{{-H, -H, -H}, {1, 0}}, {{-H,  H, -H}, {1, 1}},
     {{ H,  H, -H}, {0, 1}}, {{ H, -H, -H}, {0, 0}}},
    // 2: x = -1
    {{{-H, -H, -H}, {0, 0}}, {{-H, -H,  H}, {1, 0}},
     {{-H,  H,  H}, {1, 1}}, {{-H,  H, -H}, {0, 1}}},
    // 3: x = +1
    {{{ H, -H, -H}, {1, 0}}, {{ H,  H, -H}, {1, 1}},
     {{ H,  H,  H}, {0, 1}}, {{ H, -H,  H}, {0, 0}}},
    // 4: y = +1
    {{{-H,  H, -H}, {0, 1}}, {{-H,  H,  H}, {0, 0}},
     {{ H,  H,  H}, {1, 0}}, {{ H,  H, -H}, {1, 1}}},
    // 5: y = -1
    {{{-H, -H, -H}, {1, 1}}, {{ H, -H, -H}, {0, 1}},
     {{ H, -H,  H}, {0, 0}}, {{-H, -H,  H}, {1, 0}}},
};

// The values are kept exactly as first tabulated, so 0.618 and 0.618034 both occur: the solid
// is very slightly irregular, and changing it would change every picture drawn on it.
const Vec3 DodecahedronVertices[DodecahedronVertexCount] = {
    { 0.0f,       0.0f,       1.07047f },  // 0
    { 0.713644f,  0.0f,       0.797878f},  // 1
    {-0.356822f,  0.618f,     0.797878f},  // 2
    {-0.356822f, -0.618f,     0.797878f},  // 3
    { 0.797878f,  0.618034f,  0.356822f},  // 4
    { 0.797878f, -0.618f,     0.356822f},  // 5
    {-0.934172f,  0.381966f,  0.356822f},  // 6
    { 0.136294f,  1.0f,       0.356822f},  // 7
    { 0.136294f, -1.0f,       0.356822f},  // 8
    {-0.934172f, -0.381966f,  0.356822f},  // 9
    { 0.934172f,  0.381966f, -0.356822f},  // 10
    { 0.934172f, -0.381966f, -0.356822f},  // 11
    {-0.797878f,  0.618f,    -0.356822f},  // 12
    {-0.136294f,  1.0f,      -0.356822f},  // 13
    {-0.136294f, -1.0f,      -0.356822f},  // 14
    {-0.797878f, -0.618034f, -0.356822f},  // 15
    { 0.356822f,  0.618f,    -0.797878f},  // 16
    { 0.356822f, -0.618f,    -0.797878f},  // 17
    {-0.713644f,  0.0f,      -0.797878f},  // 18
    { 0.0f,       0.0f,      -1.07047f },  // 19
};

// The corners run counter-clockwise seen from outside, so two neighbouring faces walk their common
// edge in opposite directions: face 0 goes from 0 to 1, face 2 from 1 back to 0. Reversing a row
// would turn that face's normal inwards, and rotating one would turn the picture on it.
const int DodecahedronFaces[DodecahedronFaceCount][5] = {
    { 0,  1,  4,  7,  2}, { 0,  2,  6,  9,  3}, { 0,  3,  8,  5,  1}, { 1,  5, 11, 10,  4},
    { 2,  7, 13, 12,  6}, { 3,  9, 15, 14,  8}, { 4, 10, 16, 13,  7}, { 5,  8, 14, 17, 11},
    { 6, 12, 18, 15,  9}, {10, 11, 17, 19, 16}, {12, 13, 16, 19, 18}, {14, 15, 18, 19, 17},
};
// clang-format on

namespace {

// A face number taken modulo count, so that negative numbers also name a face.
int WrapFace(int face, int count) {
  // The remainder takes the sign of face in C++, hence the added count and second remainder: for 6
  // faces, -1 gives -1, then 5, and 8 gives 2, then 8, then 2.
  return ((face % count) + count) % count;
}

}  // namespace

std::array<TexturedVertex, 4> CubeFace(int face) {
  const auto& table = CubeFaces[WrapFace(face, CubeFaceCount)];
  return {table[0], table[1], table[2], table[3]};
}

std::array<TexturedVertex, 5> DodecahedronFace(int face) {
  const int* numbers = DodecahedronFaces[WrapFace(face, DodecahedronFaceCount)];
  const std::vector<Vec2>& pentagon = SharedPentagon();
  std::array<TexturedVertex, 5> result{};
  for (int i = 0; i < 5; ++i) result[i] = {DodecahedronVertices[numbers[i]], pentagon[i]};
  return result;
}

std::vector<Vec2> PentagonTexCoords(int count) {
  std::vector<Vec2> coords;
  if (count < 1) return coords;
  const float step = 6.2831855f / static_cast<float>(count);
  coords.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // t starts at count / 2, half a turn, where sine is 0 and cosine -1, and falls by one per
    // corner. For 5 corners it runs 2.5, 1.5, 0.5, -0.5, -1.5, so the first pair is about (0.5, 0)
    // and the second about (0.98, 0.35).
    const float t = static_cast<float>(count - i) - static_cast<float>(count) * 0.5f;
    const float angle = t * step;
    coords.push_back({static_cast<float>(std::sin(static_cast<double>(angle)) * 0.5 + 0.5),
                      static_cast<float>(std::cos(static_cast<double>(angle)) * 0.5 + 0.5)});
  }
  return coords;
}

const std::vector<Vec2>& SharedPentagon() {
  static const std::vector<Vec2> pentagon = PentagonTexCoords(5);
  return pentagon;
}

Vec3 Normalize(float x, float y, float z) {
  const double dx = x, dy = y, dz = z;
  // The sum is narrowed to float before the test, so a vector too short for its square to fit,
  // such as (1e-23, 0, 0), also counts as zero. The negated comparison is what catches NaN, which
  // fails every ordering test.
  const float squared = static_cast<float>(dx * dx + dy * dy + dz * dz);
  if (!(squared > 0.0f)) return {0.0f, 0.0f, 0.0f};  // zero or NaN
  const float length = static_cast<float>(std::sqrt(static_cast<double>(squared)));
  return {x / length, y / length, z / length};
}

Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const Vec3 v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  // Computes p·q - r·s. The product of two floats is exact in double, so rounding enters only with
  // the subtraction and the final narrowing.
  const auto cross = [](float p, float q, float r, float s) {
    return static_cast<float>(static_cast<double>(p) * q - static_cast<double>(r) * s);
  };
  return Normalize(cross(u[1], v[2], u[2], v[1]), cross(u[2], v[0], u[0], v[2]),
                   cross(u[0], v[1], u[1], v[0]));
}

SphereMesh BuildSphere(float radius, int divisions, double latitudeSpan, double longitudeSpan) {
  SphereMesh mesh;
  if (divisions < 1) return mesh;
  const int n = divisions;
  // A row has one vertex more than it has quads, so the last column gets its own u of 1 even where
  // it meets the first in space. With n = 2 there are 9 vertices and 4 quads.
  const int w = n + 1;
  mesh.Divisions = n;
  mesh.Vertices.resize(static_cast<size_t>(w) * w);
  mesh.TexCoords.resize(static_cast<size_t>(w) * w);
  const float s = 1.0f / static_cast<float>(n);
  for (int j = 0; j <= n; ++j) {
    const float tv = static_cast<float>(j) * s;
    const float theta = static_cast<float>(tv * latitudeSpan);
    const float sinTheta = static_cast<float>(std::sin(static_cast<double>(theta)));
    const float cosTheta = static_cast<float>(std::cos(static_cast<double>(theta)));
    // Column 0 lies on the -x side, and a growing phi carries it towards +z: on the equator, phi =
    // 0 gives (-1, 0, 0) and a quarter turn gives (0, 0, 1).
    const Vec3 base = {-sinTheta, cosTheta, 0.0f};
    for (int k = 0; k <= n; ++k) {
      const float tu = static_cast<float>(k) * s;
      const float phi = static_cast<float>(tu * longitudeSpan);
      const float sinPhi = static_cast<float>(std::sin(static_cast<double>(phi)));
      const float cosPhi = static_cast<float>(std::cos(static_cast<double>(phi)));
      // base rotated about the y axis by phi
      const float x = base[0] * cosPhi + base[2] * sinPhi;
      const float y = base[1];
      const float z = -base[0] * sinPhi + base[2] * cosPhi;
      const size_t number = static_cast<size_t>(j) * w + k;
      mesh.Vertices[number] = {x * radius, y * radius, z * radius};
      mesh.TexCoords[number] = {tu, tv};
    }
  }
  mesh.Quads.reserve(static_cast<size_t>(n) * n);
  mesh.Normals.reserve(static_cast<size_t>(n) * n);
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      // Goes around the cell: along row a, then back along row a + 1. With n = 2, the cell a = 1,
      // b = 0 is {3, 4, 7, 6}. Quads and Normals are appended together, so cell (a, b) has index a
      // * n + b in both.
      const std::array<int, 4> quad = {a * w + b, a * w + b + 1, (a + 1) * w + b + 1,
                                       (a + 1) * w + b};
      mesh.Quads.push_back(quad);
      mesh.Normals.push_back(
          FaceNormal(mesh.Vertices[quad[0]], mesh.Vertices[quad[1]], mesh.Vertices[quad[2]]));
    }
  }
  return mesh;
}

}  // namespace Solids
