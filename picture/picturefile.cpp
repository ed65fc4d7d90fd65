/*
 * Takes rendered pixels through optional overlays and PNG encoding to a file that replaces the
 * target only on commit. Both SavePicture overloads go through Save, which picks the pixel buffer
 * with Overlaid and hands it to SavePng with the picture's text chunks. Overlays come before the
 * output file is opened, so running out of memory there leaves the disk untouched.
 */
#include "picture/picturefile.h"

#include <algorithm>
#include <new>

#include "overlay/overlay.h"
#include "picture/atomicfile.h"

namespace {

// Draws the overlays over drawable, or over a copy of pixels when drawable is null; returns the
// pixels to write, or null when memory ran out.
const uint32_t* Overlaid(const uint32_t* pixels, uint32_t* drawable, int32_t width,
                         const PictureDescription& picture, std::unique_ptr<uint32_t[]>* copy) {
  if (!picture.Projection.empty() || !HasOverlay(picture.Look)) return pixels;
  if (drawable == nullptr) {
    // A flat picture is square, so width alone gives the size. Widening before the product
    // matters: 50000 × 50000 is 2,500,000,000, past int32_t.
    const size_t n = size_t(width) * size_t(width);
    copy->reset(new (std::nothrow) uint32_t[n]);
    if (!*copy) return nullptr;
    std::copy(pixels, pixels + n, copy->get());
    drawable = copy->get();
  }
  return DrawOverlay(drawable, width, picture.Region, picture.Look) ? drawable : nullptr;
}

PictureResult Save(const std::string& fileName, const uint32_t* pixels, uint32_t* drawable,
                   int32_t width, int32_t height, const PictureDescription& picture,
                   const SaveControl& control, std::string* error, bool* overlaysDrawn) {
  // Declared here because written may point into it until SavePng returns.
  std::unique_ptr<uint32_t[]> copy;
  const uint32_t* written = Overlaid(pixels, drawable, width, picture, &copy);
  // True also when there was nothing to draw, and set before any writing, so it does not tell
  // whether the save succeeded.
  if (overlaysDrawn != nullptr) *overlaysDrawn = written != nullptr;
  if (written == nullptr) {
    *error = "Cannot write \"" + fileName + "\": not enough memory to draw the overlays";
    return PictureResult::Failed;
  }
  return SavePng(fileName, written, width, height, DescribePicture(picture), control, error);
}

}  // namespace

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
  // Encoded bytes go straight into the temporary file; a false from Write comes back as
  // SinkFailed.
  const PngResult written = WritePng(
      pixels, width, height, text,
      [&file](const uint8_t* data, size_t size) { return file.Write(data, size); }, options,
      &encoderError);
  switch (written) {
    case PngResult::Written:
      if (file.Commit()) return PictureResult::Done;
      *error = file.Error();
      return PictureResult::Failed;
    // Returning without Commit lets the destructor of file discard the temporary file; *error is
    // left as it was.
    case PngResult::Cancelled: return PictureResult::Cancelled;
    // The reason lies with the file here, not in encoderError.
    case PngResult::SinkFailed: *error = file.Error(); return PictureResult::Failed;
    case PngResult::Failed: break;
  }
  *error = "Cannot write \"" + fileName + "\": " + encoderError;
  return PictureResult::Failed;
}

PictureResult SavePicture(const std::string& fileName, const uint32_t* pixels, int32_t width,
                          int32_t height, const PictureDescription& picture,
                          const SaveControl& control, std::string* error, bool* overlaysDrawn) {
  return Save(fileName, pixels, nullptr, width, height, picture, control, error, overlaysDrawn);
}

PictureResult SavePicture(const std::string& fileName, std::unique_ptr<uint32_t[]> pixels,
                          int32_t width, int32_t height, const PictureDescription& picture,
                          const SaveControl& control, std::string* error, bool* overlaysDrawn) {
  // The same buffer is passed as source and as drawable, so Overlaid makes no copy; it is freed
  // when this call ends.
  return Save(fileName, pixels.get(), pixels.get(), width, height, picture, control, error,
              overlaysDrawn);
}
