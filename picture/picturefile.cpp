#include "picture/picturefile.h"

#include <new>

#include "picture/atomicfile.h"

namespace {

std::string NoMemoryFor(int32_t width) {
  return "not enough memory for " + std::to_string(width) + " x " + std::to_string(width) +
         " pixels";
}

}  // namespace

PictureResult RenderSquare(Chromaplane& model, int32_t width, const RenderControl& control,
                           const std::function<void()>& makeRoom,
                           std::unique_ptr<uint32_t[]>* pixels, std::string* error) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(width);
  std::unique_ptr<uint32_t[]> buffer(new (std::nothrow) uint32_t[count]);
  if (!buffer && makeRoom) {
    makeRoom();
    buffer.reset(new (std::nothrow) uint32_t[count]);
  }
  if (!buffer) {
    if (control.Outcome != nullptr) *control.Outcome = RenderOutcome::NoMemory;
    *error = NoMemoryFor(width);
    return PictureResult::Failed;
  }
  RenderOutcome outcome = RenderOutcome::Complete;
  try {
    RenderControl told = control;
    told.Outcome = &outcome;
    model.RenderPixels(buffer.get(), width, width, told);
  } catch (const std::bad_alloc&) {
    // Copying the progress callback; RenderPixels itself throws nothing.
    outcome = RenderOutcome::NoMemory;
  }
  if (control.Outcome != nullptr) *control.Outcome = outcome;
  // Rows that no one wrote hold whatever the allocator left there: such a picture is never
  // shown or saved.
  switch (outcome) {
    case RenderOutcome::Complete: *pixels = std::move(buffer); return PictureResult::Done;
    case RenderOutcome::Cancelled: return PictureResult::Cancelled;
    case RenderOutcome::NoMemory: *error = NoMemoryFor(width); return PictureResult::Failed;
    case RenderOutcome::Failed: break;
  }
  *error = "the render ended early";
  return PictureResult::Failed;
}

PictureResult SavePng(const std::string& fileName, const uint32_t* pixels, int32_t width,
                      const PngTextChunks& text, const SaveControl& control, std::string* error) {
  return SavePng(fileName, pixels, width, width, text, control, error);
}

PictureResult SavePng(const std::string& fileName, const uint32_t* pixels, int32_t width,
                      int32_t height, const PngTextChunks& text, const SaveControl& control,
                      std::string* error) {
  AtomicFile file;
  if (!file.Open(fileName)) {
    *error = file.Error();
    return PictureResult::Failed;
  }
  PngOptions options;
  options.Threads = control.Threads;
  options.Cancel = control.Cancel;
  options.Progress = control.Progress;
  std::string encoderError;
  const PngResult written = WritePng(
      pixels, width, height, text,
      [&file](const uint8_t* data, size_t size) { return file.Write(data, size); }, options,
      &encoderError);
  switch (written) {
    case PngResult::Written:
      if (file.Commit()) return PictureResult::Done;
      *error = file.Error();
      return PictureResult::Failed;
    case PngResult::Cancelled: return PictureResult::Cancelled;
    case PngResult::SinkFailed: *error = file.Error(); return PictureResult::Failed;
    case PngResult::Failed: break;
  }
  *error = "Cannot write \"" + fileName + "\": " + encoderError;
  return PictureResult::Failed;
}
