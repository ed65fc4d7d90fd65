#include "model/spheremap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "model/batchevaluator.h"
#include "model/colouring.h"
#include "model/renderpool.h"
#include "model/rowcolourer.h"
#include "model/vectorkernel.h"

namespace {

// Below this many points the pool is not worth waking; the pixels are the same either way.
constexpr int64_t SmallestPoolPicture = 4096;

// The points of one picture, row by row, and the pixels that show no point.
class PointGrid {
 public:
  PointGrid(int32_t width, int32_t height) : Width(width), Height(height) {}
  virtual ~PointGrid() = default;
  // Writes the Width points of row r.
  virtual void Points(int32_t r, double* re, double* im) const = 0;
  // Replaces the pixels of row r that show no point (after they were coloured).
  virtual void Finish(int32_t /*r*/, uint32_t* /*row*/) const {}

  const int32_t Width, Height;
};

class MapGrid : public PointGrid {
 public:
  MapGrid(int32_t width, int32_t height) : PointGrid(width, height), Cos(width), Sin(width) {
    for (int32_t c = 0; c < width; ++c) {
      const double longitude = TexelLongitude(c, width);
      Cos[c] = std::cos(longitude);
      Sin[c] = std::sin(longitude);
    }
  }

  void Points(int32_t r, double* re, double* im) const override {
    // TexelPoint, with the row's modulus and the columns' directions computed once.
    const double m = TexelModulus(r, Height);
    for (int32_t c = 0; c < Width; ++c) {
      re[c] = m * Cos[c];
      im[c] = m * Sin[c];
    }
  }

 private:
  std::vector<double> Cos, Sin;
};

class ViewGrid : public PointGrid {
 public:
  ViewGrid(const SphereOrientation& orientation, int32_t width)
      : PointGrid(width, width), Orientation(orientation) {}

  void Points(int32_t r, double* re, double* im) const override {
    for (int32_t c = 0; c < Width; ++c) {
      SphereVector eye;
      // A pixel off the disc is evaluated at 0 and painted over by Finish.
      const Complex z = OrthographicDirection(c, r, Width, &eye)
                            ? PlanePoint(SphereFromEye(Orientation, eye))
                            : Complex{0.0, 0.0};
      re[c] = z.re;
      im[c] = z.im;
    }
  }

  void Finish(int32_t r, uint32_t* row) const override {
    SphereVector eye;
    for (int32_t c = 0; c < Width; ++c)
      if (!OrthographicDirection(c, r, Width, &eye)) row[c] = SphereBackground;
  }

 private:
  SphereOrientation Orientation;
};

// Colours whole rows of a grid for one thread: point by point with its own copy of the model,
// or a block of points at a time with its own batch evaluator and a kernel, as the flat
// renderer does.
class GridRowWriter {
 public:
  GridRowWriter(const Chromaplane& model, const VectorKernel* kernel, const PointGrid& grid)
      : Model(model),
        Kernel(kernel),
        Grid(grid),
        Colourer(model.RenderColours(), kernel, grid.Width) {
    const int32_t blocks = (grid.Width + BatchEvaluator::BlockSize - 1) / BatchEvaluator::BlockSize;
    const size_t padded = size_t(blocks) * BatchEvaluator::BlockSize;
    Re.resize(padded);
    Im.resize(padded);
    OutRe.resize(padded);
    OutIm.resize(padded);
    if (Kernel == nullptr) return;
    Batch = std::make_unique<BatchEvaluator>(model.Compiler, *Kernel);
  }

  void Write(int32_t r, uint32_t* row) {
    const int32_t W = Grid.Width;
    Grid.Points(r, Re.data(), Im.data());
    if (Kernel == nullptr) {
      for (int32_t c = 0; c < W; ++c) {
        const Complex value = (Model.*Model.CurrentFunction)({Re[c], Im[c]});
        OutRe[c] = value.re;
        OutIm[c] = value.im;
      }
    } else {
      // A short last block is padded with the row's last point, so that a pixel's value does
      // not depend on where it falls in a block.
      std::fill(Re.begin() + W, Re.end(), Re[W - 1]);
      std::fill(Im.begin() + W, Im.end(), Im[W - 1]);
      for (int32_t c0 = 0; c0 < W; c0 += BatchEvaluator::BlockSize) {
        const int32_t n = std::min(BatchEvaluator::BlockSize, W - c0);
        Batch->Evaluate(Re.data() + c0, Im.data() + c0, OutRe.data() + c0, OutIm.data() + c0, n);
      }
    }
    Colourer.Write(OutRe.data(), OutIm.data(), W, row);
    Grid.Finish(r, row);
  }

 private:
  Chromaplane Model;
  const VectorKernel* Kernel;
  const PointGrid& Grid;
  RowColourer Colourer;
  std::unique_ptr<BatchEvaluator> Batch;
  std::vector<double> Re, Im, OutRe, OutIm;
};

bool Cancelled(const RenderControl& control) {
  return control.Cancel != nullptr && control.Cancel->load(std::memory_order_relaxed);
}

RenderOutcome RenderGrid(const Chromaplane& model, const PointGrid& grid, uint32_t* pixels,
                         const RenderControl& control) {
  const int32_t W = grid.Width, H = grid.Height;
  const VectorKernel* kernel =
      model.CurrentFunction == &Chromaplane::CompiledFormula ? KernelFor(control.Engine) : nullptr;
  int32_t threads = control.Threads > 0 ? control.Threads : Chromaplane::DefaultThreads();
  threads = std::min({threads, Chromaplane::MaxThreads, H});
  if (int64_t(W) * H < SmallestPoolPicture) threads = 1;

  std::vector<std::unique_ptr<GridRowWriter>> writers;
  try {
    for (int32_t i = 0; i < threads; ++i)
      writers.push_back(std::make_unique<GridRowWriter>(model, kernel, grid));
  } catch (...) {
    return CurrentRenderFailure();
  }
  std::atomic<int32_t> nextRow{0}, rowsDone{0};
  std::atomic<bool> stop{false};
  std::atomic<RenderOutcome> failure{RenderOutcome::Complete};
  const auto fail = [&](RenderOutcome why) {
    RenderOutcome none = RenderOutcome::Complete;
    failure.compare_exchange_strong(none, why);
    stop = true;
  };
  const std::function<void(int32_t)> work = [&](int32_t index) {
    try {
      GridRowWriter& writer = *writers[size_t(index)];
      for (;;) {
        if (stop.load(std::memory_order_relaxed) || Cancelled(control)) break;
        const int32_t r = nextRow.fetch_add(1, std::memory_order_relaxed);
        if (r >= H) break;
        writer.Write(r, pixels + size_t(r) * size_t(W));
        rowsDone.fetch_add(1, std::memory_order_relaxed);
      }
    } catch (...) {
      fail(CurrentRenderFailure());
    }
  };
  std::function<void()> tick;
  if (control.Progress) {
    tick = [&] {
      if (stop.load()) return;
      try {
        control.Progress(rowsDone.load(), H);
      } catch (...) {
        fail(CurrentRenderFailure());
      }
    };
  }
  if (threads == 1 && !tick) {
    work(0);
  } else {
    try {
      RenderPool::Instance().Run(threads, work, tick, control.ProgressInterval);
    } catch (const std::system_error&) {
      fail(RenderOutcome::Failed);
    } catch (...) {
      fail(CurrentRenderFailure());
    }
  }
  if (rowsDone.load() == H) return RenderOutcome::Complete;
  const RenderOutcome why = failure.load();
  return why != RenderOutcome::Complete ? why : RenderOutcome::Cancelled;
}

bool Finish(RenderOutcome outcome, const RenderControl& control) {
  if (control.Outcome != nullptr) *control.Outcome = outcome;
  return outcome == RenderOutcome::Complete;
}

}  // namespace

bool OrthographicDirection(double c, double r, int32_t width, SphereVector* eye) {
  const double x = (2.0 * c + 1.0 - width) / width;
  const double y = (width - 2.0 * r - 1.0) / width;
  const double d = 1.0 - x * x - y * y;
  if (!(d >= 0.0)) return false;
  *eye = {x, y, std::sqrt(d)};
  return true;
}

bool RenderSphereMap(const Chromaplane& model, uint32_t* pixels, int32_t width, int32_t height,
                     const RenderControl& control) {
  if (width < 1 || height < 1) return Finish(RenderOutcome::Complete, control);
  try {
    return Finish(RenderGrid(model, MapGrid(width, height), pixels, control), control);
  } catch (...) {
    return Finish(CurrentRenderFailure(), control);
  }
}

bool RenderSphereView(const Chromaplane& model, const SphereOrientation& orientation,
                      uint32_t* pixels, int32_t width, const RenderControl& control) {
  if (width < 1) return Finish(RenderOutcome::Complete, control);
  try {
    return Finish(RenderGrid(model, ViewGrid(orientation, width), pixels, control), control);
  } catch (...) {
    return Finish(CurrentRenderFailure(), control);
  }
}
