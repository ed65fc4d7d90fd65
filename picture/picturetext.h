#ifndef CHROMAPLANE_PICTURE_PICTURETEXT_H
#define CHROMAPLANE_PICTURE_PICTURETEXT_H

// What a saved picture says about itself: the formula and the region it shows, as PNG text
// chunks (keyword, UTF-8 value), and the way back from such chunks to a formula and a region.
// The check that a file is a whole PNG before anything is taken from it is CheckPngStructure
// (picture/pngcheck.h).

#include <string>

#include "model/colouring.h"
#include "model/planeregion.h"
#include "picture/pngwriter.h"

// The keywords, in the order DescribePicture writes them. One word each: Qt's reader files a
// keyword with a space under "Description". The centre is written "RE,IM" and
// the half-width as one number, as chromaplane-cli's --center and --extent read them.
constexpr const char* FormulaKeyword = "ChromaplaneFormula";
constexpr const char* CenterKeyword = "ChromaplaneCenter";
constexpr const char* ExtentKeyword = "ChromaplaneExtent";

// How the picture is coloured and what is drawn over it, after the chunks above. Each is
// written only when it differs from the classic picture without overlays, so such a picture
// is saved exactly as before; a picture without them opens as classic. Values: a colouring's
// name, a whole number of phase lines (with the phase portrait only), "1" for an overlay.
constexpr const char* ColouringKeyword = "ChromaplaneColouring";
constexpr const char* PhaseLinesKeyword = "ChromaplanePhaseLines";
constexpr const char* AxesKeyword = "ChromaplaneAxes";
constexpr const char* LegendKeyword = "ChromaplaneLegend";

// Appends the chunks of look to chunks.
void DescribeLook(const PictureLook& look, PngTextChunks* chunks);
// The look that chunks describe. What it cannot read (a colouring of a later version, a
// number of lines out of range) falls back to the default, so that such a picture still opens.
PictureLook ReadLook(const PngTextChunks& chunks);

// The chunks of a picture of formula (UTF-8) over region; numbers are written exactly, so
// ReadDescription gives back the same doubles.
PngTextChunks DescribePicture(const std::string& formula, const PlaneRegion& region);

// Takes the formula and the region from chunks (other keywords are ignored; the first of a
// repeated keyword counts). Returns true with both set, or false with *error saying what is
// missing or wrong (a sentence without the file name), *formula and *region untouched. A region
// that CheckRegion refuses at width is wrong.
bool ReadDescription(const PngTextChunks& chunks, int width, std::string* formula,
                     PlaneRegion* region, std::string* error);

#endif
