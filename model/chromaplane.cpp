#include "model/chromaplane.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "model/batchevaluator.h"
#include "model/pixelcolor.h"
#include "model/renderpool.h"
#include "model/vectorkernel.h"

namespace {

constexpr int32_t PresetTableSize = 17;

// Shown in this order in the window's list; entries 5 and 15 stand as the user typed them
// (an unclosed parenthesis, "2i" without "*") and compile by the language's own rules.
const char* const PresetTable[PresetTableSize] = {
    "acos((1+i)*log(sin(z^3-1)/z))",
    "(1+i)*log(sin(z^3-1)/z)",
    "(1+i)*sin(z)",
    "z + z^2/sin(z^4-1)",
    "log(sin(z))",
    "cos(z)/(sin(z^4-1)",
    "(z^2-1) * (z-2-i)^2 / (z^2+2*i)",
    "sin(z)*c(1,2)",
    "sin(1/z)",
    "sin(z)*sin(1/z)",
    "1/sin(1/sin(z))",
    "z",
    "(z^2+1)/(z^2-1)",
    "(z^2+1)/z",
    "(z+3)*(z+1)^2",
    "(z/2)^2*(z+1-2i)*(z+2+2i)/z^3",
    "(z^2)-0.75-(0.2*i)",
};

// Fills whole rows of one render for one thread: with its own copy of the model, point by
// point, or with its own batch evaluator and a kernel, a block of points at a time.
class RowWriter {
 public:
  // xs holds the column points, padded with the last one to whole blocks.
  RowWriter(const Chromaplane& model, const VectorKernel* kernel, const std::vector<double>& xs,
            int32_t W)
      : model_(model), kernel_(kernel), xs_(xs), W_(W) {
    if (kernel_ == nullptr) return;
    batch_ = std::make_unique<BatchEvaluator>(model.Compiler, *kernel_);
    constexpr size_t n = BatchEvaluator::BlockSize;
    ys_.resize(n);
    re_.resize(n);
    im_.resize(n);
    pixels_.resize(n);
  }

  // Writes the W pixels of the row at height y; returns the value at its last pixel.
  Complex Write(double y, uint32_t* row) {
    Complex value{0.0, 0.0};
    if (kernel_ == nullptr) {
      for (int32_t c = 0; c < W_; ++c) {
        value = (model_.*model_.CurrentFunction)({xs_[c], y});
        row[c] = PixelColor(value);
      }
      return value;
    }
    std::fill(ys_.begin(), ys_.end(), y);
    for (int32_t c0 = 0; c0 < W_; c0 += BatchEvaluator::BlockSize) {
      // A short last block is padded with real points rather than taking another path, so a
      // pixel's value does not depend on where it falls in a block.
      const int32_t n = std::min(BatchEvaluator::BlockSize, W_ - c0);
      const int32_t padded = (n + VectorKernel::LaneMultiple - 1) / VectorKernel::LaneMultiple *
                             VectorKernel::LaneMultiple;
      batch_->Evaluate(xs_.data() + c0, ys_.data(), re_.data(), im_.data(), n);
      kernel_->Color(re_.data(), im_.data(), pixels_.data(), padded);
      std::memcpy(row + c0, pixels_.data(), size_t(n) * sizeof(uint32_t));
      value = {re_[n - 1], im_[n - 1]};
    }
    return value;
  }

  // Whether an evaluation set (or found) the compiler's error flag.
  bool Error() const { return kernel_ != nullptr ? batch_->Failed() : model_.Compiler.Error; }

 private:
  Chromaplane model_;
  const VectorKernel* kernel_;
  const std::vector<double>& xs_;
  int32_t W_;
  std::unique_ptr<BatchEvaluator> batch_;
  std::vector<double> ys_, re_, im_;
  std::vector<uint32_t> pixels_;
};

// What a loop on the calling thread does between rows: stop when the render is cancelled, and
// report progress about every ProgressInterval.
class RowPacer {
 public:
  explicit RowPacer(const RenderControl& control) : control_(control) {}

  // False when the render is cancelled; otherwise reports rowsDone when a report is due.
  bool Continue(int32_t rowsDone, int32_t rows) {
    if (control_.Cancel != nullptr && control_.Cancel->load(std::memory_order_relaxed))
      return false;
    if (control_.Progress &&
        std::chrono::steady_clock::now() - lastTick_ >= Chromaplane::ProgressInterval) {
      control_.Progress(rowsDone, rows);
      lastTick_ = std::chrono::steady_clock::now();
    }
    return true;
  }

 private:
  const RenderControl& control_;
  std::chrono::steady_clock::time_point lastTick_ = std::chrono::steady_clock::now();
};

}  // namespace

Chromaplane::Chromaplane()
    : CurrentFunction(&Chromaplane::CompiledFormula),
      PresetIndex(0 % PresetTableSize),
      CurrentPoint{0.0, 0.0},
      CurrentValue{0.0, 0.0},
      Presets(PresetTable),
      PresetCount(PresetTableSize),
      PixelCount(0),
      Compiler() {}

Complex Chromaplane::CompiledFormula(Complex z) {
  return Compiler.Evaluate(z);
}

bool Chromaplane::SetFormula(const std::u16string& text) {
  const bool failed = Compiler.Compile(text);
  CurrentFunction = &Chromaplane::CompiledFormula;
  return failed;
}

void Chromaplane::SelectPreset(int32_t index) {
  // The list only passes selected lines; a negative index counts back from the end instead
  // of addressing no preset.
  int32_t i = index % PresetCount;
  if (i < 0) i += PresetCount;
  PresetIndex = i;
  Compiler.Compile(PresetText(i));
  CurrentFunction = &Chromaplane::CompiledFormula;
}

std::u16string Chromaplane::PresetText(int32_t index) const {
  if (index < 0 || index >= PresetCount) return {};
  const char* text = Presets[index];
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

uint32_t* Chromaplane::RenderPixels(uint32_t* buffer, int32_t W, int32_t H) {
  RenderPixels(buffer, W, H, RenderControl{});
  return buffer;
}

void Chromaplane::SetRegion(const PlaneRegion& region) {
  Region_ = region;
  RightBound = region.Right();
  LeftBound = region.Left();
  TopBound = region.Top();
  BottomBound = region.Bottom();
}

double Chromaplane::ColumnX(int32_t c, int32_t W) const {
  // The span is multiplied by the column first, then divided: pixel centres land exactly on
  // both bounds. A single column divides 0 by 0 and samples at NaN.
  return GridCoordinate(RightBound, LeftBound, c, W);
}

double Chromaplane::RowY(int32_t r, int32_t H) const {
  return GridCoordinate(TopBound, BottomBound, r, H);
}

std::vector<double> Chromaplane::ColumnPoints(int32_t W) {
  const int32_t blocks = (W + BatchEvaluator::BlockSize - 1) / BatchEvaluator::BlockSize;
  std::vector<double> xs(size_t(blocks) * BatchEvaluator::BlockSize);
  for (int32_t c = 0; c < W; ++c) xs[c] = ColumnX(c, W);
  std::fill(xs.begin() + W, xs.end(), xs[W - 1]);
  return xs;
}

bool Chromaplane::RenderPixels(uint32_t* buffer, int32_t W, int32_t H,
                               const RenderControl& control) {
  PixelCount = 0;
  if (W < 1 || H < 1) return true;
  int32_t threads = control.Threads > 0 ? control.Threads : DefaultThreads();
  threads = std::min({threads, MaxThreads, H});
  // The kernels run the compiled program; any other function of the model has only its
  // scalar form.
  const VectorKernel* kernel =
      CurrentFunction == &Chromaplane::CompiledFormula ? KernelFor(control.Engine) : nullptr;
  // Tiny pictures are not worth waking the pool for; the pixels are the same either way.
  if (threads <= 1 || int64_t(W) * H < 4096) {
    if (kernel == nullptr) return RenderRows(buffer, W, H, control);
    return RenderBlockRows(buffer, W, H, control, *kernel);
  }

  const std::vector<double> xs = ColumnPoints(W);
  std::atomic<int32_t> nextRow{0};
  std::atomic<int32_t> rowsDone{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> evaluationError{false};
  Complex lastValue{0.0, 0.0};
  auto cancelled = [&] {
    return control.Cancel != nullptr && control.Cancel->load(std::memory_order_relaxed);
  };

  // A zCompiler is not re-entrant: each worker evaluates with a copy of the whole model, or with
  // its own batch evaluator, made here, before any callback can run a render of this model in
  // between.
  std::vector<std::unique_ptr<RowWriter>> writers;
  try {
    for (int32_t i = 0; i < threads; ++i)
      writers.push_back(std::make_unique<RowWriter>(*this, kernel, xs, W));
  } catch (...) {
    return false;
  }
  const std::function<void(int32_t)> work = [&](int32_t index) {
    try {
      RowWriter& writer = *writers[static_cast<size_t>(index)];
      for (;;) {
        if (stop.load(std::memory_order_relaxed) || cancelled()) break;
        const int32_t r = nextRow.fetch_add(1, std::memory_order_relaxed);
        if (r >= H) break;
        const Complex value = writer.Write(RowY(r, H), buffer + size_t(r) * size_t(W));
        if (r == H - 1) lastValue = value;
        rowsDone.fetch_add(1, std::memory_order_relaxed);
      }
      if (writer.Error()) evaluationError = true;
    } catch (...) {
      // A failing pixel ends the whole render, as it ends the single loop.
      stop = true;
    }
  };
  std::function<void()> tick;
  // A failing callback ends the render early, as it ends the single loop.
  if (control.Progress) {
    tick = [&] {
      if (stop.load()) return;
      try {
        control.Progress(rowsDone.load(), H);
      } catch (...) {
        stop = true;
      }
    };
  }
  try {
    RenderPool::Instance().Run(threads, work, tick, ProgressInterval);
  } catch (const std::system_error&) {
    // Not one thread could be started: the render did not run.
    stop = true;
  }

  if (evaluationError) Compiler.Error = true;
  const bool complete = rowsDone.load() == H;
  // Rows finish out of order; the count says how many pixels were written, wherever they are.
  PixelCount = rowsDone.load() * W;
  if (complete) {
    CurrentPoint = {ColumnX(W - 1, W), RowY(H - 1, H)};
    CurrentValue = lastValue;
    Compiler.Point = CurrentPoint;
  }
  return complete;
}

// The block loop on the calling thread: row after row, as the reference loop, and it leaves the
// model's working state as that loop does (the last pixel written, its value, the count). The
// count is kept here, as in the reference loop.
bool Chromaplane::RenderBlockRows(uint32_t* buffer, int32_t W, int32_t H,
                                  const RenderControl& control, const VectorKernel& kernel) {
  RowPacer pacer(control);
  int32_t written = 0;
  bool complete = true;
  try {
    const std::vector<double> xs = ColumnPoints(W);
    RowWriter writer(*this, &kernel, xs, W);
    for (int32_t r = 0; r < H; ++r) {
      if (!pacer.Continue(r, H)) {
        complete = false;
        break;
      }
      const double y = RowY(r, H);
      CurrentValue = writer.Write(y, buffer + size_t(r) * size_t(W));
      CurrentPoint = {ColumnX(W - 1, W), y};
      Compiler.Point = CurrentPoint;
      written += W;
      PixelCount = written;
      if (writer.Error()) Compiler.Error = true;
    }
  } catch (...) {
    complete = false;
  }
  PixelCount = written;
  return complete;
}

// The reference loop: one thread, pixel after pixel, the model's own compiler. The buffer
// position is counted here, not read back from PixelCount: the progress callback may render
// with this model in between and leave its own count there.
bool Chromaplane::RenderRows(uint32_t* buffer, int32_t W, int32_t H, const RenderControl& control) {
  RowPacer pacer(control);
  int32_t written = 0;
  bool complete = true;
  try {
    for (int32_t r = 0; r < H; ++r) {
      if (!pacer.Continue(r, H)) {
        complete = false;
        break;
      }
      const double y = RowY(r, H);
      for (int32_t c = 0; c < W; ++c) {
        CurrentPoint = {ColumnX(c, W), y};
        CurrentValue = (this->*CurrentFunction)(CurrentPoint);
        buffer[written] = PixelColor(CurrentValue);
        PixelCount = ++written;
      }
    }
  } catch (...) {
    // A failing pixel ends the render; the pixels written so far are the picture.
    complete = false;
  }
  PixelCount = written;
  return complete;
}

int32_t Chromaplane::DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(cores, MaxThreads));
}
