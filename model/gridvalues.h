#ifndef CHROMAPLANE_MODEL_GRIDVALUES_H
#define CHROMAPLANE_MODEL_GRIDVALUES_H

// The values of the model's function on a grid of points, not their colours: what an analysis
// of the picture (zeros and poles, model/zerospoles.h) reads. The same engines and threads as
// the one pixel loop (model/gridrenderer.h), so a value is the bits that pixel was coloured
// from; the pictures themselves do not pass through here.

#include <cstdint>
#include <vector>

#include "model/chromaplane.h"
#include "model/pointgrid.h"

// Fills *values with grid.Width × grid.Height values f(grid point), top row first, for the
// model's current function, on control.Threads threads with control.Engine. Returns Complete,
// or why it stopped (cancelled, out of memory, an evaluation threw); *values is then
// incomplete. The model is not changed.
RenderOutcome EvaluateGrid(const Chromaplane& model, PointGrid& grid, std::vector<Complex>* values,
                           const RenderControl& control);

#endif
