#ifndef CHROMAPLANE_APP_READOUT_H
#define CHROMAPLANE_APP_READOUT_H

// The status bar's texts about the plane, written the same under every locale.

#include <cstdint>
#include <string>
#include <vector>

#include "formula/complex.h"
#include "formula/ddcomplex.h"
#include "model/planeregion.h"

// Significant digits that tell neighbouring pixels of a width × width picture of region
// apart, and no more: 4 for the square -3..3 at 512, up to 17 where double ends and up to 34
// in double-double.
int CoordinateDigits(const PlaneRegion& region, int32_t width);

// z as "RE+IMi" or "RE-IMi", each part with at most digits significant digits
// ("0.25-1.5i", "-3+0i", "nan+nani").
std::string ComplexText(Complex z, int digits);
// The same for z in double-double: up to 34 digits where its low parts say more than the
// doubles; with zero low parts exactly ComplexText.
std::string ComplexText(DdComplex z, int digits);

// " (double-double)" when a width × width picture of region is drawn in double-double with
// precision, else nothing: what the status bar adds to the render time.
std::string PrecisionMarker(const PlaneRegion& region, int32_t width, Precision precision);

// "centre RE+IMi, half-width H": the centre as precise as the pixels of a width × width
// picture are, the half-width to 4 digits.
std::string RegionText(const PlaneRegion& region, int32_t width);

// Stands for f where it has no value (a part of it is NaN), in place of "f = …   |f| = …".
constexpr const char* UndefinedValue = "f undefined";

// "z = …   f = …   |f| = …   arg = …°": z with zDigits, f and |f| to 4 digits, the phase of f
// in whole degrees from -180 to 180; "z = …   f undefined" where f is NaN.
std::string ReadoutText(Complex z, Complex f, int zDigits);

// The texts a status field may show for the region and for the value under the mouse, most
// detailed first (RegionText, ReadoutText), then ever shorter, for a bar that has no room for
// the whole text. The region: "RE+IMi ± H", then with fewer digits of the centre. The value:
// z keeps all its zDigits in every text, while f gets fewer digits (down to 2), then goes
// without its modulus, then without its phase, and last z stands alone.
std::vector<std::string> RegionVariants(const PlaneRegion& region, int32_t width);
std::vector<std::string> ReadoutVariants(Complex z, Complex f, int zDigits);
std::vector<std::string> ReadoutVariants(DdComplex z, Complex f, int zDigits);

// "RE+IMi, RE+IMi": z and f(z) to 17 significant digits, enough to read back each double
// exactly; "RE+IMi, undefined" where f is NaN. For the clipboard.
std::string ReadoutCopyText(Complex z, Complex f);
// The same with z in double-double: its parts to 34 digits where their low parts are not 0.
std::string ReadoutCopyText(DdComplex z, Complex f);

// Significant digits that tell z from a neighbouring point step away, and no more (4 to 17):
// for the sphere, where a pixel spans a different piece of the plane at every point.
int PointDigits(Complex z, double step);

// The texts for ∞ on the sphere, most detailed first: "z = ∞   f = …   |f| = …   arg = …°",
// then shorter as ReadoutVariants.
std::vector<std::string> InfinityReadoutVariants(Complex f);

#endif
