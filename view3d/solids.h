#ifndef CHROMAPLANE_VIEW3D_SOLIDS_H
#define CHROMAPLANE_VIEW3D_SOLIDS_H

// The geometry of the three solids that the 3-D view draws (a sphere, a cube and a
// dodecahedron), as data and pure functions. Plain C++: no GL, no window, no display.
// All values are single precision, as they are handed to GL.

#include <array>
#include <vector>

namespace Solids {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;

struct TexturedVertex {
  Vec3 Position;
  Vec2 TexCoord;
};

// The sphere as the view draws it: (n + 1)² vertices with their texture coordinates, n² quads
// of four vertex numbers, and one normal per quad.
struct SphereMesh {
  int Divisions = 0;
  std::vector<Vec3> Vertices;
  std::vector<Vec2> TexCoords;
  std::vector<std::array<int, 4>> Quads;
  std::vector<Vec3> Normals;
};

constexpr int CubeFaceCount = 6;
constexpr int DodecahedronFaceCount = 12;
constexpr int DodecahedronVertexCount = 20;

constexpr float CubeHalfEdge = 1.0f;

// Four vertices per face, in drawing order, each with its texture coordinate; the cube spans
// -CubeHalfEdge to +CubeHalfEdge on each axis.
extern const TexturedVertex CubeFaces[CubeFaceCount][4];
// The dodecahedron's corners, exactly as first tabulated (0.618 and 0.618034 both occur).
extern const Vec3 DodecahedronVertices[DodecahedronVertexCount];
// Five vertex numbers per pentagonal face, in drawing order.
extern const int DodecahedronFaces[DodecahedronFaceCount][5];

// The four vertices of cube face (taken modulo CubeFaceCount, negative numbers included).
std::array<TexturedVertex, 4> CubeFace(int face);

// The five vertices of dodecahedron face (taken modulo DodecahedronFaceCount, negative numbers
// included); vertex i carries corner i of the shared pentagon, SharedPentagon().
std::array<TexturedVertex, 5> DodecahedronFace(int face);

// count (u, v) pairs on the circle of radius 0.5 about the texture square's centre, the first
// at the middle of the bottom edge, counter-clockwise. Empty when count < 1.
std::vector<Vec2> PentagonTexCoords(int count);

// PentagonTexCoords(5), made on first use and kept for the life of the process.
const std::vector<Vec2>& SharedPentagon();

// The unit normal of the triangle a, b, c (counter-clockwise seen from its front); (0, 0, 0)
// when the triangle is degenerate.
Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c);

// (x, y, z) scaled to length 1; (0, 0, 0) when the squared length is 0 or NaN (an infinite
// component gives NaN).
Vec3 Normalize(float x, float y, float z);

// The sphere of radius about the origin in divisions rows and columns: row j at polar angle
// j / divisions · latitudeSpan from +y, column k at azimuth k / divisions · longitudeSpan about
// y. Texture coordinates run 0 to 1 around (u) and from the top pole down (v). Empty (Divisions
// 0) when divisions < 1.
SphereMesh BuildSphere(float radius, int divisions, double latitudeSpan, double longitudeSpan);

}  // namespace Solids

#endif
