#ifndef CHROMAPLANE_MODEL_PIXELCOLOR_H
#define CHROMAPLANE_MODEL_PIXELCOLOR_H

#include <cstdint>

#include "formula/complex.h"
#include "model/colouring.h"

// Packed pixel: red in bits 0-7, green 8-15, blue 16-23, 255 in bits 24-31.
constexpr uint32_t BlackPixel = 0xFF000000u;

// The colour mapping's constants, shared by PixelColor and the vector kernels.
namespace ColorMapping {
constexpr double TwoPi = Pi.re * 2.0;             // 6.283185307179586
constexpr double BandFactor = 2.718281828459045;  // e: band boundaries are its powers
constexpr double SaturationFloor = 0.4, SaturationSpan = 0.6;
constexpr double ValueFloor = 0.6, ValueSpan = 0.4;
}  // namespace ColorMapping

// Colour of one value: the phase picks the hue (counter-clockwise, 0 red), the modulus the
// band between consecutive powers of e (pale at the band edges, deep in the middle). A value
// with an infinite or NaN part, or whose modulus overflows, is BlackPixel. Pure.
uint32_t PixelColor(Complex w);

// Colour of one value in the colouring of options: PixelColor for the classic one. For the
// others a value with an infinite or NaN part, or whose modulus overflows, is BlackPixel too,
// and zero has the phase of 1 radian, as in PixelColor. spread is how far the value moves to
// the picture's next pixel (RowSpreads): only the grid reads it, fading its lines where they
// crowd; 0 draws them as where they are sparse. Pure.
uint32_t PixelInColouring(const ColourOptions& options, Complex w, double spread = 0.0);

// The pure wheel of a colouring at turns (the phase as a fraction of a turn, in [0, 1)):
// its colour with no shading of the modulus and no contour, as the legend shows it. Classic
// gives the hue at full saturation and value. Pure.
uint32_t WheelPixel(Colouring kind, double turns);

// Hexcone HSV to packed RGB; h in [0, 1] (1 counts as 0), s and v in [0, 1]. Pure.
uint32_t HsvToRgb(double h, double s, double v);

#endif
