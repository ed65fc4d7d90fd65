#ifndef CHROMAPLANE_OVERLAY_ROOTMARKERS_H
#define CHROMAPLANE_OVERLAY_ROOTMARKERS_H

// The marks of the zeros and poles on a flat picture: a small ring on a zero, a cross on a
// pole, the order beside it when it is not 1; white, outlined in black, so that they show on
// any colour. They grow with the picture as the axes do (OverlayScale).

#include <cstdint>
#include <vector>

#include "model/chromaplane.h"
#include "model/planeregion.h"
#include "model/zerospoles.h"

struct RootMarker {
  FeatureKind Kind = FeatureKind::Zero;
  int32_t Order = 1;
  double X = 0.0, Y = 0.0;  // in pixels of the picture, pixel centres whole numbers
};

// The markers of found on a width × width picture of region: those whose point is in the
// picture (within half a pixel of its edge).
std::vector<RootMarker> PlaceRootMarkers(const ZerosAndPoles& found, const PlaneRegion& region,
                                         int32_t width);

// The marker under the pixel point (x, y), within its drawn size, or null.
const RootMarker* MarkerAt(const std::vector<RootMarker>& markers, int32_t width, double x,
                           double y);

// The markers as a layer of cairo's premultiplied ARGB32 over a width × width picture,
// transparent where nothing is drawn (as OverlayLayer), for the screen. Throws std::bad_alloc
// when memory runs out.
std::vector<uint32_t> RootMarkersLayer(int32_t width, const std::vector<RootMarker>& markers);

// Draws markers over pixels (width × width packed pixels as the renderer writes them). False
// when memory ran out: the pixels may then be marked in part.
bool DrawRootMarkers(uint32_t* pixels, int32_t width, const std::vector<RootMarker>& markers);

// Finds the zeros and poles of model in region at the picture's own pixels (so that the marks
// are those that `chromaplane-cli roots` lists at that width) and draws their markers over
// pixels, a width × width picture of region: the one marking of the command-line tool's and
// the window's saved pictures. False when control cancelled the search or memory ran out.
bool MarkRoots(const Chromaplane& model, const PlaneRegion& region, int32_t width,
               const RenderControl& control, uint32_t* pixels);

#endif
