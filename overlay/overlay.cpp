#include "overlay/overlay.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "model/pixelcolor.h"

namespace {

constexpr double Pi = 3.141592653589793;

// Pixels between tick labels on the screen; ticks start this far apart and move further
// until their labels leave this gap between them.
constexpr double LabelGap = 6.0;
constexpr double FirstTickSpacing = 60.0;

struct Unref {
  void operator()(PangoLayout* p) const { g_object_unref(p); }
  void operator()(PangoFontDescription* p) const { pango_font_description_free(p); }
  void operator()(cairo_t* p) const { cairo_destroy(p); }
  void operator()(cairo_surface_t* p) const { cairo_surface_destroy(p); }
};

struct Box {
  double x0, y0, x1, y1;
  bool Meets(const Box& o, double gap) const {
    return x0 < o.x1 + gap && o.x0 < x1 + gap && y0 < o.y1 + gap && o.y0 < y1 + gap;
  }
};

// Text in the overlay's font, and where it would lie.
class Writer {
 public:
  Writer(cairo_t* cr, double scale) : cr_(cr), scale_(scale) {
    layout_.reset(pango_cairo_create_layout(cr));
    font_.reset(pango_font_description_from_string("DejaVu Sans"));
    pango_font_description_set_absolute_size(font_.get(), 11.0 * scale * PANGO_SCALE);
    pango_layout_set_font_description(layout_.get(), font_.get());
  }

  // The size of text in pixels.
  void Measure(const std::string& text, double* w, double* h) {
    pango_layout_set_text(layout_.get(), text.c_str(), -1);
    int pw = 0, ph = 0;
    pango_layout_get_pixel_size(layout_.get(), &pw, &ph);
    *w = pw;
    *h = ph;
  }

  // White text with a dark outline, readable on any colour, its top-left corner at (x, y).
  void Draw(const std::string& text, double x, double y) {
    pango_layout_set_text(layout_.get(), text.c_str(), -1);
    cairo_move_to(cr_, x, y);
    pango_cairo_layout_path(cr_, layout_.get());
    cairo_set_source_rgba(cr_, 0, 0, 0, 0.8);
    cairo_set_line_width(cr_, 3.0 * scale_);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr_);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_fill(cr_);
  }

 private:
  cairo_t* cr_;
  double scale_;
  std::unique_ptr<PangoLayout, Unref> layout_;
  std::unique_ptr<PangoFontDescription, Unref> font_;
};

// A white line with a dark edge, from (x0, y0) to (x1, y1).
void Line(cairo_t* cr, double scale, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
  cairo_set_line_width(cr, 3.0 * scale);
  cairo_stroke_preserve(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 1.2 * scale);
  cairo_stroke(cr);
}

// Where value lies along an axis from first (pixel 0) to last (pixel width - 1).
double PixelOf(double value, double first, double last, int32_t width) {
  return (first - value) * (width - 1) / (first - last);
}

struct PlacedLabel {
  Tick tick;
  Box box;
};

// The labels of one axis placed beside their ticks at `across` (the axis line's pixel), or the
// far edge; labels that would leave the picture are dropped. Ticks spread until no two labels
// meet.
std::vector<PlacedLabel> PlaceLabels(Writer& writer, const PlaneRegion& region, int32_t width,
                                     bool imaginary, double across, double scale,
                                     std::vector<Tick>* ticks) {
  std::vector<PlacedLabel> placed;
  for (double spacing = FirstTickSpacing * scale;; spacing *= 1.5) {
    *ticks = AxisTicks(region, width, imaginary, spacing);
    placed.clear();
    bool meet = false;
    for (const Tick& t : *ticks) {
      double w = 0, h = 0;
      writer.Measure(t.Label, &w, &h);
      const double at = t.Pixel + 0.5;
      Box box = imaginary ? Box{across + 6 * scale, at - h / 2, across + 6 * scale + w, at + h / 2}
                          : Box{at - w / 2, across + 6 * scale, at + w / 2, across + 6 * scale + h};
      // Beside an axis at the far edge the labels go inside the picture.
      if (!imaginary && box.y1 > width)
        box = {box.x0, across - 6 * scale - h, box.x1, across - 6 * scale};
      if (box.x0 < 0 || box.y0 < 0 || box.x1 > width || box.y1 > width) continue;
      if (!placed.empty() && placed.back().box.Meets(box, LabelGap * scale)) meet = true;
      placed.push_back({t, box});
    }
    if (!meet || spacing > width) return placed;
  }
}

void DrawAxes(cairo_t* cr, Writer& writer, const PlaneRegion& region, int32_t width, double scale) {
  const double col0 = PixelOf(0.0, region.Right(), region.Left(), width) + 0.5;
  const double row0 = PixelOf(0.0, region.Top(), region.Bottom(), width) + 0.5;
  const bool imaginaryAxis = region.Left() <= 0.0 && 0.0 <= region.Right();
  const bool realAxis = region.Bottom() <= 0.0 && 0.0 <= region.Top();
  // An axis out of sight leaves its ticks on the picture's edge: the bottom for Re z, the left
  // for Im z.
  const double ticksRow = realAxis ? row0 : width - 0.5;
  const double ticksCol = imaginaryAxis ? col0 : 0.5;
  if (realAxis) Line(cr, scale, 0, row0, width, row0);
  if (imaginaryAxis) Line(cr, scale, col0, 0, col0, width);

  std::vector<Tick> reTicks, imTicks;
  std::vector<PlacedLabel> re =
      PlaceLabels(writer, region, width, false, ticksRow, scale, &reTicks);
  std::vector<PlacedLabel> im = PlaceLabels(writer, region, width, true, ticksCol, scale, &imTicks);
  const double mark = 4.0 * scale;
  for (const Tick& t : reTicks)
    Line(cr, scale, t.Pixel + 0.5, ticksRow - mark, t.Pixel + 0.5, ticksRow + mark);
  for (const Tick& t : imTicks)
    Line(cr, scale, ticksCol - mark, t.Pixel + 0.5, ticksCol + mark, t.Pixel + 0.5);
  std::vector<Box> drawn;
  for (const PlacedLabel& l : re) {
    // Where the axes cross, the crossing says 0 by itself.
    if (l.tick.Value == 0.0 && imaginaryAxis) continue;
    writer.Draw(l.tick.Label, l.box.x0, l.box.y0);
    drawn.push_back(l.box);
  }
  for (const PlacedLabel& l : im) {
    if (l.tick.Value == 0.0 && realAxis) continue;
    if (std::any_of(drawn.begin(), drawn.end(),
                    [&](const Box& b) { return b.Meets(l.box, LabelGap * scale / 2); }))
      continue;
    writer.Draw(l.tick.Label, l.box.x0, l.box.y0);
  }
}

std::string Number(double v, int significant) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", significant, v);
  return text;
}

// The legend's line about the modulus.
std::string ModulusText(const ColourOptions& colours, double factor) {
  if (colours.Kind == Colouring::Grid)
    return "lines every " + Number(colours.GridStep, 6) + " in Re f, Im f";
  if (factor == 0.0) return "no modulus lines";
  const std::string per = colours.Kind == Colouring::Classic ? " per ring" : " per step";
  return "|f| \u00D7" + Number(factor, 4) + per + " outwards";
}

// The wheel of the colouring as the picture shows it: phase 0 to the left (Re z grows to the
// left), π/2 up; from the inner edge outwards the modulus grows by one step.
void DrawWheel(cairo_t* cr, const ColourOptions& colours, double factor, double cx, double cy,
               double outer, double inner) {
  const int size = static_cast<int>(std::ceil(2 * outer)) + 2;
  std::unique_ptr<cairo_surface_t, Unref> ring(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
  uint32_t* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(ring.get()));
  const int stride = cairo_image_surface_get_stride(ring.get()) / 4;
  const double c = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x + 0.5 - c, dy = y + 0.5 - c;
      const double r = std::hypot(dx, dy);
      const double alpha = std::clamp(std::min(outer - r, r - inner) + 0.5, 0.0, 1.0);
      uint32_t out = 0;
      if (alpha > 0.0) {
        const double theta = std::atan2(-dy, -dx);
        uint32_t p;
        if (colours.Kind == Colouring::Grid) {
          const uint32_t pure =
              WheelPixel(Colouring::Grid, theta < 0 ? theta / (2 * Pi) + 1 : theta / (2 * Pi));
          p = ((pure & 0xFEFEFE) >> 1) + 0x808080;  // the grid's pale hue
        } else {
          const double t = std::clamp((r - inner) / (outer - inner), 0.0, 0.999);
          const double rho = factor > 0.0 ? std::pow(factor, t) : 1.0;
          ColourOptions o = colours;
          p = ColourPixel(o, {rho * std::cos(theta), rho * std::sin(theta)});
        }
        const auto ch = [&](int shift) {
          return uint32_t(std::lround(((p >> shift) & 0xFF) * alpha));
        };
        out = uint32_t(std::lround(alpha * 255)) << 24 | ch(0) << 16 | ch(8) << 8 | ch(16);
      }
      data[y * stride + x] = out;
    }
  }
  cairo_surface_mark_dirty(ring.get());
  cairo_set_source_surface(cr, ring.get(), cx - c, cy - c);
  cairo_paint(cr);
}

void DrawLegend(cairo_t* cr, Writer& writer, const ColourOptions& colours, int32_t width,
                double scale) {
  const double factor = ModulusFactor(colours);
  const double outer = 30 * scale, inner = 15 * scale, pad = 8 * scale, gap = 4 * scale;
  double w0, h0, wPi, hPi, wUp, hUp, wDown, hDown, wText, hText;
  const std::string zero = "0", pi = "\u03C0", up = "\u03C0/2", down = "\u2212\u03C0/2";
  const std::string text = ModulusText(colours, factor);
  writer.Measure(zero, &w0, &h0);
  writer.Measure(pi, &wPi, &hPi);
  writer.Measure(up, &wUp, &hUp);
  writer.Measure(down, &wDown, &hDown);
  writer.Measure(text, &wText, &hText);
  const double wheelW = w0 + gap + 2 * outer + gap + wPi;
  const double boxW = std::max(wheelW, wText) + 2 * pad;
  const double boxH = pad + hUp + gap + 2 * outer + gap + hDown + gap + hText + pad;
  const double margin = 8 * scale;
  const double x = width - margin - boxW, y = width - margin - boxH;
  if (x < 0 || y < 0) return;  // no room in so small a picture

  cairo_new_path(cr);
  const double round = 6 * scale;
  cairo_arc(cr, x + boxW - round, y + round, round, -Pi / 2, 0);
  cairo_arc(cr, x + boxW - round, y + boxH - round, round, 0, Pi / 2);
  cairo_arc(cr, x + round, y + boxH - round, round, Pi / 2, Pi);
  cairo_arc(cr, x + round, y + round, round, Pi, 3 * Pi / 2);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_fill(cr);

  const double cx = x + boxW / 2 - wheelW / 2 + w0 + gap + outer;
  const double cy = y + pad + hUp + gap + outer;
  DrawWheel(cr, colours, factor, cx, cy, outer, inner);
  writer.Draw(zero, cx - outer - gap - w0, cy - h0 / 2);
  writer.Draw(pi, cx + outer + gap, cy - hPi / 2);
  writer.Draw(up, cx - wUp / 2, cy - outer - gap - hUp);
  writer.Draw(down, cx - wDown / 2, cy + outer + gap);
  writer.Draw(text, x + (boxW - wText) / 2, cy + outer + gap + hDown + gap);
}

}  // namespace

double OverlayScale(int32_t width) {
  // Decided: the overlay keeps its size on the screen's 512 pixels and grows with larger
  // saves, so a saved picture looks as the screen did; smaller pictures keep the screen size.
  return std::max(1.0, width / 512.0);
}

double TickStep(double pixelsPerUnit, double minPixels) {
  const double unit = minPixels / pixelsPerUnit;
  double step = std::pow(10.0, std::floor(std::log10(unit)));
  for (;;) {
    for (double m : {1.0, 2.0, 5.0})
      if (step * m * pixelsPerUnit >= minPixels * (1 - 1e-12)) return step * m;
    step *= 10.0;
  }
}

std::string TickLabel(double value, double step, bool imaginary) {
  std::string text;
  if (std::fabs(value) < step * 1e-6) {
    text = "0";
  } else {
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    text = buffer;
    if (text.find('.') != std::string::npos) {
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
    }
  }
  if (!imaginary) return text;
  if (text == "0") return text;
  if (text == "1") return "i";
  if (text == "-1") return "-i";
  return text + "i";
}

std::vector<Tick> AxisTicks(const PlaneRegion& region, int32_t width, bool imaginary,
                            double minPixels) {
  std::vector<Tick> ticks;
  if (width < 2) return ticks;
  const double first = imaginary ? region.Top() : region.Right();
  const double last = imaginary ? region.Bottom() : region.Left();
  const double step = TickStep((width - 1) / (first - last), minPixels);
  const double lowest = std::ceil(last / step), highest = std::floor(first / step);
  for (double k = lowest; k <= highest && ticks.size() < 1000; k += 1.0) {
    const double value = k * step;
    ticks.push_back({value, PixelOf(value, first, last, width), TickLabel(value, step, imaginary)});
  }
  return ticks;
}

std::vector<uint32_t> OverlayLayer(const PlaneRegion& region, int32_t width,
                                   const PictureLook& look) {
  std::vector<uint32_t> layer;
  if (!HasOverlay(look) || width < 2) return layer;
  layer.assign(size_t(width) * size_t(width), 0u);
  std::unique_ptr<cairo_surface_t, Unref> surface(
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(layer.data()),
                                          CAIRO_FORMAT_ARGB32, width, width, width * 4));
  std::unique_ptr<cairo_t, Unref> cr(cairo_create(surface.get()));
  const double scale = OverlayScale(width);
  Writer writer(cr.get(), scale);
  if (look.Axes) DrawAxes(cr.get(), writer, region, width, scale);
  if (look.Legend) {
    ColourOptions colours = look.Colours;
    colours.GridStep = GridStepFor(region);
    DrawLegend(cr.get(), writer, colours, width, scale);
  }
  cairo_surface_flush(surface.get());
  return layer;
}

void DrawOverlay(uint32_t* pixels, int32_t width, const PlaneRegion& region,
                 const PictureLook& look) {
  const std::vector<uint32_t> layer = OverlayLayer(region, width, look);
  for (size_t i = 0; i < layer.size(); ++i) {
    const uint32_t s = layer[i];
    const uint32_t a = s >> 24;
    if (a == 0) continue;
    const uint32_t d = pixels[i];
    // Premultiplied source over the opaque picture; the layer's red is in bits 16-23, the
    // picture's in bits 0-7.
    auto over = [&](uint32_t src, uint32_t dst) { return src + (dst * (255 - a) + 127) / 255; };
    const uint32_t r = over((s >> 16) & 0xFF, d & 0xFF);
    const uint32_t g = over((s >> 8) & 0xFF, (d >> 8) & 0xFF);
    const uint32_t b = over(s & 0xFF, (d >> 16) & 0xFF);
    pixels[i] = 0xFF000000u | std::min(b, 255u) << 16 | std::min(g, 255u) << 8 | std::min(r, 255u);
  }
}
