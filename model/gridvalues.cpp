/*
 * Evaluates a function over a grid of points, row by row, on one or more threads. Each worker owns
 * an evaluator with its own buffers and claims rows from a shared atomic counter, then passes a
 * pointer into those buffers to the taker. The count of rows handed over decides the outcome at
 * the end. The overload that fills a vector sizes it first and then runs the other one with a
 * taker that copies each row into place.
 */
#include "model/gridvalues.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "model/batchevaluator.h"
#include "model/renderpool.h"
#include "model/vectorkernel.h"

namespace {

// One thread's evaluator: the kernel's batches when the compiled formula is current (as the
// pixel loop chooses), else a copy of the model point by point.
class RowEvaluator {
 public:
  RowEvaluator(const Chromaplane& model, const VectorKernel* kernel, const PointGrid& grid)
      : Grid(grid) {
    // Rounds up to whole blocks: with blocks of 4, say, a width of 10 needs 3 blocks and 12 slots.
    const int32_t blocks = (grid.Width + BatchEvaluator::BlockSize - 1) / BatchEvaluator::BlockSize;
    const size_t padded = size_t(blocks) * BatchEvaluator::BlockSize;
    Values.resize(size_t(grid.Width));
    Re.resize(padded);
    Im.resize(padded);
    OutRe.resize(padded);
    OutIm.resize(padded);
    if (kernel != nullptr)
      Batch = std::make_unique<BatchEvaluator>(model.Compiler, *kernel);
    else
      Copy.emplace(model);
  }

  // The values of row r, until the next Row.
  const Complex* Row(int32_t r) {
    Complex* out = Values.data();
    const int32_t W = Grid.Width;
    Grid.Points(r, Re.data(), Im.data());
    if (!Batch) {
      for (int32_t c = 0; c < W; ++c) out[c] = (*Copy.*Copy->CurrentFunction)({Re[c], Im[c]});
      return out;
    }
    // Padded with the row's last point, as the pixel loop pads, so each value has its bits.
    std::fill(Re.begin() + W, Re.end(), Re[W - 1]);
    std::fill(Im.begin() + W, Im.end(), Im[W - 1]);
    for (int32_t c0 = 0; c0 < W; c0 += BatchEvaluator::BlockSize) {
      // Only the real points are counted, so the last block may be shorter: 4, 4 and 2 in a width
      // of 10 with blocks of 4.
      const int32_t n = std::min(BatchEvaluator::BlockSize, W - c0);
      Batch->Evaluate(Re.data() + c0, Im.data() + c0, OutRe.data() + c0, OutIm.data() + c0, n);
    }
    for (int32_t c = 0; c < W; ++c) out[c] = {OutRe[c], OutIm[c]};
    return out;
  }

 private:
  const PointGrid& Grid;
  // Exactly one of Batch and Copy is set by the constructor, and Row chooses its path by testing
  // Batch.
  std::unique_ptr<BatchEvaluator> Batch;
  std::optional<Chromaplane> Copy;
  std::vector<double> Re, Im, OutRe, OutIm;
  std::vector<Complex> Values;
};

}  // namespace

RenderOutcome EvaluateGrid(const Chromaplane& model, PointGrid& grid, const GridRowTaker& take,
                           const RenderControl& control) {
  const int32_t W = grid.Width, H = grid.Height;
  if (W < 1 || H < 1) return RenderOutcome::Complete;
  const VectorKernel* kernel =
      model.CurrentFunction == &Chromaplane::CompiledFormula ? KernelFor(control.Engine) : nullptr;
  int32_t threads = control.Threads > 0 ? control.Threads : Chromaplane::DefaultThreads();
  threads = std::min({threads, Chromaplane::MaxThreads, H});
  std::vector<std::unique_ptr<RowEvaluator>> rows;
  try {
    // Runs before any worker starts, and the evaluators are built here too, so running out of
    // memory for them returns before a row is taken.
    grid.Prepare();
    for (int32_t i = 0; i < threads; ++i)
      rows.push_back(std::make_unique<RowEvaluator>(model, kernel, grid));
  } catch (...) {
    return CurrentRenderFailure();
  }
  std::atomic<int32_t> next{0}, done{0};
  std::atomic<bool> stop{false};
  std::atomic<RenderOutcome> failure{RenderOutcome::Complete};
  const auto work = [&](int32_t index) {
    try {
      for (;;) {
        // Tested only between rows: a claimed row is still finished and handed over unless it
        // throws.
        if (stop.load(std::memory_order_relaxed) ||
            (control.Cancel != nullptr && control.Cancel->load(std::memory_order_relaxed)))
          return;
        const int32_t r = next.fetch_add(1, std::memory_order_relaxed);
        if (r >= H) return;
        take(r, rows[size_t(index)]->Row(r));
        done.fetch_add(1, std::memory_order_relaxed);
      }
    } catch (...) {
      RenderOutcome none = RenderOutcome::Complete;
      // Succeeds only while failure is still Complete, so the first failure is the one reported.
      failure.compare_exchange_strong(none, CurrentRenderFailure());
      stop = true;
    }
  };
  if (threads == 1) {
    work(0);
  } else {
    try {
      RenderPool::Instance().Run(threads, work, {}, control.ProgressInterval);
    } catch (...) {
      return RenderOutcome::Failed;
    }
  }
  // A cancel that comes after the last row was claimed still gives Complete, since all H rows were
  // handed over.
  if (done.load() == H) return RenderOutcome::Complete;
  const RenderOutcome why = failure.load();
  return why != RenderOutcome::Complete ? why : RenderOutcome::Cancelled;
}

RenderOutcome EvaluateGrid(const Chromaplane& model, PointGrid& grid, std::vector<Complex>* values,
                           const RenderControl& control) {
  try {
    // A negative size counts as 0, as it would become a huge number in size_t.
    values->resize(size_t(std::max(grid.Width, 0)) * size_t(std::max(grid.Height, 0)));
  } catch (...) {
    return CurrentRenderFailure();
  }
  const GridRowTaker keep = [&](int32_t r, const Complex* row) {
    // Rows fill separate ranges (row 2 of width 5 starts at 10), so threads can copy without a
    // lock.
    std::copy(row, row + grid.Width, values->data() + size_t(r) * size_t(grid.Width));
  };
  return EvaluateGrid(model, grid, keep, control);
}
