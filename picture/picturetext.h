#ifndef CHROMAPLANE_PICTURE_PICTURETEXT_H
#define CHROMAPLANE_PICTURE_PICTURETEXT_H

// What a saved picture says about itself: the formula and the region it shows, as PNG text
// chunks (keyword, UTF-8 value), and the way back from such chunks, or from a file, to a
// formula and a region. The chunks are walked by the PNG structure check (picture/pngcheck.h).

#include <cstdint>
#include <optional>
#include <string>

#include "formula/parameters.h"
#include "model/colouring.h"
#include "model/landscape.h"
#include "model/planeregion.h"
#include "picture/pngcheck.h"
#include "picture/pngwriter.h"

// The keywords, in the order DescribePicture writes them. One word each: Qt's reader files a
// keyword with a space under "Description". The centre is written "RE,IM" and
// the half-width as one number, as chromaplane-cli's --center and --extent read them.
constexpr const char* FormulaKeyword = "ChromaplaneFormula";
constexpr const char* CenterKeyword = "ChromaplaneCenter";
constexpr const char* ExtentKeyword = "ChromaplaneExtent";

// The longest formula that is read, in UTF-16 code units: what the window's formula box
// holds, so that the formula the window compiles is always the text it shows.
constexpr int32_t MaxFormulaLength = 32767;

// The most bytes of one text chunk that are read, as stored and once inflated: three bytes
// for each of MaxFormulaLength characters fit with room to spare, and no chunk, however large
// or however well it compresses, costs more memory than this.
constexpr uint32_t MaxTextChunkBytes = uint32_t(256) << 10;

// How the picture is coloured and what is drawn over it, after the chunks above. Each is
// written only when it differs from the classic picture without overlays, so such a picture
// is saved exactly as before; a picture without them opens as classic. Values: a colouring's
// name, a whole number of phase lines (with the phase portrait only), "1" for an overlay.
constexpr const char* ColouringKeyword = "ChromaplaneColouring";
constexpr const char* PhaseLinesKeyword = "ChromaplanePhaseLines";
constexpr const char* AxesKeyword = "ChromaplaneAxes";
constexpr const char* LegendKeyword = "ChromaplaneLegend";

// The declared parameters and their values (model/parametertext.h's list, "a=0.5,0.25;b=1"),
// written after the look and the sphere's view, and only for a formula with parameters, so that
// every other picture is saved exactly as before. A list that cannot be read whole is ignored,
// as a look that cannot be read is: the picture opens without parameters and its formula then
// shows which names are unknown.
constexpr const char* ParametersKeyword = "ChromaplaneParameters";

// Appends the chunks of look to chunks.
void DescribeLook(const PictureLook& look, PngTextChunks* chunks);
// The look that chunks describe. What it cannot read (a colouring of a later version, a
// number of lines out of range) falls back to the default, so that such a picture still opens.
PictureLook ReadLook(const PngTextChunks& chunks);

// The chunks of a picture of formula (UTF-8) over region; numbers are written exactly, so
// ReadDescription gives back the same doubles.
PngTextChunks DescribePicture(const std::string& formula, const PlaneRegion& region);

// What a saved picture shows, so that opening it brings it back.
struct PictureDescription {
  std::string Formula;  // UTF-8
  PlaneRegion Region;
  PictureLook Look;  // its overlays are drawn over a flat picture only
  // Empty for the flat picture; for one of the sphere, how it is drawn: "orthographic",
  // "perspective" or "equirectangular" (SphereProjectionKeyword).
  std::string Projection;
  // For a view of the sphere: the latitude (re) and longitude (im) in degrees of the point in
  // front (SphereViewKeyword).
  std::optional<Complex> ViewFront;
  // For a view of the landscape: LandscapeKeyword's value (WriteLandscapeView); empty for none.
  std::string Landscape;
  // The parameters the formula was compiled and rendered with (ParametersKeyword).
  ParameterSet Parameters;
};

// The chunks of picture: those of its formula and region, of its look, then the sphere's
// projection and view when it has them, then its parameters when it has any.
PngTextChunks DescribePicture(const PictureDescription& picture);

// Takes the formula and the region from chunks (other keywords are ignored; the first of a
// repeated keyword counts). Returns true with both set, or false with *error saying what is
// missing or wrong (a sentence without the file name), *formula and *region untouched. The
// region is read by ReadRegionText at width; a formula longer than MaxFormulaLength is refused.
bool ReadDescription(const PngTextChunks& chunks, int width, std::string* formula,
                     PlaneRegion* region, std::string* error);

// How a saved view of the Riemann sphere was drawn (SphereProjectionKeyword, SphereViewKeyword);
// Projection is empty for a flat picture.
struct SavedSphereView {
  std::string Projection;
  bool HasFront = false;
  Complex Front{0.0, 0.0};  // latitude (re) and longitude (im) in degrees of the point in front
  // A saved view of the landscape (LandscapeKeyword), when it has one that reads.
  bool HasLandscape = false;
  double LandscapeElevation = 0.0, LandscapeAzimuth = 0.0;  // degrees
  HeightScaling LandscapeScaling = DefaultHeightScaling;
};

// The landscape's view as LandscapeKeyword holds it, "ELEVATION,AZIMUTH,SCALING", the numbers
// written exactly; and the way back: false (outputs untouched) for a text that is not of that
// form, a number that is not finite, an elevation outside LandscapeCamera's limits or an
// azimuth beyond ±360.
std::string WriteLandscapeView(double elevation, double azimuth, HeightScaling scaling);
bool ReadLandscapeView(const std::string& text, double* elevation, double* azimuth,
                       HeightScaling* scaling);

// ReadDescription over the text chunks (tEXt, zTXt, iTXt) of the PNG that source gives,
// wherever they lie, before or after the pixel data, which is never decoded. The walk checks
// the file's structure (CheckPngStructure) as far as it reads, and it reads only until the
// first chunk of each of the three keywords has been taken and the run of text chunks they
// stand in has ended (the look, when look is given, is read from that run): a picture whose texts
// are whole opens even when the pixel data after them is damaged, since nothing else is used. A
// text chunk larger than MaxTextChunkBytes, stored or inflated, is passed over unread; when it is
// one of ours, the picture is refused. Errors: "it is not a PNG file.", "it is damaged: ...",
// those of ReadDescription, and "unreadable" when the source failed (its reason is its own).
// When view is given, it receives how a view of the sphere or the landscape was drawn, read from
// the same run; when parameters is given, the parameters (none when the run has no readable list).
bool ReadPictureDescription(const PngSource& source, int width, std::string* formula,
                            PlaneRegion* region, std::string* error, PictureLook* look = nullptr,
                            SavedSphereView* view = nullptr, ParameterSet* parameters = nullptr);

// ReadPictureDescription over the file fileName (bytes as given). Only a regular file is read
// (after following links): a folder, a pipe, a device or a socket is refused without being
// opened for reading, so that nothing can wait for a writer or read without end. Errors also
// say why the file cannot be opened or read ("No such file or directory.", "it is a pipe, not
// a file.").
bool ReadPictureFile(const std::string& fileName, int width, std::string* formula,
                     PlaneRegion* region, std::string* error, PictureLook* look = nullptr,
                     SavedSphereView* view = nullptr, ParameterSet* parameters = nullptr);

#endif
