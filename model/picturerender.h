#ifndef CHROMAPLANE_MODEL_PICTURERENDER_H
#define CHROMAPLANE_MODEL_PICTURERENDER_H

// A render into a buffer of its own, for every client alike (the window's jobs, the
// command-line tool): the buffer is handed over only when the picture is complete, and why a
// render did not complete is said in one result and one sentence.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/chromaplane.h"

enum class PictureResult { Done, Cancelled, Failed };

// The result of a render of a width × height picture that returned with outcome; on Failed,
// *error says why: "not enough memory for W x H pixels" (NoMemory) or "the render ended early"
// (Failed).
PictureResult RenderResult(RenderOutcome outcome, int32_t width, int32_t height,
                           std::string* error);

// Draws a width × height picture into pixels as control says (control.Outcome set).
using PictureRender = std::function<void(uint32_t* pixels, const RenderControl& control)>;

// Runs render into a new width × height buffer that goes to *pixels only when the picture is
// complete. When that buffer cannot be had, makeRoom (if given) is called once to free memory
// and the allocation is tried again. Returns RenderResult of the render's outcome (NoMemory also
// when the buffer could not be had); on Cancelled and Failed *pixels is untouched and no thread
// works on the buffer any more. control.Outcome, if set, receives the outcome.
PictureResult RenderIntoNewBuffer(int32_t width, int32_t height, const RenderControl& control,
                                  const std::function<void()>& makeRoom,
                                  const PictureRender& render, std::unique_ptr<uint32_t[]>* pixels,
                                  std::string* error);

// The square picture of the model's current function at width × width (RenderPixels), through
// RenderIntoNewBuffer.
PictureResult RenderSquare(Chromaplane& model, int32_t width, const RenderControl& control,
                           const std::function<void()>& makeRoom,
                           std::unique_ptr<uint32_t[]>* pixels, std::string* error);

#endif
