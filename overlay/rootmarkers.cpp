#include "overlay/rootmarkers.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "overlay/overlay.h"

namespace {

// On the 512-pixel screen: the ring's or cross's reach, the lines' width and the order's
// size, in pixels.
constexpr double MarkRadius = 5.0;
constexpr double MarkLine = 1.6;
constexpr double OutlineLine = 3.6;
constexpr double OrderSize = 12.0;
// The square each marker is drawn in, in screen pixels either side of its point: room for
// the order's digits beside it.
constexpr double MarkerReach = 32.0;

// The ring or cross, and the order, as paths at (x, y) in a context.
void MarkPath(cairo_t* cr, const RootMarker& m, double x, double y, double scale) {
  const double r = MarkRadius * scale;
  if (m.Kind == FeatureKind::Zero) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0.0, 2.0 * M_PI);
  } else {
    cairo_move_to(cr, x - r, y - r);
    cairo_line_to(cr, x + r, y + r);
    cairo_move_to(cr, x - r, y + r);
    cairo_line_to(cr, x + r, y - r);
  }
}

void OrderPath(cairo_t* cr, const RootMarker& m, double x, double y, double scale) {
  if (m.Order == 1) return;
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, OrderSize * scale);
  cairo_move_to(cr, x + (MarkRadius + 2.5) * scale, y - (MarkRadius - 1.0) * scale);
  cairo_text_path(cr, std::to_string(m.Order).c_str());
}

// Draws one marker on a transparent ARGB32 layer of side × side pixels whose top-left pixel
// is (x0, y0) of the picture. False when cairo could not.
bool DrawMarker(std::vector<uint32_t>* layer, int32_t side, int32_t x0, int32_t y0,
                const RootMarker& m, double scale) {
  layer->assign(size_t(side) * size_t(side), 0u);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(layer->data()), CAIRO_FORMAT_ARGB32, side, side, side * 4);
  cairo_t* cr = cairo_create(surface);
  // Pixel centres of the picture are whole numbers; cairo's are at halves.
  const double x = m.X - x0 + 0.5, y = m.Y - y0 + 0.5;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  MarkPath(cr, m, x, y, scale);
  OrderPath(cr, m, x, y, scale);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, OutlineLine * scale);
  cairo_stroke(cr);
  MarkPath(cr, m, x, y, scale);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, MarkLine * scale);
  cairo_stroke(cr);
  OrderPath(cr, m, x, y, scale);
  cairo_fill(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return ok;
}

// The layer over the pixels (0xAABBGGRR, red lowest), premultiplied source over.
void Compose(const std::vector<uint32_t>& layer, int32_t side, int32_t x0, int32_t y0,
             uint32_t* pixels, int32_t width) {
  for (int32_t ly = 0; ly < side; ++ly) {
    const int32_t py = y0 + ly;
    if (py < 0 || py >= width) continue;
    for (int32_t lx = 0; lx < side; ++lx) {
      const int32_t px = x0 + lx;
      if (px < 0 || px >= width) continue;
      const uint32_t s = layer[size_t(ly) * size_t(side) + lx];
      const uint32_t a = s >> 24;
      if (a == 0) continue;
      uint32_t& d = pixels[size_t(py) * size_t(width) + px];
      const auto over = [a](uint32_t src, uint32_t dst) {
        return std::min(255u, src + (dst * (255u - a) + 127u) / 255u);
      };
      const uint32_t r = over((s >> 16) & 0xFF, d & 0xFF);
      const uint32_t g = over((s >> 8) & 0xFF, (d >> 8) & 0xFF);
      const uint32_t b = over(s & 0xFF, (d >> 16) & 0xFF);
      d = 0xFF000000u | b << 16 | g << 8 | r;
    }
  }
}

// The layer of one marker over a premultiplied ARGB32 layer, source over.
void ComposeLayer(const std::vector<uint32_t>& marker, int32_t side, int32_t x0, int32_t y0,
                  uint32_t* layer, int32_t width) {
  for (int32_t ly = 0; ly < side; ++ly) {
    const int32_t py = y0 + ly;
    if (py < 0 || py >= width) continue;
    for (int32_t lx = 0; lx < side; ++lx) {
      const int32_t px = x0 + lx;
      if (px < 0 || px >= width) continue;
      const uint32_t s = marker[size_t(ly) * size_t(side) + lx];
      const uint32_t a = s >> 24;
      if (a == 0) continue;
      uint32_t& d = layer[size_t(py) * size_t(width) + px];
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t v =
            ((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * (255u - a) + 127u) / 255u;
        out |= std::min(v, 255u) << shift;
      }
      d = out;
    }
  }
}

}  // namespace

std::vector<uint32_t> RootMarkersLayer(int32_t width, const std::vector<RootMarker>& markers) {
  std::vector<uint32_t> layer(size_t(std::max(width, 0)) * size_t(std::max(width, 0)), 0u);
  const double scale = OverlayScale(width);
  const int32_t reach = int32_t(std::ceil(MarkerReach * scale));
  const int32_t side = 2 * reach + 1;
  std::vector<uint32_t> marker;
  for (const RootMarker& m : markers) {
    const int32_t x0 = int32_t(std::lround(m.X)) - reach, y0 = int32_t(std::lround(m.Y)) - reach;
    if (!DrawMarker(&marker, side, x0, y0, m, scale)) throw std::bad_alloc();
    ComposeLayer(marker, side, x0, y0, layer.data(), width);
  }
  return layer;
}

std::vector<RootMarker> PlaceRootMarkers(const ZerosAndPoles& found, const PlaneRegion& region,
                                         int32_t width) {
  std::vector<RootMarker> markers;
  if (width < 2) return markers;
  const double span = (width - 1) / (2.0 * region.HalfWidth);
  for (const ZeroOrPole& f : found.Features) {
    // The inverse of GridCoordinate: Re z falls to the right, Im z downwards.
    const double x = (region.Right() - f.Position.re) * span;
    const double y = (region.Top() - f.Position.im) * span;
    if (x < -0.5 || y < -0.5 || x > width - 0.5 || y > width - 0.5) continue;
    markers.push_back({f.Kind, f.Order, x, y});
  }
  return markers;
}

const RootMarker* MarkerAt(const std::vector<RootMarker>& markers, int32_t width, double x,
                           double y) {
  const double reach = (MarkRadius + OutlineLine) * OverlayScale(width);
  const RootMarker* nearest = nullptr;
  double best = reach;
  for (const RootMarker& m : markers) {
    const double d = std::hypot(m.X - x, m.Y - y);
    if (d <= best) {
      best = d;
      nearest = &m;
    }
  }
  return nearest;
}

bool DrawRootMarkers(uint32_t* pixels, int32_t width, const std::vector<RootMarker>& markers) {
  const double scale = OverlayScale(width);
  const int32_t reach = int32_t(std::ceil(MarkerReach * scale));
  const int32_t side = 2 * reach + 1;
  try {
    std::vector<uint32_t> layer;
    for (const RootMarker& m : markers) {
      const int32_t x0 = int32_t(std::lround(m.X)) - reach, y0 = int32_t(std::lround(m.Y)) - reach;
      if (!DrawMarker(&layer, side, x0, y0, m, scale)) return false;
      Compose(layer, side, x0, y0, pixels, width);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool MarkRoots(const Chromaplane& model, const PlaneRegion& region, int32_t width,
               const RenderControl& control, uint32_t* pixels) {
  // Fewer pixels have no cell inside the square: the search runs on 3.
  constexpr int32_t SmallestSearchWidth = 3;
  RenderControl quiet = control;
  quiet.Progress = nullptr;
  ZerosAndPoles found;
  if (FindZerosAndPoles(model, region, std::max(width, SmallestSearchWidth), quiet, &found) !=
      RenderOutcome::Complete)
    return false;
  return DrawRootMarkers(pixels, width, PlaceRootMarkers(found, region, width));
}
