#include "model/gridrenderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "model/batchevaluator.h"
#include "model/pixelcolor.h"
#include "model/renderpool.h"
#include "model/rowcolourer.h"
#include "model/vectorkernel.h"

namespace {

// Pictures with fewer pixels are not worth waking the pool for; the pixels are the same either
// way.
constexpr int64_t SmallestPoolPicture = 4096;

// The kernel that computes the pixels, or null for the scalar loop. The kernels run the
// compiled program; any other function of the model has only its scalar form.
const VectorKernel* ChooseKernel(const Chromaplane& model, RenderEngine engine) {
  if (model.CurrentFunction != &Chromaplane::CompiledFormula) return nullptr;
  return KernelFor(engine);
}

int32_t ChooseThreads(const RenderControl& control, int32_t W, int32_t H) {
  if (int64_t(W) * H < SmallestPoolPicture) return 1;
  const int32_t threads = control.Threads > 0 ? control.Threads : Chromaplane::DefaultThreads();
  return std::min({threads, Chromaplane::MaxThreads, H});
}

// Colours whole rows of a grid for one thread: point by point with a model (the caller's own in
// the reference loop, else a copy), or a block of points at a time with a batch evaluator of its
// own and a kernel. A pixel's colour may depend on its right neighbour (RowSpreads).
class RowWriter {
 public:
  // The reference loop: the model itself evaluates, at Point after Point; nothing is allocated.
  RowWriter(Chromaplane& model, const PointGrid& grid)
      : Grid(grid), Colours(model.RenderColours()), Model(&model) {}

  // The row form (the grid prepared): the kernel, or without one a copy of the model; the row's
  // values are coloured together.
  RowWriter(const Chromaplane& model, const VectorKernel* kernel, const PointGrid& grid)
      : Grid(grid), Colours(model.RenderColours()), Kernel(kernel) {
    const int32_t blocks = (grid.Width + BatchEvaluator::BlockSize - 1) / BatchEvaluator::BlockSize;
    const size_t padded = size_t(blocks) * BatchEvaluator::BlockSize;
    Re.resize(padded);
    Im.resize(padded);
    OutRe.resize(padded);
    OutIm.resize(padded);
    Colourer.emplace(Colours, kernel, grid.Width);
    if (Kernel == nullptr) {
      Copy.emplace(model);
      Model = &*Copy;
      return;
    }
    Batch = std::make_unique<BatchEvaluator>(model.Compiler, *Kernel);
  }

  // Writes the Width pixels of row r; throws what an evaluation throws.
  void Write(int32_t r, uint32_t* row) {
    Unfinished_ = 0;
    if (!Colourer)
      WriteEach(r, row);
    else
      WriteRow(r, row);
    Grid.Finish(r, row);
    Unfinished_ = 0;
  }

  // The point and the value of the last pixel written by Write.
  Complex LastPoint() const { return Last; }
  Complex LastValue() const { return LastF; }
  // Pixels written of a row whose Write threw (the reference loop colours as it goes).
  int32_t Unfinished() const { return Unfinished_; }
  // Whether an evaluation set (or found) the compiler's error flag.
  bool Error() const { return Kernel != nullptr ? Batch->Failed() : Model->Compiler.Error; }

 private:
  // Each pixel is coloured once the next is known, the last of a row with none, without memory
  // of its own; the model's working state moves with each pixel.
  void WriteEach(int32_t r, uint32_t* row) {
    Chromaplane& m = *Model;
    double toLast = NAN;  // from the pixel before the last one evaluated
    Complex last{0.0, 0.0};
    const auto colourLast = [&](int32_t c, double toNext) {
      row[c] = PixelInColouring(Colours, last, PixelSpread(toLast, toNext));
      toLast = toNext;
    };
    int32_t c = 0;
    try {
      for (; c < Grid.Width; ++c) {
        m.CurrentPoint = Grid.Point(c, r);
        m.CurrentValue = (m.*m.CurrentFunction)(m.CurrentPoint);
        Grid.Values(r, c, &m.CurrentValue.re, &m.CurrentValue.im, 1);
        if (c > 0) colourLast(c - 1, ValueDistance(last, m.CurrentValue));
        last = m.CurrentValue;
        Unfinished_ = c + 1;
      }
    } catch (...) {
      // The pixels before the failing one are the picture.
      if (c > 0) colourLast(c - 1, NAN);
      throw;
    }
    colourLast(Grid.Width - 1, NAN);
    Last = m.CurrentPoint;
    LastF = m.CurrentValue;
  }

  void WriteRow(int32_t r, uint32_t* row) {
    const int32_t W = Grid.Width;
    Grid.Points(r, Re.data(), Im.data());
    if (Kernel == nullptr) {
      for (int32_t c = 0; c < W; ++c) {
        const Complex value = (Model->*Model->CurrentFunction)({Re[c], Im[c]});
        OutRe[c] = value.re;
        OutIm[c] = value.im;
      }
    } else {
      // A short last block is padded with the row's last point rather than taking another path,
      // so that a pixel's value does not depend on where it falls in a block.
      std::fill(Re.begin() + W, Re.end(), Re[W - 1]);
      std::fill(Im.begin() + W, Im.end(), Im[W - 1]);
      for (int32_t c0 = 0; c0 < W; c0 += BatchEvaluator::BlockSize) {
        const int32_t n = std::min(BatchEvaluator::BlockSize, W - c0);
        Batch->Evaluate(Re.data() + c0, Im.data() + c0, OutRe.data() + c0, OutIm.data() + c0, n);
      }
    }
    Grid.Values(r, 0, OutRe.data(), OutIm.data(), W);
    if (Grid.Coloured()) Colourer->Write(OutRe.data(), OutIm.data(), W, row);
    Last = {Re[W - 1], Im[W - 1]};
    LastF = {OutRe[W - 1], OutIm[W - 1]};
  }

  const PointGrid& Grid;
  const ColourOptions Colours;
  const VectorKernel* Kernel = nullptr;
  std::optional<RowColourer> Colourer;  // none in the reference loop
  std::optional<Chromaplane> Copy;
  Chromaplane* Model = nullptr;  // evaluates without a kernel
  std::unique_ptr<BatchEvaluator> Batch;
  std::vector<double> Re, Im, OutRe, OutIm;  // the row's points and values
  Complex Last{0.0, 0.0}, LastF{0.0, 0.0};
  int32_t Unfinished_ = 0;
};

// What the loop on the calling thread does between rows: report progress about every
// control.ProgressInterval.
class RowPacer {
 public:
  explicit RowPacer(const RenderControl& control) : Control(control) {}

  void Tick(int32_t rowsDone, int32_t rows) {
    if (!Control.Progress || std::chrono::steady_clock::now() - LastTick < Control.ProgressInterval)
      return;
    Control.Progress(rowsDone, rows);
    LastTick = std::chrono::steady_clock::now();
  }

 private:
  const RenderControl& Control;
  std::chrono::steady_clock::time_point LastTick = std::chrono::steady_clock::now();
};

// One render of a grid: on the calling thread, or rows handed out one at a time to the pool's
// threads, each with a row writer of its own and progress reported on the calling thread.
class GridRender {
 public:
  // working: the model whose working state the render keeps (the flat picture), or null.
  GridRender(const Chromaplane& model, Chromaplane* working, PointGrid& grid, uint32_t* pixels,
             const RenderControl& control)
      : Model(model), Working(working), Grid(grid), Pixels(pixels), Control(control) {}

  RenderOutcome Render() {
    if (W < 1 || H < 1) return RenderOutcome::Complete;
    const VectorKernel* kernel = ChooseKernel(Model, Control.Engine);
    const int32_t threads = ChooseThreads(Control, W, H);
    if (threads == 1) return RenderHere(kernel);
    return RenderOnPool(kernel, threads);
  }

 private:
  RenderOutcome RenderHere(const VectorKernel* kernel) {
    std::optional<RowWriter> writer;
    try {
      if (Working != nullptr && kernel == nullptr) {
        writer.emplace(*Working, Grid);
      } else {
        Grid.Prepare();
        writer.emplace(Model, kernel, Grid);
      }
    } catch (...) {
      return CurrentRenderFailure();
    }
    RowPacer pacer(Control);
    Work(*writer, &pacer);
    return Finish(writer->Unfinished(), true);
  }

  // A zCompiler is not re-entrant: each worker evaluates with a copy of the whole model, or
  // with its own batch evaluator, made here, before any callback can run a render of this
  // model in between.
  RenderOutcome RenderOnPool(const VectorKernel* kernel, int32_t threads) {
    std::vector<std::unique_ptr<RowWriter>> writers;
    try {
      Grid.Prepare();
      writers.reserve(size_t(threads));
      for (int32_t i = 0; i < threads; ++i)
        writers.push_back(std::make_unique<RowWriter>(Model, kernel, Grid));
    } catch (...) {
      return CurrentRenderFailure();
    }
    try {
      const std::function<void(int32_t)> work = [&](int32_t index) {
        Work(*writers[size_t(index)], nullptr);
      };
      std::function<void()> tick;
      if (Control.Progress) tick = [this] { Tick(); };
      RenderPool::Instance().Run(threads, work, tick, Control.ProgressInterval);
    } catch (const std::system_error&) {
      // Not one thread could be started: the render did not run.
      Fail(RenderOutcome::Failed);
    } catch (...) {
      Fail(CurrentRenderFailure());
    }
    int32_t unfinished = 0;
    for (const auto& writer : writers) unfinished += writer->Unfinished();
    return Finish(unfinished, false);
  }

  // The one row loop. With a pacer it runs on the calling thread, which reports progress as
  // each row starts and keeps the working state after each row.
  void Work(RowWriter& writer, RowPacer* pacer) {
    try {
      for (;;) {
        if (Stop.load(std::memory_order_relaxed) || Cancelled()) break;
        if (pacer != nullptr) pacer->Tick(RowsDone.load(std::memory_order_relaxed), H);
        const int32_t r = NextRow.fetch_add(1, std::memory_order_relaxed);
        if (r >= H) break;
        writer.Write(r, Pixels + size_t(r) * size_t(W));
        if (r == H - 1) {
          LastPoint = writer.LastPoint();
          LastValue = writer.LastValue();
        }
        RowsDone.fetch_add(1, std::memory_order_relaxed);
        if (pacer != nullptr) KeepState(writer);
      }
    } catch (...) {
      // A failing pixel or progress callback ends the whole render.
      Fail(CurrentRenderFailure());
    }
    if (writer.Error()) EvaluationError = true;
  }

  // A failing callback ends the render early, as it ends the loop on the calling thread.
  void Tick() {
    if (Stop.load()) return;
    try {
      Control.Progress(RowsDone.load(), H);
    } catch (...) {
      Fail(CurrentRenderFailure());
    }
  }

  // Stops every worker; the first failure is the one the render reports.
  void Fail(RenderOutcome why) {
    RenderOutcome none = RenderOutcome::Complete;
    Failure.compare_exchange_strong(none, why);
    Stop = true;
  }

  bool Cancelled() const {
    return Control.Cancel != nullptr && Control.Cancel->load(std::memory_order_relaxed);
  }

  // The working state after a row on the calling thread, where the progress callback may have
  // rendered with the same model since the last one.
  void KeepState(const RowWriter& writer) {
    if (Working == nullptr) return;
    Working->CurrentPoint = writer.LastPoint();
    Working->CurrentValue = writer.LastValue();
    Working->Compiler.Point = Working->CurrentPoint;
    Working->PixelCount = RowsDone.load() * W;
    if (writer.Error()) Working->Compiler.Error = true;
  }

  // Rows of the pool finish out of order: the count says how many pixels were written, wherever
  // they are, and the last point is the grid's last once every row is written.
  RenderOutcome Finish(int32_t unfinished, bool here) {
    const int32_t rows = RowsDone.load();
    if (Working != nullptr) {
      if (EvaluationError) Working->Compiler.Error = true;
      Working->PixelCount = rows * W + unfinished;
      if (!here && rows == H) {
        Working->CurrentPoint = LastPoint;
        Working->CurrentValue = LastValue;
        Working->Compiler.Point = LastPoint;
      }
    }
    if (rows == H) return RenderOutcome::Complete;
    const RenderOutcome failure = Failure.load();
    return failure != RenderOutcome::Complete ? failure : RenderOutcome::Cancelled;
  }

  const Chromaplane& Model;
  Chromaplane* const Working;
  PointGrid& Grid;
  uint32_t* const Pixels;
  const RenderControl& Control;
  const int32_t W = Grid.Width, H = Grid.Height;
  std::atomic<int32_t> NextRow{0};
  std::atomic<int32_t> RowsDone{0};
  std::atomic<bool> Stop{false};
  std::atomic<bool> EvaluationError{false};
  std::atomic<RenderOutcome> Failure{RenderOutcome::Complete};  // Complete: none so far
  Complex LastPoint{0.0, 0.0}, LastValue{0.0, 0.0};
};

}  // namespace

RenderOutcome RenderGrid(const Chromaplane& model, PointGrid& grid, uint32_t* pixels,
                         const RenderControl& control) {
  return GridRender(model, nullptr, grid, pixels, control).Render();
}

RenderOutcome RenderGridInPlace(Chromaplane& model, PointGrid& grid, uint32_t* pixels,
                                const RenderControl& control) {
  return GridRender(model, &model, grid, pixels, control).Render();
}
