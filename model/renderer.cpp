// Chromaplane::RenderPixels: the flat picture is the plane's grid, coloured by the one pixel
// loop, which leaves the model's working state as the reference loop leaves it.

#include <exception>
#include <new>

#include "model/chromaplane.h"
#include "model/gridrenderer.h"
#include "model/pointgrid.h"

uint32_t* Chromaplane::RenderPixels(uint32_t* buffer, int32_t W, int32_t H) {
  RenderPixels(buffer, W, H, RenderControl{});
  return buffer;
}

bool Chromaplane::RenderPixels(uint32_t* buffer, int32_t W, int32_t H,
                               const RenderControl& control) {
  PixelCount = 0;
  PlaneGrid grid(Region(), W, H, Precision_);
  const RenderOutcome outcome = RenderGridInPlace(*this, grid, buffer, control);
  if (control.Outcome != nullptr) *control.Outcome = outcome;
  return outcome == RenderOutcome::Complete;
}

RenderOutcome CurrentRenderFailure() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return RenderOutcome::NoMemory;
  } catch (...) {
    return RenderOutcome::Failed;
  }
}
