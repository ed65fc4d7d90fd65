#ifndef CHROMAPLANE_MODEL_COLOURFORMS_H
#define CHROMAPLANE_MODEL_COLOURFORMS_H

// The colourings other than the classic one, written once for any lane type, so that the
// scalar path and every vector kernel compute each channel with the same operations in the
// same order and so give the same pixels. Only exact IEEE arithmetic is used for ordinary
// values (the phase and the logarithm are polynomials here, not library calls), so no
// library difference can show. A lane class C provides:
//   C::Real, C::Mask          a double or a vector of them; the result of comparing Reals
//   Splat(double), Abs, Floor
//   Turns(re, im)             the phase as a fraction of a turn, in [0, 1)
//   LnModulus(re, im)         ln |re + i im|; finite
//   ExponentOf(x), MantissaOf(x)
//                             for a positive normal x: its binary exponent as a Real, and
//                             its significand in [1, 2)
//   C::Bits                   a 64-bit unsigned integer or a vector of them
//   LookupBits(table, i)      table[i] (64-bit entries) for whole-number Reals i in range
//   Field16(bits, shift)      (bits >> shift) & 0xFFFF as a Real
// and `mask ? a : b` selects between Reals. The kernels' classes give the polynomial Turns
// and LnModulus below; the scalar rule for unusual values (zero, tiny and huge moduli) gives
// the C library's.
// The classic colouring (PixelColor's) is here too; it takes the phase and modulus from the
// lane type of complexforms.h instead (Atan2, Hypot, Fma: SLEEF's deterministic atan2 and the
// exact-square modulus, or the C library's for unusual values), and
//   Band(m, &lo, &hi)         the band of the modulus m: lo = 0, hi = 1 for m <= 1, else the
//                             powers of e formed by repeated multiplication with
//                             lo < m <= hi, as PixelColor's search forms them
//
// Templates and constants only: see complexforms.h for why.

#include <cstdint>

#include "formula/complex.h"
#include "model/colouring.h"
#include "model/colourtables.h"
#include "model/pixelcolor.h"

namespace colourforms {

inline constexpr double Pi = ::Pi.re;
inline constexpr double TwoPi = ColorMapping::TwoPi;
inline constexpr double Ln2 = 0.6931471805599453;
inline constexpr double Sqrt2 = 1.4142135623730951;

template <class C>
struct Rgb {
  typename C::Real r, g, b;
};

template <class C>
typename C::Real Larger(typename C::Real a, typename C::Real b) {
  return a > b ? a : b;
}
template <class C>
typename C::Real Smaller(typename C::Real a, typename C::Real b) {
  return a < b ? a : b;
}
template <class C>
typename C::Real Clamp01(typename C::Real x) {
  return Smaller<C>(Larger<C>(x, C::Splat(0.0)), C::Splat(1.0));
}
template <class C>
typename C::Real Frac(typename C::Real x) {
  return x - C::Floor(x);
}

// The phase of (re, im) in turns, for parts that are finite, not both tiny: atan on [0, 1]
// with the rational approximation of Cephes' atan (S. L. Moshier), then the octant.
template <class C>
typename C::Real PolyTurns(typename C::Real re, typename C::Real im) {
  using Real = typename C::Real;
  const Real ax = C::Abs(re), ay = C::Abs(im);
  const Real a = Smaller<C>(ax, ay) / Larger<C>(ax, ay);
  const auto big = a > 0.66;
  const Real t = big ? (a - 1.0) / (a + 1.0) : a;
  const Real z = t * t;
  const Real p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z -
                   7.500855792314704667340e1) *
                      z -
                  1.228866684490136173410e2) *
                     z -
                 6.485021904942025371773e1;
  const Real q = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z +
                   4.328810604912902668951e2) *
                      z +
                  4.853903996359136964868e2) *
                     z +
                 1.945506571482613964425e2;
  Real r = t + t * (z * p / q);
  r = big ? r + Pi / 4.0 : r;
  r = ay > ax ? Pi / 2.0 - r : r;
  r = re < 0.0 ? Pi - r : r;
  const Real angle = im < 0.0 ? TwoPi - r : r;
  const Real turns = angle / TwoPi;
  return turns >= 1.0 ? C::Splat(0.0) : turns;
}

// ln √(re² + im²) for parts whose squares neither overflow nor underflow: the exponent of the
// sum of squares and the series of atanh for its significand.
template <class C>
typename C::Real PolyLnModulus(typename C::Real re, typename C::Real im) {
  using Real = typename C::Real;
  const Real s = re * re + im * im;
  Real e = C::ExponentOf(s);
  Real m = C::MantissaOf(s);
  const auto high = m > Sqrt2;
  m = high ? m * 0.5 : m;
  e = high ? e + 1.0 : e;
  const Real f = m - 1.0;
  const Real u = f / (2.0 + f);
  const Real u2 = u * u;
  const Real series =
      ((((((((u2 / 17.0 + 1.0 / 15.0) * u2 + 1.0 / 13.0) * u2 + 1.0 / 11.0) * u2 + 1.0 / 9.0) * u2 +
          1.0 / 7.0) *
             u2 +
         1.0 / 5.0) *
            u2 +
        1.0 / 3.0) *
           u2 +
       1.0);
  return (e * Ln2 + 2.0 * u * series) * 0.5;
}

// A sawtooth over a cell position t in [0, 1): dark (0) at the cell's start, rising evenly to
// bright (1), then falling back smoothly over the last Fall of the cell. The contour is the
// dark edge at t = 0; the smooth fall keeps it from stair-stepping at any scale.
inline constexpr double Fall = 0.08;
template <class C>
typename C::Real Saw(typename C::Real t) {
  using Real = typename C::Real;
  const Real rise = t / (1.0 - Fall);
  const Real u = Clamp01<C>((t - (1.0 - Fall)) / Fall);
  const Real fall = 1.0 - u * u * (3.0 - 2.0 * u);
  return t < 1.0 - Fall ? rise : fall;
}

// The fully saturated hue of the hexcone at turns h (red 0, yellow 1/6, green 1/3, ...).
template <class C>
Rgb<C> Hue(typename C::Real h) {
  const typename C::Real h6 = h * 6.0;
  return {Clamp01<C>(C::Abs(h6 - 3.0) - 1.0), Clamp01<C>(2.0 - C::Abs(h6 - 2.0)),
          Clamp01<C>(2.0 - C::Abs(h6 - 4.0))};
}

template <class C>
Rgb<C> Scale(Rgb<C> c, typename C::Real k) {
  return {c.r * k, c.g * k, c.b * k};
}

// A table wheel resampled finely and packed for one lookup per pixel: a gather of each
// channel and of both neighbours (six in all) cost more than the rest of the colouring. Entry
// i holds the coarse table's linear interpolation at the centre of the i-th of
// FineWheelSize equal arcs, each channel rounded to 16 bits (red in bits 0-15, green 16-31,
// blue 32-47), and a copy of entry 0 at the end for a turn of exactly 1 (which the wheel's
// callers may pass). Nearest-entry lookup then misses the interpolated wheel by at most 1/32 of a
// coarse step, under 0.13 of an 8-bit level for both tables: below what a pixel can show.
inline constexpr int32_t FineWheelSize = 16 * WheelSize;
inline constexpr double FieldUnit = 1.0 / 65535.0;
struct PackedWheel {
  uint64_t Entry[FineWheelSize + 1];
  constexpr explicit PackedWheel(const WheelTable& wheel) : Entry{} {
    for (int32_t i = 0; i < FineWheelSize; ++i) {
      const double x = (i + 0.5) * WheelSize / FineWheelSize;
      const int32_t j = static_cast<int32_t>(x);
      const double f = x - j;
      uint64_t packed = 0;
      for (int k = 0; k < 3; ++k) {
        const double a = wheel.Channel[k][j], b = wheel.Channel[k][j + 1];
        const double scaled = (a + (b - a) * f) * 65535.0 + 0.5;
        const uint64_t field =
            scaled <= 0.0 ? 0 : (scaled >= 65535.0 ? 65535 : static_cast<uint64_t>(scaled));
        packed |= field << (16 * k);
      }
      Entry[i] = packed;
    }
    Entry[FineWheelSize] = Entry[0];
  }
};
// Built by the compiler: no code runs at start-up, in any instruction set.
inline constexpr PackedWheel PerceptualPacked{PerceptualWheel};
inline constexpr PackedWheel ColourBlindPacked{ColourBlindWheel};

// The entry of wheel at turns h in [0, 1]: h times a power of two is exact, so the index is at
// most FineWheelSize.
template <class C>
Rgb<C> Wheel(const PackedWheel& wheel, typename C::Real h) {
  const typename C::Bits e = C::LookupBits(wheel.Entry, C::Floor(h * double(FineWheelSize)));
  return {C::Field16(e, 0) * FieldUnit, C::Field16(e, 16) * FieldUnit,
          C::Field16(e, 32) * FieldUnit};
}

// Phase portrait: the hue of the phase, softened, shaded by the sawtooth of the phase in
// steps of 1/n turn and of ln |w| in steps of 2π/n, so the contours make square cells.
template <class C>
Rgb<C> PhasePortrait(const ColourOptions& o, typename C::Real re, typename C::Real im) {
  using Real = typename C::Real;
  const Real h = C::Turns(re, im);
  const Rgb<C> hue = Hue<C>(h);
  Rgb<C> c = {hue.r * 0.85 + 0.15, hue.g * 0.85 + 0.15, hue.b * 0.85 + 0.15};
  if (o.PhaseLines <= 0) return c;
  const double n = o.PhaseLines;
  const Real phase = Saw<C>(Frac<C>(h * n));
  const Real modulus = Saw<C>(Frac<C>(C::LnModulus(re, im) * (n / TwoPi)));
  return Scale<C>(c, (phase * 0.4 + 0.6) * (modulus * 0.4 + 0.6));
}

// A table wheel, shaded by the sawtooth of ln |w|: one step per factor e, as the classic bands.
template <class C>
Rgb<C> ShadedWheel(const PackedWheel& wheel, typename C::Real re, typename C::Real im) {
  const Rgb<C> c = Wheel<C>(wheel, C::Turns(re, im));
  const typename C::Real shade = Saw<C>(Frac<C>(C::LnModulus(re, im)));
  return Scale<C>(c, shade * 0.3 + 0.7);
}

// How much a grid line darkens at distance d (in cells, 0 to 1/2) from a multiple of the
// step: smoothly from 0.25 on the line to 1 at LineHalfWidth. That is where the lines are
// sparse. A line 0.1 of a cell wide is narrower than a pixel once cells are under about ten
// pixels, and pixel centres then fall on it or beside it by chance: the lines would break into
// dots and dashes. So a line is drawn at least MinLineHalfPixels either side, its darkening cut
// in the same ratio, which keeps the ink that a patch of lines holds (the average a thinner
// line would leave); and as cells shrink from FadeStartCells to FadeEndCells per pixel (cells
// of 4, then 2 pixels: the finest a row of pixels can show) the lines fade out altogether.
inline constexpr double LineHalfWidth = 0.05;
inline constexpr double MinLineHalfPixels = 0.75;
inline constexpr double FadeStartCells = 0.25, FadeEndCells = 0.5;

// The drawn half-width of a line, in cells, and how much of its darkening shows (1 for lines
// as they are where they are sparse, 0 for none), at density cells per pixel.
template <class C>
struct LineShape {
  typename C::Real HalfWidth, Depth;
};
template <class C>
LineShape<C> LineShapeAt(typename C::Real density) {
  using Real = typename C::Real;
  const Real halfWidth = Larger<C>(density * MinLineHalfPixels, C::Splat(LineHalfWidth));
  const Real f = Clamp01<C>((density - FadeStartCells) / (FadeEndCells - FadeStartCells));
  const Real fade = 1.0 - f * f * (3.0 - 2.0 * f);
  return {halfWidth, LineHalfWidth / halfWidth * fade};
}

template <class C>
typename C::Real GridLine(typename C::Real x, double step, const LineShape<C>& shape) {
  using Real = typename C::Real;
  Real u = x / step;
  // Beyond 2^52 every double is a whole number of steps, and beyond that a line.
  u = C::Abs(u) <= 0x1p52 ? u : C::Splat(0.0);
  const Real d = C::Abs(u - C::Floor(u + 0.5));
  const Real v = Clamp01<C>(d / shape.HalfWidth);
  const Real full = 0.25 + 0.75 * (v * v * (3.0 - 2.0 * v));
  return shape.Depth >= 1.0 ? full : 1.0 - shape.Depth * (1.0 - full);
}

// spread: how far the value moves from this pixel to its neighbour (RowSpreads); 0 draws the
// lines as where they are sparse.
template <class C>
Rgb<C> Grid(const ColourOptions& o, typename C::Real re, typename C::Real im,
            typename C::Real spread) {
  using Real = typename C::Real;
  const Rgb<C> hue = Hue<C>(C::Turns(re, im));
  const Rgb<C> pale = {hue.r * 0.5 + 0.5, hue.g * 0.5 + 0.5, hue.b * 0.5 + 0.5};
  // A spread that is not a number draws as 0.
  const Real cells = spread / o.GridStep;
  const LineShape<C> shape = LineShapeAt<C>(cells >= 0.0 ? cells : C::Splat(0.0));
  return Scale<C>(
      pale, Smaller<C>(GridLine<C>(re, o.GridStep, shape), GridLine<C>(im, o.GridStep, shape)));
}

// x³ rounded about once: the two products are split exactly with fused multiply-adds and
// their low parts summed before the last rounding. Over [0, 1] this agrees with glibc's
// pow(x, 3) on all but about one value in a thousand, where x·x·x misses one in four; no
// pixel of the classic colouring changed when it replaced pow, which differs between
// libraries.
template <class C>
typename C::Real Cube(typename C::Real x) {
  using Real = typename C::Real;
  const Real h = x * x;
  const Real l = C::Fma(x, x, -h);
  const Real p = h * x;
  const Real e = C::Fma(h, x, -p);
  return p + (e + l * x);
}

// Hexcone HSV to channels in [0, 1]; h in [0, 1] (1 counts as 0), s and v in [0, 1]. A hue
// outside [0, 1) cannot come from the colouring; it takes the first sector anyway.
template <class C>
Rgb<C> HsvChannels(typename C::Real h, typename C::Real s, typename C::Real v) {
  using Real = typename C::Real;
  h = h == 1.0 ? C::Splat(0.0) : h;
  const Real h6 = 6.0 * h;
  Real sector = C::Floor(h6);
  const Real f = h6 - sector;
  sector = (sector >= 0.0) & (sector <= 5.0) ? sector : C::Splat(0.0);
  const Real p = (1.0 - s) * v;
  const Real q = (1.0 - s * f) * v;
  const Real r = (1.0 - (1.0 - f) * s) * v;
  const auto s0 = sector == 0.0, s1 = sector == 1.0, s2 = sector == 2.0, s3 = sector == 3.0,
             s4 = sector == 4.0, s5 = sector == 5.0;
  return {s0 | s5 ? v : (s1 ? q : (s4 ? r : p)), s1 | s2 ? v : (s0 ? r : (s3 ? q : p)),
          s3 | s4 ? v : (s2 ? r : (s5 ? q : p))};
}

// The byte of a classic channel c in [0, 1]: floor(256c), limited to 255; NaN (only in lanes
// that another rule colours) gives 0.
template <class C>
typename C::Real ChannelLevel(typename C::Real c) {
  const typename C::Real scaled = C::Floor(256.0 * c);
  return scaled >= 255.0 ? C::Splat(255.0) : (scaled >= 0.0 ? scaled : C::Splat(0.0));
}

// The byte of a channel c in [0, 1] of the other colourings, rounded to the nearest; NaN gives
// 0.
template <class C>
typename C::Real RoundedLevel(typename C::Real c) {
  const typename C::Real scaled = C::Floor(c * 255.0 + 0.5);
  return scaled >= 255.0 ? C::Splat(255.0) : (scaled >= 0.0 ? scaled : C::Splat(0.0));
}

// The classic colouring of a value with a finite modulus: the phase picks the hue, the
// position of the modulus in its band between powers of e the saturation and value.
template <class C>
Rgb<C> Classic(typename C::Real re, typename C::Real im) {
  using Real = typename C::Real;
  Real angle = C::Atan2(im, re);
  angle = angle < 0.0 ? angle + TwoPi : angle;
  const Real h = angle / TwoPi;
  const Real m = C::Hypot(re, im);
  Real lo, hi;
  C::Band(m, &lo, &hi);
  const Real t = (m - lo) / (hi - lo);
  const Real g = t < 0.5 ? 2.0 * t : 1.0 - (t - 0.5) * 2.0;
  const Real s =
      (1.0 - Cube<C>(1.0 - g)) * ColorMapping::SaturationSpan + ColorMapping::SaturationFloor;
  const Real v = (1.0 - Cube<C>(g)) * ColorMapping::ValueSpan + ColorMapping::ValueFloor;
  return HsvChannels<C>(h, s, v);
}

// The colour of every colouring but the classic one (Classic above). spread is the grid's
// (see Grid); the others do not read it.
template <class C>
Rgb<C> Colour(const ColourOptions& o, typename C::Real re, typename C::Real im,
              typename C::Real spread) {
  switch (o.Kind) {
    case Colouring::PhasePortrait: return PhasePortrait<C>(o, re, im);
    case Colouring::Perceptual: return ShadedWheel<C>(PerceptualPacked, re, im);
    case Colouring::ColourBlind: return ShadedWheel<C>(ColourBlindPacked, re, im);
    case Colouring::Grid:
    case Colouring::Classic: break;
  }
  return Grid<C>(o, re, im, spread);
}

}  // namespace colourforms

#endif
