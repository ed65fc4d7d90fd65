#ifndef CHROMAPLANE_MODEL_GRIDVALUES_H
#define CHROMAPLANE_MODEL_GRIDVALUES_H

// The values of the model's function on a grid of points, not their colours: what an analysis
// of the picture (zeros and poles, model/zerospoles.h) reads. The same engines and threads as
// the one pixel loop (model/gridrenderer.h), so a value is the bits that pixel was coloured
// from; the pictures themselves do not pass through here.

#include <cstdint>
#include <functional>
#include <vector>

#include "model/chromaplane.h"
#include "model/pointgrid.h"

// Evaluates the model's current function at every point of grid, a row at a time, on
// control.Threads threads with control.Engine, and hands each row's grid.Width values to take
// (on the thread that evaluated it; rows come in any order, each once). Returns Complete, or
// why it stopped (cancelled, out of memory, an evaluation or take threw); rows not handed over
// are then never handed over. The model is not changed.
using GridRowTaker = std::function<void(int32_t r, const Complex* values)>;
RenderOutcome EvaluateGrid(const Chromaplane& model, PointGrid& grid, const GridRowTaker& take,
                           const RenderControl& control);

// The same into *values: grid.Width × grid.Height values, top row first.
RenderOutcome EvaluateGrid(const Chromaplane& model, PointGrid& grid, std::vector<Complex>* values,
                           const RenderControl& control);

#endif
