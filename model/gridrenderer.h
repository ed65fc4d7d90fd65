#ifndef CHROMAPLANE_MODEL_GRIDRENDERER_H
#define CHROMAPLANE_MODEL_GRIDRENDERER_H

// The one pixel loop: every picture of the model, flat or of the sphere, is a grid of points
// (model/pointgrid.h) coloured here, with the same engines, kernels, colour mapping and render
// threads, and with one place for progress, cancellation and failure.

#include <cstdint>

#include "model/chromaplane.h"
#include "model/pointgrid.h"

// Fills pixels (grid.Width × grid.Height packed pixels, top row first) with
// PixelInColouring(model.RenderColours(), f(grid point)) for the model's current function f, as
// control says: with one thread row after row on the calling thread, else rows handed out to
// the pool's threads. Every engine and any number of threads give the same pixels. Returns why
// the render returned (control.Outcome is the caller's to set); on anything but Complete the
// rows written until then stay and no thread works on pixels any more. Throws nothing. The
// model is not changed: each thread evaluates with a copy of its program.
RenderOutcome RenderGrid(const Chromaplane& model, PointGrid& grid, uint32_t* pixels,
                         const RenderControl& control);

// The same pixels, and model is left with a render's working state: on one thread without a
// kernel (the reference loop) the model itself evaluates, point by point, and needs no memory of
// its own. CurrentPoint and CurrentValue are those of the grid's last pixel after a whole
// picture; on one thread also those of the last row written (of the pixel that failed, in the
// reference loop) when the render ends early, while on the pool they are then left as they
// were. PixelCount is the pixels written (whole rows, and the written part of a row that
// failed), and the compiler's Error is set when an evaluation set it. The progress callback may
// render with model between rows: on one thread the state is set again after each row.
RenderOutcome RenderGridInPlace(Chromaplane& model, PointGrid& grid, uint32_t* pixels,
                                const RenderControl& control);

#endif
