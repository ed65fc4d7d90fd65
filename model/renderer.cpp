// Chromaplane::RenderPixels: the engine is chosen, the rows are written on the calling thread or
// by the pool, and the model's working state is finished as the reference loop leaves it.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "model/batchevaluator.h"
#include "model/chromaplane.h"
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

// Re z of every column, padded with the last one to whole blocks.
std::vector<double> ColumnPoints(const Chromaplane& model, int32_t W) {
  const int32_t blocks = (W + BatchEvaluator::BlockSize - 1) / BatchEvaluator::BlockSize;
  std::vector<double> xs(size_t(blocks) * BatchEvaluator::BlockSize);
  for (int32_t c = 0; c < W; ++c) xs[c] = model.ColumnX(c, W);
  std::fill(xs.begin() + W, xs.end(), xs[W - 1]);
  return xs;
}

// Fills whole rows of one render for one thread: with its own copy of the model, point by
// point, or with its own batch evaluator and a kernel, a block of points at a time; then
// colours the row.
class RowWriter {
 public:
  // xs holds the column points, padded with the last one to whole blocks.
  RowWriter(const Chromaplane& model, const VectorKernel* kernel, const std::vector<double>& xs,
            int32_t W)
      : model_(model),
        colourer_(model.RenderColours(), kernel, W),
        kernel_(kernel),
        xs_(xs),
        W_(W),
        re_(xs.size()),
        im_(xs.size()) {
    if (kernel_ == nullptr) return;
    batch_ = std::make_unique<BatchEvaluator>(model.Compiler, *kernel_);
    ys_.resize(BatchEvaluator::BlockSize);
  }

  // Writes the W pixels of the row at height y; returns the value at its last pixel.
  Complex Write(double y, uint32_t* row) {
    if (kernel_ == nullptr) return WritePoints(y, row);
    return WriteBlocks(y, row);
  }

  // Whether an evaluation set (or found) the compiler's error flag.
  bool Error() const { return kernel_ != nullptr ? batch_->Failed() : model_.Compiler.Error; }

 private:
  Complex WritePoints(double y, uint32_t* row) {
    for (int32_t c = 0; c < W_; ++c) {
      const Complex value = (model_.*model_.CurrentFunction)({xs_[c], y});
      re_[c] = value.re;
      im_[c] = value.im;
    }
    colourer_.Write(re_.data(), im_.data(), W_, row);
    return {re_[W_ - 1], im_[W_ - 1]};
  }

  Complex WriteBlocks(double y, uint32_t* row) {
    std::fill(ys_.begin(), ys_.end(), y);
    for (int32_t c0 = 0; c0 < W_; c0 += BatchEvaluator::BlockSize) {
      // A short last block is padded with real points rather than taking another path, so a
      // pixel's value does not depend on where it falls in a block.
      const int32_t n = std::min(BatchEvaluator::BlockSize, W_ - c0);
      batch_->Evaluate(xs_.data() + c0, ys_.data(), re_.data() + c0, im_.data() + c0, n);
    }
    colourer_.Write(re_.data(), im_.data(), W_, row);
    return {re_[W_ - 1], im_[W_ - 1]};
  }

  Chromaplane model_;
  RowColourer colourer_;
  const VectorKernel* kernel_;
  const std::vector<double>& xs_;
  int32_t W_;
  std::unique_ptr<BatchEvaluator> batch_;
  // The row's values, as long as xs: whole blocks.
  std::vector<double> ys_, re_, im_;
};

// What a loop on the calling thread does between rows: stop when the render is cancelled, and
// report progress about every control.ProgressInterval.
class RowPacer {
 public:
  explicit RowPacer(const RenderControl& control) : control_(control) {}

  // False when the render is cancelled; otherwise reports rowsDone when a report is due.
  bool Continue(int32_t rowsDone, int32_t rows) {
    if (control_.Cancel != nullptr && control_.Cancel->load(std::memory_order_relaxed))
      return false;
    if (control_.Progress &&
        std::chrono::steady_clock::now() - lastTick_ >= control_.ProgressInterval) {
      control_.Progress(rowsDone, rows);
      lastTick_ = std::chrono::steady_clock::now();
    }
    return true;
  }

 private:
  const RenderControl& control_;
  std::chrono::steady_clock::time_point lastTick_ = std::chrono::steady_clock::now();
};

// The reference loop: one thread, pixel after pixel, the model's own compiler. The buffer
// position is counted here, not read back from PixelCount: the progress callback may render
// with this model in between and leave its own count there.
RenderOutcome WriteRowsByPoints(Chromaplane& model, uint32_t* buffer, int32_t W, int32_t H,
                                const RenderControl& control) {
  RowPacer pacer(control);
  int32_t written = 0;
  RenderOutcome outcome = RenderOutcome::Complete;
  const ColourOptions colours = model.RenderColours();
  // A pixel's colour may depend on its right neighbour (RowSpreads): each pixel is coloured once
  // the next is known, the last of a row with none, without memory of its own.
  bool pending = false;  // the pixel before written is not yet coloured
  Complex last{0.0, 0.0};
  double toLast = NAN;  // from the pixel before it in its row
  const auto colourLast = [&](double toNext) {
    buffer[written - 1] = PixelInColouring(colours, last, PixelSpread(toLast, toNext));
    toLast = toNext;
    pending = false;
  };
  try {
    for (int32_t r = 0; r < H; ++r) {
      if (!pacer.Continue(r, H)) {
        outcome = RenderOutcome::Cancelled;
        break;
      }
      const double y = model.RowY(r, H);
      toLast = NAN;
      for (int32_t c = 0; c < W; ++c) {
        model.CurrentPoint = {model.ColumnX(c, W), y};
        model.CurrentValue = (model.*model.CurrentFunction)(model.CurrentPoint);
        if (pending) colourLast(ValueDistance(last, model.CurrentValue));
        last = model.CurrentValue;
        pending = true;
        model.PixelCount = ++written;
      }
      if (pending) colourLast(NAN);
    }
  } catch (...) {
    // A failing pixel ends the render; the pixels written so far are the picture.
    if (pending) colourLast(NAN);
    outcome = CurrentRenderFailure();
  }
  model.PixelCount = written;
  return outcome;
}

// The block loop on the calling thread: row after row, as the reference loop, and it leaves the
// model's working state as that loop does (the last pixel written, its value, the count). The
// count is kept here, as in the reference loop.
RenderOutcome WriteRowsByBlocks(Chromaplane& model, uint32_t* buffer, int32_t W, int32_t H,
                                const RenderControl& control, const VectorKernel& kernel) {
  RowPacer pacer(control);
  int32_t written = 0;
  RenderOutcome outcome = RenderOutcome::Complete;
  try {
    const std::vector<double> xs = ColumnPoints(model, W);
    RowWriter writer(model, &kernel, xs, W);
    for (int32_t r = 0; r < H; ++r) {
      if (!pacer.Continue(r, H)) {
        outcome = RenderOutcome::Cancelled;
        break;
      }
      const double y = model.RowY(r, H);
      model.CurrentValue = writer.Write(y, buffer + size_t(r) * size_t(W));
      model.CurrentPoint = {model.ColumnX(W - 1, W), y};
      model.Compiler.Point = model.CurrentPoint;
      written += W;
      model.PixelCount = written;
      if (writer.Error()) model.Compiler.Error = true;
    }
  } catch (...) {
    outcome = CurrentRenderFailure();
  }
  model.PixelCount = written;
  return outcome;
}

// One render on the pool: rows handed out one at a time to threads threads, each with a row
// writer of its own, and progress reported on the calling thread.
class PoolRender {
 public:
  PoolRender(Chromaplane& model, uint32_t* buffer, int32_t W, int32_t H,
             const RenderControl& control)
      : model_(model), buffer_(buffer), W_(W), H_(H), control_(control) {}

  RenderOutcome Render(const VectorKernel* kernel, int32_t threads) {
    try {
      Prepare(kernel, threads);
    } catch (...) {
      return CurrentRenderFailure();
    }
    Run(threads);
    return Finish();
  }

 private:
  // A zCompiler is not re-entrant: each worker evaluates with a copy of the whole model, or
  // with its own batch evaluator, made here, before any callback can run a render of this
  // model in between.
  void Prepare(const VectorKernel* kernel, int32_t threads) {
    xs_ = ColumnPoints(model_, W_);
    writers_.reserve(size_t(threads));
    for (int32_t i = 0; i < threads; ++i)
      writers_.push_back(std::make_unique<RowWriter>(model_, kernel, xs_, W_));
  }

  void Run(int32_t threads) {
    try {
      const std::function<void(int32_t)> work = [this](int32_t index) { Work(index); };
      std::function<void()> tick;
      if (control_.Progress) tick = [this] { Tick(); };
      RenderPool::Instance().Run(threads, work, tick, control_.ProgressInterval);
    } catch (const std::system_error&) {
      // Not one thread could be started: the render did not run.
      Fail(RenderOutcome::Failed);
    } catch (...) {
      Fail(CurrentRenderFailure());
    }
  }

  void Work(int32_t index) {
    try {
      RowWriter& writer = *writers_[size_t(index)];
      for (;;) {
        if (stop_.load(std::memory_order_relaxed) || Cancelled()) break;
        const int32_t r = nextRow_.fetch_add(1, std::memory_order_relaxed);
        if (r >= H_) break;
        const Complex value = writer.Write(model_.RowY(r, H_), buffer_ + size_t(r) * size_t(W_));
        if (r == H_ - 1) lastValue_ = value;
        rowsDone_.fetch_add(1, std::memory_order_relaxed);
      }
      if (writer.Error()) evaluationError_ = true;
    } catch (...) {
      // A failing pixel ends the whole render, as it ends the single loop.
      Fail(CurrentRenderFailure());
    }
  }

  // A failing callback ends the render early, as it ends the single loop.
  void Tick() {
    if (stop_.load()) return;
    try {
      control_.Progress(rowsDone_.load(), H_);
    } catch (...) {
      Fail(CurrentRenderFailure());
    }
  }

  // Stops every worker; the first failure is the one the render reports.
  void Fail(RenderOutcome why) {
    RenderOutcome none = RenderOutcome::Complete;
    failure_.compare_exchange_strong(none, why);
    stop_ = true;
  }

  bool Cancelled() const {
    return control_.Cancel != nullptr && control_.Cancel->load(std::memory_order_relaxed);
  }

  // Leaves the model's working state as the reference loop leaves it after a whole picture.
  // Rows finish out of order; the count says how many pixels were written, wherever they are.
  RenderOutcome Finish() {
    if (evaluationError_) model_.Compiler.Error = true;
    const int32_t rows = rowsDone_.load();
    model_.PixelCount = rows * W_;
    if (rows == H_) {
      model_.CurrentPoint = {model_.ColumnX(W_ - 1, W_), model_.RowY(H_ - 1, H_)};
      model_.CurrentValue = lastValue_;
      model_.Compiler.Point = model_.CurrentPoint;
      return RenderOutcome::Complete;
    }
    const RenderOutcome failure = failure_.load();
    return failure != RenderOutcome::Complete ? failure : RenderOutcome::Cancelled;
  }

  Chromaplane& model_;
  uint32_t* buffer_;
  const int32_t W_, H_;
  const RenderControl& control_;
  std::vector<double> xs_;
  std::vector<std::unique_ptr<RowWriter>> writers_;
  std::atomic<int32_t> nextRow_{0};
  std::atomic<int32_t> rowsDone_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> evaluationError_{false};
  std::atomic<RenderOutcome> failure_{RenderOutcome::Complete};  // Complete: none so far
  Complex lastValue_{0.0, 0.0};
};

}  // namespace

uint32_t* Chromaplane::RenderPixels(uint32_t* buffer, int32_t W, int32_t H) {
  RenderPixels(buffer, W, H, RenderControl{});
  return buffer;
}

bool Chromaplane::RenderPixels(uint32_t* buffer, int32_t W, int32_t H,
                               const RenderControl& control) {
  PixelCount = 0;
  RenderOutcome outcome = RenderOutcome::Complete;
  if (W >= 1 && H >= 1) {
    const VectorKernel* kernel = ChooseKernel(*this, control.Engine);
    const int32_t threads = ChooseThreads(control, W, H);
    if (threads > 1)
      outcome = PoolRender(*this, buffer, W, H, control).Render(kernel, threads);
    else if (kernel != nullptr)
      outcome = WriteRowsByBlocks(*this, buffer, W, H, control, *kernel);
    else
      outcome = WriteRowsByPoints(*this, buffer, W, H, control);
  }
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
