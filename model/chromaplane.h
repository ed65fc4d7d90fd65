#ifndef CHROMAPLANE_MODEL_CHROMAPLANE_H
#define CHROMAPLANE_MODEL_CHROMAPLANE_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "formula/complex.h"
#include "formula/zcompiler.h"
#include "model/colouring.h"
#include "model/planeregion.h"
#include "model/renderengine.h"
#include "model/threadcount.h"

// Why a render returned.
enum class RenderOutcome {
  Complete,   // every pixel is written
  Cancelled,  // RenderControl::Cancel was set before the last row
  NoMemory,   // memory ran out: for the render's own buffers, in a pixel's evaluation or in
              // the progress callback (std::bad_alloc)
  Failed,     // a pixel's evaluation or the progress callback threw anything else, or not one
              // thread could be started
};

// Inside a catch block: why the exception being handled ended a render.
RenderOutcome CurrentRenderFailure();

// How often a render reports progress when it is not told otherwise.
constexpr std::chrono::milliseconds RenderProgressInterval{50};

// How a render runs: on how many threads, whether it can be stopped, who hears of progress.
struct RenderControl {
  int32_t Threads = 0;                        // 0: DefaultThreadCount(), one per core
  const std::atomic<bool>* Cancel = nullptr;  // set from anywhere to stop the render early
  // Called on the calling thread while the render runs, with the rows finished so far. It may
  // itself render, with this model or another one; an exception from it ends the render early.
  std::function<void(int32_t rowsDone, int32_t rows)> Progress;
  // About how often Progress is called. Zero calls it as often as the render can: before each
  // row on the calling thread, continually while threads of the pool render (a caller that
  // must hear of a render before its end, as the tests do, need not count on its length).
  std::chrono::milliseconds ProgressInterval = RenderProgressInterval;
  // Which code computes the pixels; every engine gives the same picture. An engine that this
  // processor lacks, or any engine while CurrentFunction is not the compiled formula, renders
  // with the scalar loop.
  RenderEngine Engine = RenderEngine::Auto;
  // When set, receives why the render returned, whatever it returned.
  RenderOutcome* Outcome = nullptr;
};

// The function model: the 17 preset texts, the one formula compiler, and the function of z
// that the renderer evaluates. Used by one thread at a time; a render uses CurrentPoint,
// CurrentValue and PixelCount as its working state.
class Chromaplane {
 public:
  // An operation of the model chosen at run time, invoked on the model with one point.
  using ComplexFunction = Complex (Chromaplane::*)(Complex);

  // Largest picture width (and height) that the program renders: 16384 × 16384 packed
  // pixels are 1 GiB, plus 768 MiB for the 24-bit picture made from them.
  static constexpr int32_t MaxWidth = 16384;
  Chromaplane();

  // The value of the compiled formula at z (Evaluate of Compiler). Nothing else.
  Complex CompiledFormula(Complex z);

  // Compiles text and makes the compiled formula current, whatever the outcome. Returns the
  // compiler's error flag (true: compiling failed; the message stays in Compiler). Leaves
  // PresetIndex alone.
  bool SetFormula(const std::u16string& text);

  // Compiles preset index modulo PresetCount and makes it current. A negative index is
  // mapped into 0..16 the way a clock counts back: -1 is 16, -17 is 0.
  void SelectPreset(int32_t index);

  // Fills buffer (W × H packed pixels, top row first) with the picture of CurrentFunction over
  // the plane region, pixel centres on the bounds, the largest Re z at the left edge and the
  // largest Im z at the top, on every core. Leaves CurrentPoint, CurrentValue and PixelCount
  // at the last pixel, and sets the compiler's Error when an evaluation did. An exception
  // inside the loop ends it early; the pixels written until then stay. W or H below 1 writes
  // nothing.
  // Returns buffer.
  uint32_t* RenderPixels(uint32_t* buffer, int32_t W, int32_t H);
  // The same picture, bit for bit, rendered as control says; with one thread it is the plain
  // loop on the calling thread. Returns false when the render was cancelled or ended early:
  // the buffer then holds whole rows of the picture and unwritten pixels, PixelCount the
  // number of pixels written, and no thread works on it any more; control.Outcome (if set)
  // says why. The picture is the plane's grid (PlaneGrid) through the one pixel loop
  // (model/gridrenderer.h).
  bool RenderPixels(uint32_t* buffer, int32_t W, int32_t H, const RenderControl& control);

  // Threads a render uses when it is not told: DefaultThreadCount(), one per core.
  static int32_t DefaultThreads();
  static constexpr int32_t MaxThreads = MaxJobThreads;
  // How often a render reports progress to the calling thread when it is not told.
  static constexpr std::chrono::milliseconds ProgressInterval = RenderProgressInterval;

  // The parameters that formulas may use (the compiler's own set: every copy of the model and
  // every render takes their values along). Declaring, removing or replacing names compiles the
  // current text (Compiler.Source) again, so that a name declared for an "unknown symbol:"
  // becomes a parameter at once and the current function stays the compiled formula; the
  // returned text is ParameterSet::Declare's ("" when declared).
  const ParameterSet& Parameters() const { return Compiler.Parameters; }
  std::string DeclareParameter(const std::string& name, Complex value = {0.0, 0.0});
  bool RemoveParameter(int32_t index);
  void SetParameters(const ParameterSet& parameters);
  // A new value for parameter index, taken by the next evaluation or render without compiling
  // anything. False (nothing changed) for an index that is not declared.
  bool SetParameterValue(int32_t index, Complex value) {
    return Compiler.Parameters.SetValue(index, value);
  }

  // The preset text at index (0..PresetCount-1) as UTF-16.
  std::u16string PresetText(int32_t index) const;

  // Makes region the part of the plane that renders show: its bounds become the grid's
  // bounds. The caller checks it (CheckRegion) first; any region is taken as it is.
  void SetRegion(const PlaneRegion& region);
  // The region that renders show: the square -3..3 until SetRegion.
  const PlaneRegion& Region() const { return Region_; }

  // How renders colour the values: the classic mapping until SetColours. The grid step is
  // the renderer's to choose from the region; what is set here is ignored.
  void SetColours(const ColourOptions& colours) { Colours_ = colours; }
  const ColourOptions& Colours() const { return Colours_; }
  // Colours() with the grid step that the region chooses: what every picture of the model
  // (the flat one and the sphere's) is coloured with.
  ColourOptions RenderColours() const;

  ComplexFunction CurrentFunction;
  int32_t PresetIndex;
  Complex CurrentPoint;
  Complex CurrentValue;
  const char* const* Presets;
  int32_t PresetCount;
  int32_t PixelCount;
  zCompiler Compiler;

  // Re z of column c of a picture W pixels wide, and Im z of row r of one H pixels high, of the
  // region: the points that RenderPixels samples (GridCoordinate).
  double ColumnX(int32_t c, int32_t W) const;
  double RowY(int32_t r, int32_t H) const;

 private:
  PlaneRegion Region_;
  ColourOptions Colours_;
};

#endif
