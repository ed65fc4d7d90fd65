/*
 * Gives a render a pixel buffer of its own and hands that buffer to the caller only after a
 * complete picture. RenderSquare wraps the model's RenderPixels in a callback, RenderIntoNewBuffer
 * allocates, runs the callback and collects its outcome, and RenderResult turns that outcome into
 * a result and a sentence. The buffer has one owner throughout: the local pointer, until it is
 * moved out on success.
 */
#include "model/picturerender.h"

#include <new>

PictureResult RenderResult(RenderOutcome outcome, int32_t width, int32_t height,
                           std::string* error) {
  // *error is written for the two failures alone; Done and Cancelled leave it as it was.
  switch (outcome) {
    case RenderOutcome::Complete: return PictureResult::Done;
    case RenderOutcome::Cancelled: return PictureResult::Cancelled;
    case RenderOutcome::NoMemory:
      *error = "not enough memory for " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels";
      return PictureResult::Failed;
    case RenderOutcome::Failed: break;
  }
  *error = "the render ended early";
  return PictureResult::Failed;
}

PictureResult RenderIntoNewBuffer(int32_t width, int32_t height, const RenderControl& control,
                                  const std::function<void()>& makeRoom,
                                  const PictureRender& render, std::unique_ptr<uint32_t[]>* pixels,
                                  std::string* error) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The elements are not zeroed, and a failed allocation gives null instead of throwing, which the
  // retry below depends on.
  std::unique_ptr<uint32_t[]> buffer(new (std::nothrow) uint32_t[count]);
  if (!buffer && makeRoom) {
    makeRoom();
    buffer.reset(new (std::nothrow) uint32_t[count]);
  }
  // Stands as the answer when both allocations fail, since render is then not called.
  RenderOutcome outcome = RenderOutcome::NoMemory;
  if (buffer) {
    try {
      RenderControl told = control;
      // The copy points at the local outcome, so the result is known even when the caller asked
      // for none.
      told.Outcome = &outcome;
      render(buffer.get(), told);
    } catch (const std::bad_alloc&) {
      // Copying the progress callback; the renders themselves throw nothing.
      outcome = RenderOutcome::NoMemory;
    }
  }
  if (control.Outcome != nullptr) *control.Outcome = outcome;
  const PictureResult result = RenderResult(outcome, width, height, error);
  // Rows that no one wrote hold whatever the allocator left there: such a picture is never
  // shown or saved.
  if (result == PictureResult::Done) *pixels = std::move(buffer);
  return result;
}

PictureResult RenderSquare(Chromaplane& model, int32_t width, const RenderControl& control,
                           const std::function<void()>& makeRoom,
                           std::unique_ptr<uint32_t[]>* pixels, std::string* error) {
  return RenderIntoNewBuffer(
      width, width, control, makeRoom,
      [&model, width](uint32_t* buffer, const RenderControl& told) {
        model.RenderPixels(buffer, width, width, told);
      },
      pixels, error);
}
