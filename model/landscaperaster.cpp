#include "model/landscaperaster.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/gridrenderer.h"
#include "model/pointgrid.h"

namespace {

// A corner on the screen: its position, 1/depth (which runs linearly across the screen), and
// the attributes divided by depth (so that dividing them again by the interpolated 1/depth gives
// them as they run over the triangle in the box).
struct ScreenCorner {
  double X, Y, W;
  double U, V, NX, NY, NZ;
};

uint8_t Channel(uint32_t pixel, int shift, double light) {
  const double v = double((pixel >> shift) & 0xFFu) * light + 0.5;
  return uint8_t(std::min(255.0, v));
}

class Rasteriser {
 public:
  Rasteriser(const LandscapeCamera& camera, const uint32_t* texture, int32_t textureWidth,
             int32_t textureHeight, uint32_t* pixels)
      : Camera(camera),
        Texture(texture),
        TextureWidth(textureWidth),
        TextureHeight(textureHeight),
        Pixels(pixels),
        Width(camera.Width),
        Height(camera.Height),
        Depth(new float[size_t(camera.Width) * size_t(camera.Height)]) {
    std::fill(Pixels, Pixels + size_t(Width) * size_t(Height), LandscapeBackground);
    std::fill(Depth.get(), Depth.get() + size_t(Width) * size_t(Height), 0.0f);
  }

  void Draw(const LandscapeMesh& mesh) {
    std::vector<ScreenCorner> corners(mesh.Vertices.size());
    std::vector<bool> seen(mesh.Vertices.size());
    for (size_t i = 0; i < mesh.Vertices.size(); ++i) {
      const LandscapeVertex& v = mesh.Vertices[i];
      double x, y, depth;
      seen[i] = !std::isnan(v.Z) && Camera.Project({v.X, v.Y, v.Z}, &x, &y, &depth);
      if (!seen[i]) continue;
      const double w = 1.0 / depth;
      corners[i] = {x, y, w, v.U * w, v.V * w, v.NX * w, v.NY * w, v.NZ * w};
    }
    for (size_t k = 0; k + 2 < mesh.Indices.size(); k += 3) {
      const uint32_t a = mesh.Indices[k], b = mesh.Indices[k + 1], c = mesh.Indices[k + 2];
      if (seen[a] && seen[b] && seen[c]) Triangle(corners[a], corners[b], corners[c]);
    }
  }

 private:
  // Fills the pixels whose centres the triangle covers (edges included: a pixel on an edge
  // shared by two triangles is drawn by both, at the same depth), nearest first.
  void Triangle(const ScreenCorner& a, const ScreenCorner& b, const ScreenCorner& c) {
    const double area = (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
    if (area == 0.0 || std::isnan(area)) return;
    // On the screen y runs down: a triangle counter-clockwise in the box (its upper side) turns
    // clockwise there when its upper side faces the eye; otherwise the eye sees its underside,
    // and the light falls on that side.
    const double facing = area < 0.0 ? 1.0 : -1.0;
    const int32_t x0 = std::max(0, int32_t(std::ceil(std::min({a.X, b.X, c.X}) - 0.5)));
    const int32_t x1 = std::min(Width - 1, int32_t(std::floor(std::max({a.X, b.X, c.X}) - 0.5)));
    const int32_t y0 = std::max(0, int32_t(std::ceil(std::min({a.Y, b.Y, c.Y}) - 0.5)));
    const int32_t y1 = std::min(Height - 1, int32_t(std::floor(std::max({a.Y, b.Y, c.Y}) - 0.5)));
    for (int32_t py = y0; py <= y1; ++py) {
      const double y = py + 0.5;
      for (int32_t px = x0; px <= x1; ++px) {
        const double x = px + 0.5;
        // Barycentric weights of a, b and c.
        const double wa = ((b.X - x) * (c.Y - y) - (b.Y - y) * (c.X - x)) / area;
        const double wb = ((c.X - x) * (a.Y - y) - (c.Y - y) * (a.X - x)) / area;
        const double wc = 1.0 - wa - wb;
        if (wa < 0.0 || wb < 0.0 || wc < 0.0) continue;
        const double w = wa * a.W + wb * b.W + wc * c.W;
        const size_t at = size_t(py) * size_t(Width) + size_t(px);
        if (!(float(w) > Depth[at])) continue;
        Depth[at] = float(w);
        const double u = (wa * a.U + wb * b.U + wc * c.U) / w;
        const double v = (wa * a.V + wb * b.V + wc * c.V) / w;
        double nx = (wa * a.NX + wb * b.NX + wc * c.NX) / w;
        double ny = (wa * a.NY + wb * b.NY + wc * c.NY) / w;
        double nz = (wa * a.NZ + wb * b.NZ + wc * c.NZ) / w;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        double lit = LandscapeAmbient;
        if (length > 0.0) {
          const double n = facing / length;
          const double diffuse =
              n * (nx * LandscapeLightX + ny * LandscapeLightY + nz * LandscapeLightZ);
          lit += LandscapeDiffuse * std::max(0.0, diffuse);
        }
        Pixels[at] = Shade(Texel(u, v), lit);
      }
    }
  }

  // The texel whose centre is nearest: U and V run from the first pixel's centre to the last's.
  uint32_t Texel(double u, double v) const {
    const int32_t c = std::clamp(int32_t(std::lround(u * (TextureWidth - 1))), 0, TextureWidth - 1);
    const int32_t r =
        std::clamp(int32_t(std::lround(v * (TextureHeight - 1))), 0, TextureHeight - 1);
    return Texture[size_t(r) * size_t(TextureWidth) + size_t(c)];
  }

  static uint32_t Shade(uint32_t texel, double lit) {
    return 0xFF000000u | uint32_t(Channel(texel, 0, lit)) | uint32_t(Channel(texel, 8, lit)) << 8 |
           uint32_t(Channel(texel, 16, lit)) << 16;
  }

  const LandscapeCamera& Camera;
  const uint32_t* const Texture;
  const int32_t TextureWidth, TextureHeight;
  uint32_t* const Pixels;
  const int32_t Width, Height;
  // 1/depth of the nearest surface drawn at each pixel so far; 0 where there is none.
  std::unique_ptr<float[]> Depth;
};

}  // namespace

void RasteriseLandscape(const LandscapeMesh& mesh, const LandscapeCamera& camera,
                        const uint32_t* texture, int32_t textureWidth, int32_t textureHeight,
                        uint32_t* pixels) {
  Rasteriser(camera, texture, textureWidth, textureHeight, pixels).Draw(mesh);
}

RenderOutcome DrawLandscape(const Chromaplane& model, const LandscapeCamera& camera,
                            HeightScaling scaling, int32_t gridSize, uint32_t* pixels,
                            const RenderControl& control) {
  const auto finish = [&control](RenderOutcome outcome) {
    if (control.Outcome != nullptr) *control.Outcome = outcome;
    return outcome;
  };
  const int32_t W = camera.Width;
  std::unique_ptr<uint32_t[]> texture(new uint32_t[size_t(W) * size_t(W)]);
  PlaneGrid flat(model.Region(), W, W);
  RenderControl told = control;
  told.Outcome = nullptr;
  RenderOutcome outcome = RenderGrid(model, flat, texture.get(), told);
  if (outcome != RenderOutcome::Complete) return finish(outcome);
  HeightGrid grid;
  outcome = ComputeHeightGrid(model, gridSize, scaling, told, &grid);
  if (outcome != RenderOutcome::Complete) return finish(outcome);
  LandscapeMesh mesh;
  BuildLandscapeMesh(grid, &mesh);
  RasteriseLandscape(mesh, camera, texture.get(), W, W, pixels);
  return finish(RenderOutcome::Complete);
}
