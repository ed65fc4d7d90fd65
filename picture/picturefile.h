#ifndef CHROMAPLANE_PICTURE_PICTUREFILE_H
#define CHROMAPLANE_PICTURE_PICTUREFILE_H

// From a rendered picture to a file, for the window and the command-line tool alike: described,
// overlaid and written as PNG in place of any earlier file. Toolkit-free.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/picturerender.h"
#include "picture/picturetext.h"
#include "picture/pngwriter.h"

// How a save runs: encoder threads, cancellation, progress in rows written.
struct SaveControl {
  int32_t Threads = 0;                        // 0: one per core
  const std::atomic<bool>* Cancel = nullptr;  // set from anywhere to stop the save
  std::function<void(int32_t rowsDone, int32_t rows)> Progress;  // on the calling thread
};

// Writes the width × width picture in pixels to fileName (bytes as given) as an 8-bit RGB PNG
// with the text chunks, atomically (AtomicFile). Done: the file is in place. Cancelled or
// Failed: an earlier file is whole and no temporary file is left; on Failed *error reads
// "Cannot write "NAME": REASON".
PictureResult SavePng(const std::string& fileName, const uint32_t* pixels, int32_t width,
                      const PngTextChunks& text, const SaveControl& control, std::string* error);
// The same for a width × height picture (the sphere's map is twice as wide as high).
PictureResult SavePng(const std::string& fileName, const uint32_t* pixels, int32_t width,
                      int32_t height, const PngTextChunks& text, const SaveControl& control,
                      std::string* error);

// The one save path: writes the width × height picture in pixels to fileName as SavePng does,
// with the chunks of DescribePicture(picture), the overlays of picture.Look drawn first over a
// flat picture (DrawOverlay; the sphere's pictures get none). pixels stay as they are: the
// overlays go on a copy. Failed, nothing written, also when memory ran out for the overlays:
// *error then reads "Cannot write "NAME": not enough memory to draw the overlays", and
// *overlaysDrawn (if given) is set false.
PictureResult SavePicture(const std::string& fileName, const uint32_t* pixels, int32_t width,
                          int32_t height, const PictureDescription& picture,
                          const SaveControl& control, std::string* error,
                          bool* overlaysDrawn = nullptr);
// The same, with the overlays drawn over pixels themselves, which the caller gives up: the
// largest pictures need no second buffer.
PictureResult SavePicture(const std::string& fileName, std::unique_ptr<uint32_t[]> pixels,
                          int32_t width, int32_t height, const PictureDescription& picture,
                          const SaveControl& control, std::string* error,
                          bool* overlaysDrawn = nullptr);

#endif
