#include "model/chromaplane.h"

#include <algorithm>
#include <thread>

#include "model/pixelcolor.h"
#include "model/renderpool.h"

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

Complex Chromaplane::CompiledFormula(Complex z) { return Compiler.Evaluate(z); }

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

bool Chromaplane::RenderPixels(uint32_t* buffer, int32_t W, int32_t H, const RenderControl& control) {
  PixelCount = 0;
  if (W < 1 || H < 1) return true;
  int32_t threads = control.Threads > 0 ? control.Threads : DefaultThreads();
  threads = std::min({threads, MaxThreads, H});
  // Tiny pictures are not worth waking the pool for; the pixels are the same either way.
  if (threads <= 1 || int64_t(W) * H < 4096) return RenderRows(buffer, W, H, control);

  std::atomic<int32_t> nextRow{0};
  std::atomic<int32_t> rowsDone{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> evaluationError{false};
  Complex lastValue{0.0, 0.0};
  auto cancelled = [&] { return control.Cancel != nullptr && control.Cancel->load(std::memory_order_relaxed); };

  const std::function<void(int32_t)> work = [&](int32_t) {
    try {
      // A zCompiler is not re-entrant: each worker evaluates with a copy of the whole model.
      Chromaplane local(*this);
      for (;;) {
        if (stop.load(std::memory_order_relaxed) || cancelled()) break;
        const int32_t r = nextRow.fetch_add(1, std::memory_order_relaxed);
        if (r >= H) break;
        const double y = RowY(r, H);
        uint32_t* row = buffer + size_t(r) * size_t(W);
        Complex value{0.0, 0.0};
        for (int32_t c = 0; c < W; ++c) {
          value = (local.*CurrentFunction)({ColumnX(c, W), y});
          row[c] = PixelColor(value);
        }
        if (r == H - 1) lastValue = value;
        rowsDone.fetch_add(1, std::memory_order_relaxed);
      }
      if (local.Compiler.Error) evaluationError = true;
    } catch (...) {
      // A failing pixel ends the whole render, as it ends the single loop.
      stop = true;
    }
  };
  std::function<void()> tick;
  if (control.Progress) tick = [&] { control.Progress(rowsDone.load(), H); };
  RenderPool::Instance().Run(threads, work, tick, ProgressInterval);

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

// The reference loop: one thread, pixel after pixel, the model's own compiler.
bool Chromaplane::RenderRows(uint32_t* buffer, int32_t W, int32_t H, const RenderControl& control) {
  auto lastTick = std::chrono::steady_clock::now();
  try {
    for (int32_t r = 0; r < H; ++r) {
      if (control.Cancel != nullptr && control.Cancel->load(std::memory_order_relaxed)) return false;
      if (control.Progress && std::chrono::steady_clock::now() - lastTick >= ProgressInterval) {
        control.Progress(r, H);
        lastTick = std::chrono::steady_clock::now();
      }
      const double y = RowY(r, H);
      for (int32_t c = 0; c < W; ++c) {
        CurrentPoint = {ColumnX(c, W), y};
        CurrentValue = (this->*CurrentFunction)(CurrentPoint);
        buffer[PixelCount] = PixelColor(CurrentValue);
        ++PixelCount;
      }
    }
  } catch (...) {
    // A failing pixel ends the render; the pixels written so far are the picture.
    return false;
  }
  return true;
}

int32_t Chromaplane::DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(cores, MaxThreads));
}
