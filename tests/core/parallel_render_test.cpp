#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/chromaplane.h"
#include "model/pixelcolor.h"
#include "tests/core/testing.h"

namespace {

struct Picture {
  std::vector<uint32_t> pixels;
  int32_t pixelCount;
  Complex point, value;
  bool complete;
};

Picture Render(int32_t preset, int32_t w, int32_t threads) {
  Chromaplane m;
  m.SelectPreset(preset);
  Picture p{std::vector<uint32_t>(size_t(w) * size_t(w), 0u), 0, {}, {}, false};
  RenderControl control;
  control.Threads = threads;
  p.complete = m.RenderPixels(p.pixels.data(), w, w, control);
  p.pixelCount = m.PixelCount;
  p.point = m.CurrentPoint;
  p.value = m.CurrentValue;
  return p;
}

// The parallel render must give the single loop's picture bit for bit, and leave the model's
// working state as the single loop leaves it.
TEST(ParallelRender, MatchesTheSingleThreadedLoopBitForBit) {
  for (int32_t preset = 0; preset < 17; ++preset) {
    for (int32_t w : {1, 2, 65, 300}) {
      const Picture reference = Render(preset, w, 1);
      ASSERT_TRUE(reference.complete);
      for (int32_t threads : {0, 3}) {
        const Picture p = Render(preset, w, threads);
        EXPECT_TRUE(p.complete);
        EXPECT_TRUE(p.pixels == reference.pixels) << "preset " << preset << " width " << w << " threads " << threads;
        EXPECT_EQ(p.pixelCount, reference.pixelCount);
        EXPECT_TRUE(SameComplex(p.point, reference.point));
        EXPECT_TRUE(SameComplex(p.value, reference.value));
      }
    }
  }
}

TEST(ParallelRender, PassesAnEvaluationErrorBackToTheModel) {
  Chromaplane m;
  m.SetFormula(u"z+abs(z)");
  ASSERT_FALSE(m.Compiler.Error);
  std::vector<uint32_t> pixels(128 * 128);
  m.RenderPixels(pixels.data(), 128, 128);
  EXPECT_TRUE(m.Compiler.Error);
  EXPECT_EQ(pixels[0], BlackPixel);
}

TEST(ParallelRender, CancelStopsEveryWorkerAndReportsOnTheCallingThread) {
  Chromaplane m;
  m.SelectPreset(0);
  const int32_t w = 4096;
  std::vector<uint32_t> pixels(size_t(w) * w, 0u);
  std::atomic<bool> cancel{false};
  const std::thread::id caller = std::this_thread::get_id();
  int calls = 0;
  RenderControl control;
  control.Cancel = &cancel;
  control.Progress = [&](int32_t done, int32_t rows) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(rows, w);
    EXPECT_LT(done, rows);
    ++calls;
    cancel = true;
  };
  EXPECT_FALSE(m.RenderPixels(pixels.data(), w, w, control));
  EXPECT_GE(calls, 1);
  EXPECT_LT(m.PixelCount, w * w);
  EXPECT_EQ(m.PixelCount % w, 0);
  // Nothing writes into the buffer once the render has returned.
  const std::vector<uint32_t> after = pixels;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(after == pixels);

  // The pool serves the next render as usual.
  cancel = false;
  std::vector<uint32_t> small(64 * 64);
  RenderControl plain;
  EXPECT_TRUE(m.RenderPixels(small.data(), 64, 64, plain));
  EXPECT_EQ(m.PixelCount, 64 * 64);
}

TEST(ParallelRender, CancelledBeforeItStartsWritesNothing) {
  for (int32_t threads : {1, 2}) {
    Chromaplane m;
    m.SelectPreset(1);
    std::vector<uint32_t> pixels(256 * 256, 7u);
    std::atomic<bool> cancel{true};
    RenderControl control;
    control.Threads = threads;
    control.Cancel = &cancel;
    EXPECT_FALSE(m.RenderPixels(pixels.data(), 256, 256, control));
    EXPECT_EQ(m.PixelCount, 0);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 7u; }));
  }
}

}  // namespace
