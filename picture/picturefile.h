#ifndef CHROMAPLANE_PICTURE_PICTUREFILE_H
#define CHROMAPLANE_PICTURE_PICTUREFILE_H

// The one road from a formula to a file, taken by the window and the command-line tool alike:
// render the square picture into a new buffer, then write it as PNG in place of any earlier
// file. Toolkit-free.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/chromaplane.h"
#include "picture/pngwriter.h"

enum class PictureResult { Done, Cancelled, Failed };

// Renders the model's current function at width × width as control says, into a buffer of its
// own that goes to *pixels only when the picture is complete. When that buffer cannot be had,
// makeRoom (if given) is called once to free memory and the allocation is tried again.
// Cancelled: control.Cancel was set. Failed: *error says why ("not enough memory for W x W
// pixels" when the buffer or the render's own memory could not be had, or when an evaluation
// ran out of it; "the render ended early" when a pixel's evaluation or the progress callback
// threw anything else). On both, *pixels is untouched and no thread works on the buffer any
// more. control.Outcome, if set, receives why the render stopped (NoMemory also when the
// buffer could not be had).
PictureResult RenderSquare(Chromaplane& model, int32_t width, const RenderControl& control,
                           const std::function<void()>& makeRoom,
                           std::unique_ptr<uint32_t[]>* pixels, std::string* error);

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

#endif
