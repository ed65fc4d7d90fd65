#ifndef CHROMAPLANE_MODEL_LANDSCAPERASTER_H
#define CHROMAPLANE_MODEL_LANDSCAPERASTER_H

// The landscape drawn on the processor: the command-line tool's picture of the surface, the
// same mesh through the same camera, light and texture as the window's GL view.
//
// Why not GL: a picture without a display would need Mesa's surfaceless EGL, whose software
// rasteriser filters textures and rounds depth in its own ways from version to version, so a
// picture would not be reproducible bit for bit, and the tool would need a GL stack installed
// to draw at all. A z-buffered rasteriser of the mesh's triangles is a few hundred lines, gives
// the same picture everywhere, and takes the texel at each pixel exactly (nearest, no
// filtering), so the colouring's contour lines stay as sharp on the surface as in the flat
// picture.

#include <cstdint>

#include "model/chromaplane.h"
#include "model/landscape.h"
#include "model/landscapecamera.h"

// Fills pixels (camera.Width × camera.Height packed pixels, top row first) with mesh as the eye
// of camera sees it: each pixel whose centre a triangle covers takes the nearest such
// triangle's texel of texture (textureWidth × textureHeight packed pixels, the flat picture of
// the grid's region) at the point seen, lit by the landscape's light; the others are
// LandscapeBackground. Takes camera.Width · camera.Height floats of depth buffer, which it
// allocates (and throws std::bad_alloc when it cannot).
void RasteriseLandscape(const LandscapeMesh& mesh, const LandscapeCamera& camera,
                        const uint32_t* texture, int32_t textureWidth, int32_t textureHeight,
                        uint32_t* pixels);

// The landscape of the model's current function over the model's region as camera sees it,
// into pixels (camera.Width × camera.Height): the texture is the flat picture of the region at
// camera.Width × camera.Width (the pixels that a flat render of that width gives), the heights
// a gridSize grid in scaling, rendered as control says. Returns the outcome, also in
// control.Outcome when set; the pixels are the picture only when it is Complete. Throws
// std::bad_alloc when its own buffers cannot be had.
RenderOutcome DrawLandscape(const Chromaplane& model, const LandscapeCamera& camera,
                            HeightScaling scaling, int32_t gridSize, uint32_t* pixels,
                            const RenderControl& control);

#endif
