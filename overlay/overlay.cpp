#include "overlay/overlay.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>

#include "formula/doubledouble.h"
#include "model/ddnumber.h"
#include "model/pixelcolor.h"

namespace {

constexpr double Pi = ::Pi.re;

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

// What the overlay has drawn on: the composition touches these boxes only.
using Damage = std::vector<Box>;

// A label as drawn: white text with a dark outline, readable on any colour, as premultiplied
// ARGB32 rows, the text's top-left corner at (Pad, Pad).
struct LabelImage {
  double Width = 0, Height = 0;  // of the text, as pango measures it
  int Pad = 0, W = 0, H = 0;
  std::vector<uint32_t> Pixels;
};

// Stroking a label's outline costs far more than the rest of the overlay together (it grows
// faster than the text's length: about 1 ms for the legend's longest line), and the same labels
// return picture after picture. So each label is drawn once, into its own image, and kept;
// drawing it is then a copy. The cache is shared by all threads (the window draws on its
// screen and saves in the background) and forgets everything when it grows past a few
// hundred labels, as a long exploration can make it.
class LabelCache {
 public:
  static LabelCache& Instance() {
    static LabelCache* cache = new LabelCache;  // left to the end of the process
    return *cache;
  }

  // The label of text at the font size px: measured only, or drawn too (labels measured for
  // a layout are often never drawn). The lock is held while pango works.
  std::shared_ptr<const LabelImage> Get(const std::string& text, double px, bool drawn) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto key = std::make_pair(text, px);
    auto found = labels_.find(key);
    if (found != labels_.end() && (!drawn || !found->second->Pixels.empty())) return found->second;
    if (labels_.size() >= 512) labels_.clear();
    std::shared_ptr<const LabelImage> image = Make(text, px, drawn);
    labels_[key] = image;
    return image;
  }

 private:
  static std::shared_ptr<const LabelImage> Make(const std::string& text, double px, bool drawn) {
    auto image = std::make_shared<LabelImage>();
    // A surface only to lay the text out on; the label gets its own below.
    std::unique_ptr<cairo_surface_t, Unref> scratch(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    std::unique_ptr<cairo_t, Unref> measure(cairo_create(scratch.get()));
    std::unique_ptr<PangoLayout, Unref> layout(pango_cairo_create_layout(measure.get()));
    std::unique_ptr<PangoFontDescription, Unref> font(
        pango_font_description_from_string("DejaVu Sans"));
    pango_font_description_set_absolute_size(font.get(), px * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    int pw = 0, ph = 0;
    pango_layout_get_pixel_size(layout.get(), &pw, &ph);
    image->Width = pw;
    image->Height = ph;
    if (!drawn) return image;
    // The outline is 3/11 of the font size wide, half of it outside the glyphs.
    const double outline = 3.0 * px / 11.0;
    image->Pad = static_cast<int>(std::ceil(outline / 2)) + 1;
    image->W = pw + 2 * image->Pad;
    image->H = ph + 2 * image->Pad;
    image->Pixels.assign(size_t(image->W) * size_t(image->H), 0u);
    std::unique_ptr<cairo_surface_t, Unref> surface(
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image->Pixels.data()),
                                            CAIRO_FORMAT_ARGB32, image->W, image->H, image->W * 4));
    std::unique_ptr<cairo_t, Unref> cr(cairo_create(surface.get()));
    pango_cairo_update_layout(cr.get(), layout.get());
    cairo_move_to(cr.get(), image->Pad, image->Pad);
    pango_cairo_layout_path(cr.get(), layout.get());
    cairo_set_source_rgba(cr.get(), 0, 0, 0, 0.8);
    cairo_set_line_width(cr.get(), outline);
    cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr.get());
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_fill(cr.get());
    cairo_surface_flush(surface.get());
    return image;
  }

  std::mutex mutex_;
  std::map<std::pair<std::string, double>, std::shared_ptr<const LabelImage>> labels_;
};

// Text in the overlay's font at a scale: its size, and drawing it at whole pixels.
class Writer {
 public:
  // labels, when given, receives the box of each text drawn.
  Writer(cairo_t* cr, double scale, Damage* damage, std::vector<Box>* labels = nullptr)
      : cr_(cr), px_(11.0 * scale), damage_(damage), labels_(labels) {}

  // The size of text in pixels.
  void Measure(const std::string& text, double* w, double* h) {
    const std::shared_ptr<const LabelImage> image = LabelCache::Instance().Get(text, px_, false);
    *w = image->Width;
    *h = image->Height;
  }

  // The label of text, its top-left corner at (x, y) rounded to whole pixels, where the
  // label's image is copied without resampling.
  void Draw(const std::string& text, double x, double y) {
    const std::shared_ptr<const LabelImage> image = LabelCache::Instance().Get(text, px_, true);
    const double left = std::round(x) - image->Pad, top = std::round(y) - image->Pad;
    std::unique_ptr<cairo_surface_t, Unref> surface(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image->Pixels.data())),
        CAIRO_FORMAT_ARGB32, image->W, image->H, image->W * 4));
    cairo_set_source_surface(cr_, surface.get(), left, top);
    cairo_paint(cr_);
    cairo_set_source_rgb(cr_, 0, 0, 0);  // lets go of the label's surface
    damage_->push_back({left, top, left + image->W, top + image->H});
    if (labels_ != nullptr)
      labels_->push_back({std::round(x), std::round(y), std::round(x) + image->Width,
                          std::round(y) + image->Height});
  }

 private:
  cairo_t* cr_;
  double px_;
  Damage* damage_;
  std::vector<Box>* labels_;
};

// A white line with a dark edge, from (x0, y0) to (x1, y1).
void Line(cairo_t* cr, Damage* damage, double scale, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
  cairo_set_line_width(cr, 3.0 * scale);
  cairo_stroke_preserve(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 1.2 * scale);
  cairo_stroke(cr);
  const double half = 1.5 * scale + 1;
  damage->push_back({std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half,
                     std::max(y0, y1) + half});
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
// far edge; labels that would leave the picture or meet keepOut (the legend) are dropped.
// Ticks spread until no two labels meet.
std::vector<PlacedLabel> PlaceLabels(Writer& writer, const PlaneRegion& region, int32_t width,
                                     bool imaginary, double across, double scale,
                                     const Box* keepOut, std::vector<Tick>* ticks) {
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
      if (keepOut != nullptr && keepOut->Meets(box, LabelGap * scale)) continue;
      if (!placed.empty() && placed.back().box.Meets(box, LabelGap * scale)) meet = true;
      placed.push_back({t, box});
    }
    if (!meet || spacing > width) return placed;
  }
}

// The axes, their ticks and labels; nothing of them under keepOut (the legend), when given.
void DrawAxes(cairo_t* cr, Writer& writer, Damage* damage, const PlaneRegion& region, int32_t width,
              double scale, const Box* keepOut) {
  const double col0 = PixelOf(0.0, region.Right(), region.Left(), width) + 0.5;
  const double row0 = PixelOf(0.0, region.Top(), region.Bottom(), width) + 0.5;
  const bool imaginaryAxis = region.Left() <= 0.0 && 0.0 <= region.Right();
  const bool realAxis = region.Bottom() <= 0.0 && 0.0 <= region.Top();
  if (keepOut != nullptr) {
    // The picture but the legend, by the even-odd rule.
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, width, width);
    cairo_rectangle(cr, keepOut->x0, keepOut->y0, keepOut->x1 - keepOut->x0,
                    keepOut->y1 - keepOut->y0);
    cairo_clip(cr);
  }
  // An axis out of sight leaves its ticks on the picture's edge: the bottom for Re z, the left
  // for Im z.
  const double ticksRow = realAxis ? row0 : width - 0.5;
  const double ticksCol = imaginaryAxis ? col0 : 0.5;
  if (realAxis) Line(cr, damage, scale, 0, row0, width, row0);
  if (imaginaryAxis) Line(cr, damage, scale, col0, 0, col0, width);

  std::vector<Tick> reTicks, imTicks;
  std::vector<PlacedLabel> re =
      PlaceLabels(writer, region, width, false, ticksRow, scale, keepOut, &reTicks);
  std::vector<PlacedLabel> im =
      PlaceLabels(writer, region, width, true, ticksCol, scale, keepOut, &imTicks);
  const double mark = 4.0 * scale;
  for (const Tick& t : reTicks)
    Line(cr, damage, scale, t.Pixel + 0.5, ticksRow - mark, t.Pixel + 0.5, ticksRow + mark);
  for (const Tick& t : imTicks)
    Line(cr, damage, scale, ticksCol - mark, t.Pixel + 0.5, ticksCol + mark, t.Pixel + 0.5);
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
  if (keepOut != nullptr) cairo_restore(cr);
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

// The wheel of a colouring as premultiplied ARGB32 rows, size × size around its centre.
struct WheelImage {
  int Size = 0;
  std::vector<uint32_t> Pixels;
};

// The wheel of the colouring as the picture shows it: phase 0 to the left (Re z grows to the
// left), π/2 up; from the inner edge outwards the modulus grows by one step.
std::shared_ptr<const WheelImage> MakeWheel(const ColourOptions& colours, double factor,
                                            double outer, double inner) {
  auto wheel = std::make_shared<WheelImage>();
  const int size = static_cast<int>(std::ceil(2 * outer)) + 2;
  wheel->Size = size;
  wheel->Pixels.assign(size_t(size) * size_t(size), 0u);
  const double c = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x + 0.5 - c, dy = y + 0.5 - c;
      const double r = std::hypot(dx, dy);
      const double alpha = std::clamp(std::min(outer - r, r - inner) + 0.5, 0.0, 1.0);
      if (alpha <= 0.0) continue;
      const double theta = std::atan2(-dy, -dx);
      uint32_t p;
      if (colours.Kind == Colouring::Grid) {
        const uint32_t pure =
            WheelPixel(Colouring::Grid, theta < 0 ? theta / (2 * Pi) + 1 : theta / (2 * Pi));
        p = ((pure & 0xFEFEFE) >> 1) + 0x808080;  // the grid's pale hue
      } else {
        const double t = std::clamp((r - inner) / (outer - inner), 0.0, 0.999);
        const double rho = factor > 0.0 ? std::pow(factor, t) : 1.0;
        p = PixelInColouring(colours, {rho * std::cos(theta), rho * std::sin(theta)});
      }
      const auto ch = [&](int shift) {
        return uint32_t(std::lround(((p >> shift) & 0xFF) * alpha));
      };
      wheel->Pixels[size_t(y) * size + x] =
          uint32_t(std::lround(alpha * 255)) << 24 | ch(0) << 16 | ch(8) << 8 | ch(16);
    }
  }
  return wheel;
}

// The wheel depends on the colouring, its number of phase lines and the size only, and a
// session shows few of them: they are kept, as the labels are.
std::shared_ptr<const WheelImage> Wheel(const ColourOptions& colours, double factor, double outer,
                                        double inner) {
  static std::mutex mutex;
  static auto* wheels =  // left to the end of the process
      new std::map<std::tuple<int32_t, int32_t, double, double>, std::shared_ptr<const WheelImage>>;
  // Only the phase portrait's wheel depends on its number of lines.
  const int32_t lines = colours.Kind == Colouring::PhasePortrait ? colours.PhaseLines : 0;
  const auto key = std::make_tuple(static_cast<int32_t>(colours.Kind), lines, outer, inner);
  std::lock_guard<std::mutex> lock(mutex);
  auto found = wheels->find(key);
  if (found != wheels->end()) return found->second;
  if (wheels->size() >= 32) wheels->clear();
  std::shared_ptr<const WheelImage> wheel = MakeWheel(colours, factor, outer, inner);
  wheels->emplace(key, wheel);
  return wheel;
}

void DrawWheel(cairo_t* cr, Damage* damage, const ColourOptions& colours, double factor, double cx,
               double cy, double outer, double inner) {
  const std::shared_ptr<const WheelImage> wheel = Wheel(colours, factor, outer, inner);
  std::unique_ptr<cairo_surface_t, Unref> ring(cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(wheel->Pixels.data())),
      CAIRO_FORMAT_ARGB32, wheel->Size, wheel->Size, wheel->Size * 4));
  // At whole pixels, so that the ring is copied, not resampled.
  const double left = std::round(cx - wheel->Size / 2.0), top = std::round(cy - wheel->Size / 2.0);
  cairo_set_source_surface(cr, ring.get(), left, top);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  damage->push_back({left, top, left + wheel->Size, top + wheel->Size});
}

// The legend's place and size in a width × width picture.
struct LegendPlace {
  bool Shown = false;
  double Scale = 1;  // of the legend's lines and text, OverlayScale included
  Box Area{0, 0, 0, 0};
};

// Decided: the legend may take at most 2/5 of the picture's width and 1/3 of its height (so
// at most 2/15 of the picture), in the bottom-right corner with a margin. On the screen's 512
// pixels, and in larger saves, it fits at its full size. In a smaller picture it is scaled down
// to fit, but not below MinLegendShrink of its size (text of 6.6 pixels, about the smallest
// that stays readable); a picture too small for that (below about 260 pixels) gets no legend
// rather than an unreadable one.
constexpr double LegendWidthShare = 2.0 / 5.0;
constexpr double LegendHeightShare = 1.0 / 3.0;
constexpr double MinLegendShrink = 0.6;

// The legend's box at scale: its width and height.
void LegendSize(const ColourOptions& colours, double scale, double* boxW, double* boxH) {
  Damage none;
  Writer writer(nullptr, scale, &none);
  const double outer = 30 * scale, pad = 8 * scale, gap = 4 * scale;
  double w0, h0, wPi, hPi, wUp, hUp, wDown, hDown, wText, hText;
  writer.Measure("0", &w0, &h0);
  writer.Measure("\u03C0", &wPi, &hPi);
  writer.Measure("\u03C0/2", &wUp, &hUp);
  writer.Measure("\u2212\u03C0/2", &wDown, &hDown);
  writer.Measure(ModulusText(colours, ModulusFactor(colours)), &wText, &hText);
  const double wheelW = w0 + gap + 2 * outer + gap + wPi;
  *boxW = std::max(wheelW, wText) + 2 * pad;
  *boxH = pad + hUp + gap + 2 * outer + gap + hDown + gap + hText + pad;
}

LegendPlace PlaceLegend(const ColourOptions& colours, int32_t width) {
  LegendPlace place;
  const double full = OverlayScale(width);
  const double roomW = width * LegendWidthShare, roomH = width * LegendHeightShare;
  double shrink = 1.0, boxW = 0, boxH = 0;
  // Text does not shrink exactly in proportion (whole pixels, hinting): a few rounds settle it.
  for (int round = 0; round < 4; ++round) {
    LegendSize(colours, full * shrink, &boxW, &boxH);
    if (boxW <= roomW && boxH <= roomH) break;
    shrink *= std::min(roomW / boxW, roomH / boxH) * 0.99;
  }
  if (shrink < MinLegendShrink || boxW > roomW || boxH > roomH) return place;
  place.Shown = true;
  place.Scale = full * shrink;
  const double margin = 8 * place.Scale;
  place.Area = {width - margin - boxW, width - margin - boxH, width - margin, width - margin};
  return place;
}

void DrawLegend(cairo_t* cr, Damage* damage, const ColourOptions& colours,
                const LegendPlace& place) {
  const double scale = place.Scale;
  Writer writer(cr, scale, damage);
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
  const double x = place.Area.x0, y = place.Area.y0;
  const double boxW = place.Area.x1 - x, boxH = place.Area.y1 - y;

  cairo_new_path(cr);
  const double round = 6 * scale;
  cairo_arc(cr, x + boxW - round, y + round, round, -Pi / 2, 0);
  cairo_arc(cr, x + boxW - round, y + boxH - round, round, 0, Pi / 2);
  cairo_arc(cr, x + round, y + boxH - round, round, Pi / 2, Pi);
  cairo_arc(cr, x + round, y + round, round, Pi, 3 * Pi / 2);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_fill(cr);
  damage->push_back({x - 1, y - 1, x + boxW + 1, y + boxH + 1});

  const double cx = x + boxW / 2 - wheelW / 2 + w0 + gap + outer;
  const double cy = y + pad + hUp + gap + outer;
  DrawWheel(cr, damage, colours, factor, cx, cy, outer, inner);
  writer.Draw(zero, cx - outer - gap - w0, cy - h0 / 2);
  writer.Draw(pi, cx + outer + gap, cy - hPi / 2);
  writer.Draw(up, cx - wUp / 2, cy - outer - gap - hUp);
  writer.Draw(down, cx - wDown / 2, cy + outer + gap);
  writer.Draw(text, x + (boxW - wText) / 2, cy + outer + gap + hDown + gap);
}

// The colours that the legend describes: the grid's step is the region's.
ColourOptions LegendColours(const PlaneRegion& region, const PictureLook& look) {
  ColourOptions colours = look.Colours;
  colours.GridStep = GridStepFor(region);
  return colours;
}

// Draws the overlays of look onto cr's surface, in the coordinates of the width × width picture
// (a surface that holds a part of the picture has the device offset of that part); lists the
// boxes drawn on in damage and the parts' places in parts. False when cairo ran out of memory.
bool DrawLayer(cairo_t* cr, const PlaneRegion& region, int32_t width, const PictureLook& look,
               Damage* damage, OverlayParts* parts) {
  const ColourOptions colours = LegendColours(region, look);
  LegendPlace legend;
  if (look.Legend) legend = PlaceLegend(colours, width);
  if (look.Axes) {
    std::vector<Box> labels;
    Writer writer(cr, OverlayScale(width), damage, &labels);
    DrawAxes(cr, writer, damage, region, width, OverlayScale(width),
             legend.Shown ? &legend.Area : nullptr);
    for (const Box& b : labels) parts->TickLabels.push_back({b.x0, b.y0, b.x1, b.y1});
  }
  if (legend.Shown) {
    DrawLegend(cr, damage, colours, legend);
    parts->Legend = true;
    parts->LegendArea = {legend.Area.x0, legend.Area.y0, legend.Area.x1, legend.Area.y1};
  }
  cairo_surface_flush(cairo_get_target(cr));
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

// Draws the overlays onto the w × h pixels at layer (transparent, rows of w), which stand for
// the part of the picture whose top-left corner is (x, y). False when cairo ran out of memory.
bool DrawPart(uint32_t* layer, int32_t x, int32_t y, int32_t w, int32_t h,
              const PlaneRegion& region, int32_t width, const PictureLook& look, Damage* damage,
              OverlayParts* parts) {
  std::unique_ptr<cairo_surface_t, Unref> surface(cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(layer), CAIRO_FORMAT_ARGB32, w, h, w * 4));
  // Whole pixels: every path lands on the same pixels, with the same coverage, as on a
  // surface of the whole picture.
  cairo_surface_set_device_offset(surface.get(), -x, -y);
  std::unique_ptr<cairo_t, Unref> cr(cairo_create(surface.get()));
  return DrawLayer(cr.get(), region, width, look, damage, parts);
}

// Where the overlays go and which boxes they draw on, without the memory of a picture: they
// are drawn onto a single pixel outside it, which is thrown away.
bool LayOut(const PlaneRegion& region, int32_t width, const PictureLook& look, Damage* damage,
            OverlayParts* parts) {
  uint32_t pixel = 0;
  return DrawPart(&pixel, -1, -1, 1, 1, region, width, look, damage, parts);
}

// The composition's unit: a square of Tile pixels is composed when a drawn box touches it.
constexpr int32_t Tile = 32;
// The overlays are drawn a square of PartTiles × PartTiles tiles at a time, about 300 KiB with
// its margin, so that a picture with overlays needs no more memory than one without but this.
constexpr int32_t PartTiles = 8;
// Pixels drawn round each part and thrown away: cairo's scan converter covers the pixels next
// to the surface's edge a little differently where a curve leaves it (the legend's corners).
constexpr int32_t PartMargin = 16;
// The widest picture whose clipped axes are drawn on a layer of the whole picture (16 MiB).
constexpr int32_t WholeLayerWidth = 2048;

// Which tiles of the width × width picture the drawn boxes touch, row by row.
std::vector<char> TouchedTiles(const Damage& damage, int32_t width) {
  const int32_t tiles = (width + Tile - 1) / Tile;
  std::vector<char> touched(size_t(tiles) * size_t(tiles), 0);
  for (const Box& b : damage) {
    const auto tile = [&](double v) {
      return std::clamp(static_cast<int32_t>(std::floor(v)), 0, width - 1) / Tile;
    };
    for (int32_t ty = tile(b.y0); ty <= tile(b.y1); ++ty)
      for (int32_t tx = tile(b.x0); tx <= tile(b.x1); ++tx) touched[size_t(ty) * tiles + tx] = 1;
  }
  return touched;
}

// Composes the tile at (tx, ty) of layer, the w-wide part of the picture whose top-left corner
// is (x, y), over pixels.
void ComposeTile(const uint32_t* layer, int32_t x, int32_t y, int32_t w, int32_t tx, int32_t ty,
                 uint32_t* pixels, int32_t width) {
  const int32_t x1 = std::min(width, (tx + 1) * Tile), y1 = std::min(width, (ty + 1) * Tile);
  for (int32_t py = ty * Tile; py < y1; ++py) {
    for (int32_t px = tx * Tile; px < x1; ++px) {
      const uint32_t s = layer[size_t(py - y) * size_t(w) + size_t(px - x)];
      const uint32_t a = s >> 24;
      if (a == 0) continue;
      uint32_t& d = pixels[size_t(py) * size_t(width) + size_t(px)];
      // Premultiplied source over the opaque picture; the layer's red is in bits 16-23, the
      // picture's in bits 0-7.
      auto over = [&](uint32_t src, uint32_t dst) { return src + (dst * (255 - a) + 127) / 255; };
      const uint32_t r = over((s >> 16) & 0xFF, d & 0xFF);
      const uint32_t g = over((s >> 8) & 0xFF, (d >> 8) & 0xFF);
      const uint32_t b = over(s & 0xFF, (d >> 16) & 0xFF);
      d = 0xFF000000u | std::min(b, 255u) << 16 | std::min(g, 255u) << 8 | std::min(r, 255u);
    }
  }
}

// DrawOverlay's work; throws std::bad_alloc when memory runs out.
bool ComposeOverlay(uint32_t* pixels, int32_t width, const PlaneRegion& region,
                    const PictureLook& look) {
  Damage damage;
  OverlayParts parts;
  if (!LayOut(region, width, look, &damage, &parts)) return false;
  const std::vector<char> touched = TouchedTiles(damage, width);
  const int32_t tiles = (width + Tile - 1) / Tile;
  // Axes beside a legend are clipped around it, and cairo composes a stroke that its clip's
  // boxes do not each hold whole with a mask (a level apart from the stroke drawn bare), a
  // choice that depends on how much of the stroke the surface holds. Up to WholeLayerWidth
  // they are drawn on one layer of the whole picture, so the screen and ordinary saves stay as
  // they always were; beyond it, where that layer would cost as much as the picture, they are
  // drawn in parts like the rest, and an axis may differ by that one level along its length.
  const bool clipped = look.Axes && parts.Legend;
  const int32_t partTiles = clipped && width <= WholeLayerWidth ? tiles : PartTiles;
  std::vector<uint32_t> layer;
  for (int32_t py = 0; py < tiles; py += partTiles) {
    for (int32_t px = 0; px < tiles; px += partTiles) {
      const int32_t pyEnd = std::min(tiles, py + partTiles),
                    pxEnd = std::min(tiles, px + partTiles);
      bool any = false;
      for (int32_t ty = py; ty < pyEnd && !any; ++ty)
        for (int32_t tx = px; tx < pxEnd && !any; ++tx) any = touched[size_t(ty) * tiles + tx];
      if (!any) continue;
      // The part with a margin round it, where cairo's edge of the surface may change what a
      // curve covers: only the part itself is composed.
      const int32_t x = std::max(0, px * Tile - PartMargin),
                    y = std::max(0, py * Tile - PartMargin);
      const int32_t w = std::min(width, pxEnd * Tile + PartMargin) - x;
      const int32_t h = std::min(width, pyEnd * Tile + PartMargin) - y;
      layer.assign(size_t(w) * size_t(h), 0u);
      Damage partDamage;
      OverlayParts partParts;
      if (!DrawPart(layer.data(), x, y, w, h, region, width, look, &partDamage, &partParts))
        return false;
      for (int32_t ty = py; ty < pyEnd; ++ty)
        for (int32_t tx = px; tx < pxEnd; ++tx)
          if (touched[size_t(ty) * tiles + tx])
            ComposeTile(layer.data(), x, y, w, tx, ty, pixels, width);
    }
  }
  return true;
}

}  // namespace

double OverlayScale(int32_t width) {
  // Decided: the overlay keeps its size on the screen's 512 pixels and grows with larger
  // saves, so a saved picture looks as the screen did; smaller pictures keep the screen size.
  return std::max(1.0, width / 512.0);
}

double TickStep(double pixelsPerUnit, double minPixels) {
  const double unit = minPixels / pixelsPerUnit;
  // An axis of no length (its ends one double) or of none but infinite length has no step.
  if (!(unit > 0.0) || !std::isfinite(unit)) return 0.0;
  double step = std::pow(10.0, std::floor(std::log10(unit)));
  for (;;) {
    for (double m : {1.0, 2.0, 5.0})
      if (step * m * pixelsPerUnit >= minPixels * (1 - 1e-12)) return step * m;
    step *= 10.0;
  }
}

namespace {

// text (a real number's digits) without the zeros that end its fraction, nor a bare point.
std::string WithoutTrailingZeros(std::string text) {
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

// A real axis label as it reads on the imaginary axis.
std::string OnAxis(const std::string& text, bool imaginary) {
  if (!imaginary) return text;
  if (text == "0") return text;
  if (text == "1") return "i";
  if (text == "-1") return "-i";
  return text + "i";
}

}  // namespace

std::string TickLabel(double value, double step, bool imaginary) {
  std::string text;
  if (std::fabs(value) < step * 1e-6) {
    text = "0";
  } else {
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    text = WithoutTrailingZeros(buffer);
  }
  return OnAxis(text, imaginary);
}

namespace {

using doubledouble::Dd;

// The integer nearest above (up) or below a double-double.
Dd Rounded(Dd q, bool up) {
  const double hi = up ? std::ceil(q.hi) : std::floor(q.hi);
  if (hi != q.hi) return {hi, 0.0};
  return doubledouble::QuickTwoSum(hi, up ? std::ceil(q.lo) : std::floor(q.lo));
}

// The ticks of a deep picture, whose ends are too close for doubles to tell its pixels apart:
// the values K·step for whole K, formed and placed in double-double about the region's centre,
// labelled from the exact integer K·m (step = m·10^e) with -e decimals.
std::vector<Tick> DeepAxisTicks(const PlaneRegion& region, int32_t width, bool imaginary,
                                double minPixels) {
  std::vector<Tick> ticks;
  const double half = region.HalfWidth;
  const double step = TickStep((width - 1) / (2.0 * half), minPixels);
  if (!(step > 0.0) || !std::isfinite(step)) return ticks;
  const int exponent = static_cast<int>(std::floor(std::log10(step) + 1e-9));
  const int m = static_cast<int>(std::lround(step / std::pow(10.0, exponent)));
  Dd exactStep;
  if (!ReadDoubleDouble(std::to_string(m) + "e" + std::to_string(exponent), &exactStep))
    return ticks;
  const Dd centre = imaginary ? region.CenterIm() : region.CenterRe();
  const Dd first = doubledouble::Add(centre, half);  // at pixel 0: the right edge, or the top
  const Dd lowest = Rounded(doubledouble::Div(doubledouble::Add(centre, -half), exactStep), true);
  const Dd highest = Rounded(doubledouble::Div(first, exactStep), false);
  // K·m must be an exact integer of 128 bits; the zoom limit keeps K far below that.
  constexpr double LargestMultiple = 1e35;
  if (!(std::fabs(lowest.hi) < LargestMultiple && std::fabs(highest.hi) < LargestMultiple))
    return ticks;
  for (Dd k = lowest;
       (k.hi < highest.hi || (k.hi == highest.hi && k.lo <= highest.lo)) && ticks.size() < 1000;
       k = doubledouble::Add(k, 1.0)) {
    const Dd value = doubledouble::Mul(k, exactStep);
    const double pixel = doubledouble::Sub(first, value).hi * (width - 1) / (2.0 * half);
    __int128 digits = (static_cast<__int128>(k.hi) + static_cast<__int128>(k.lo)) * m;
    std::string text;
    if (digits == 0) {
      text = "0";
    } else {
      const bool negative = digits < 0;
      if (negative) digits = -digits;
      while (digits > 0) {
        text.insert(text.begin(), char('0' + int(digits % 10)));
        digits /= 10;
      }
      if (exponent >= 0) {
        text.append(size_t(exponent), '0');
      } else {
        const size_t decimals = size_t(-exponent);
        if (text.size() <= decimals) text.insert(0, decimals - text.size() + 1, '0');
        text.insert(text.size() - decimals, ".");
      }
      text = WithoutTrailingZeros(text);
      if (negative) text.insert(0, "-");
    }
    ticks.push_back({value.hi + value.lo, pixel, OnAxis(text, imaginary)});
  }
  return ticks;
}

}  // namespace

std::vector<Tick> AxisTicks(const PlaneRegion& region, int32_t width, bool imaginary,
                            double minPixels) {
  std::vector<Tick> ticks;
  if (width < 2) return ticks;
  // A picture drawn in double-double has its ticks placed so too; the others keep theirs.
  if (DrawnInDoubleDouble(region, width, Precision::Auto))
    return DeepAxisTicks(region, width, imaginary, minPixels);
  const double first = imaginary ? region.Top() : region.Right();
  const double last = imaginary ? region.Bottom() : region.Left();
  const double step = TickStep((width - 1) / (first - last), minPixels);
  if (step == 0.0) return ticks;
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
  Damage damage;
  OverlayParts parts;
  if (!DrawPart(layer.data(), 0, 0, width, width, region, width, look, &damage, &parts))
    throw std::bad_alloc();
  return layer;
}

OverlayParts LayOutOverlay(const PlaneRegion& region, int32_t width, const PictureLook& look) {
  OverlayParts parts;
  if (!HasOverlay(look) || width < 2) return parts;
  Damage damage;
  if (!LayOut(region, width, look, &damage, &parts)) throw std::bad_alloc();
  return parts;
}

bool LegendFits(const PlaneRegion& region, int32_t width, const PictureLook& look) {
  return width >= 2 && PlaceLegend(LegendColours(region, look), width).Shown;
}

int32_t SmallestLegendWidth(const PlaneRegion& region, const PictureLook& look) {
  // The room grows in proportion to the width and the legend no faster (its scale follows
  // the width's only from 512 pixels on): the widths that fit are all those from one on.
  const ColourOptions colours = LegendColours(region, look);
  int32_t tooSmall = 1, fits = 4096;
  while (fits - tooSmall > 1) {
    const int32_t mid = tooSmall + (fits - tooSmall) / 2;
    (PlaceLegend(colours, mid).Shown ? fits : tooSmall) = mid;
  }
  return fits;
}

bool DrawOverlay(uint32_t* pixels, int32_t width, const PlaneRegion& region,
                 const PictureLook& look) {
  if (!HasOverlay(look) || width < 2) return true;
  try {
    return ComposeOverlay(pixels, width, region, look);
  } catch (const std::bad_alloc&) {
    return false;
  }
}
