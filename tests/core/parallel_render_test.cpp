#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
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

// Runs body on a thread of its own; when it has not returned after a generous while, the
// renders are taken to be deadlocked and the program fails at once instead of hanging.
void WithWatchdog(const std::function<void()>& body) {
  constexpr std::chrono::minutes Limit{3};
  std::packaged_task<void()> task(body);
  std::future<void> finished = task.get_future();
  std::thread runner(std::move(task));
  if (finished.wait_for(Limit) == std::future_status::timeout) {
    std::fprintf(stderr, "FAILED: the renders did not finish within 3 minutes (deadlock)\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
  runner.join();
  finished.get();
}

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
// working state as the single loop leaves it. 64 × 64 is the smallest picture that is rendered
// in parallel; 65 and 300 leave uneven shares of rows.
TEST(ParallelRender, MatchesTheSingleThreadedLoopBitForBit) {
  for (int32_t preset = 0; preset < 17; ++preset) {
    for (int32_t w : {64, 65, 300}) {
      const Picture reference = Render(preset, w, 1);
      ASSERT_TRUE(reference.complete);
      for (int32_t threads : {0, 2, 3}) {
        const Picture p = Render(preset, w, threads);
        EXPECT_TRUE(p.complete);
        EXPECT_TRUE(p.pixels == reference.pixels)
            << "preset " << preset << " width " << w << " threads " << threads;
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

// Rows of the buffer that hold any written pixel.
int32_t RowsTouched(const std::vector<uint32_t>& pixels, int32_t w, uint32_t unwritten) {
  int32_t rows = 0;
  for (size_t r = 0; r < pixels.size() / size_t(w); ++r)
    rows += std::any_of(pixels.begin() + r * w, pixels.begin() + (r + 1) * w,
                        [&](uint32_t p) { return p != unwritten; });
  return rows;
}

TEST(ParallelRender, CancelStopsEveryWorkerAndReportsOnTheCallingThread) {
  Chromaplane m;
  m.SelectPreset(0);
  const int32_t w = 1024;
  const uint32_t unwritten = 0x12345678u;
  std::vector<uint32_t> pixels(size_t(w) * w, unwritten);
  std::atomic<bool> cancel{false};
  const std::thread::id caller = std::this_thread::get_id();
  int calls = 0;
  RenderControl control;
  control.Threads = 2;
  control.Engine = RenderEngine::Scalar;
  // A report at the first chance: the calling thread cancels long before the workers are done.
  control.ProgressInterval = std::chrono::milliseconds{0};
  control.Cancel = &cancel;
  control.Progress = [&](int32_t done, int32_t rows) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(rows, w);
    EXPECT_LT(done, rows);
    ++calls;
    cancel = true;
  };
  EXPECT_FALSE(m.RenderPixels(pixels.data(), w, w, control));
  ASSERT_GE(calls, 1);
  EXPECT_LT(m.PixelCount, w * w);
  EXPECT_EQ(m.PixelCount % w, 0);
  // Every row begun was finished and counted before the render returned: a worker still
  // running would leave a row touched but not counted.
  EXPECT_EQ(RowsTouched(pixels, w, unwritten), m.PixelCount / w);
  const std::vector<uint32_t> after = pixels;

  // The pool serves the next render as usual, and meanwhile nothing writes into the first
  // buffer.
  cancel = false;
  std::vector<uint32_t> next(256 * 256);
  RenderControl plain;
  plain.Threads = 2;
  EXPECT_TRUE(m.RenderPixels(next.data(), 256, 256, plain));
  EXPECT_EQ(m.PixelCount, 256 * 256);
  EXPECT_TRUE(after == pixels);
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

// The reference loop and the block loop alike: a report before every row (interval zero), and
// a cancel from the report as row 5 starts.
TEST(SingleThreadRender, CancelledMidwayKeepsTheWholeRowsWrittenAndNothingElse) {
  const int32_t w = 256;
  const Picture reference = Render(0, w, 2);
  for (RenderEngine engine : {RenderEngine::Scalar, RenderEngine::Auto}) {
    SCOPED_TRACE(::testing::Message() << "engine " << int(engine));
    Chromaplane m;
    m.SelectPreset(0);
    const uint32_t sentinel = 0x12345678u;
    std::vector<uint32_t> pixels(size_t(w) * w, sentinel);
    std::atomic<bool> cancel{false};
    std::vector<int32_t> reported;
    RenderControl control;
    control.Threads = 1;
    control.Engine = engine;
    control.ProgressInterval = std::chrono::milliseconds{0};
    control.Cancel = &cancel;
    control.Progress = [&](int32_t done, int32_t rows) {
      EXPECT_EQ(rows, w);
      reported.push_back(done);
      if (done == 5) cancel = true;
    };
    EXPECT_FALSE(m.RenderPixels(pixels.data(), w, w, control));
    EXPECT_EQ(reported, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    // The report comes as a row starts; that row is finished, the next one sees the cancel. The
    // rows written are the top ones, in order, and nothing is written after them.
    EXPECT_EQ(m.PixelCount, 6 * w);
    const auto written = pixels.begin() + m.PixelCount;
    EXPECT_TRUE(std::equal(pixels.begin(), written, reference.pixels.begin()));
    EXPECT_TRUE(std::all_of(written, pixels.end(), [&](uint32_t p) { return p == sentinel; }));
  }
}

// A progress callback may render again, on this model or another one, whether the outer render
// runs on the pool or on the calling thread: both renders finish with their own pictures.
TEST(NestedRender, FromTheProgressCallbackFinishesBothPictures) {
  struct Case {
    int32_t outerThreads;
    int32_t innerThreads;
    bool sameModel;
  };
  const Case cases[] = {
      {2, 2, false}, {2, 2, true}, {2, 1, true}, {1, 2, true}, {1, 1, true},
  };
  const int32_t outerWidth = 1024, innerWidth = 256;
  const Picture outerReference = Render(0, outerWidth, 2);
  const Picture innerReference = Render(8, innerWidth, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "outer threads " << c.outerThreads << ", inner threads " << c.innerThreads
                 << (c.sameModel ? ", same model" : ", other model"));
    WithWatchdog([&] {
      Chromaplane outer, other;
      outer.SelectPreset(0);
      other.SelectPreset(8);
      Chromaplane& inner = c.sameModel ? outer : other;
      std::vector<uint32_t> outerPixels(size_t(outerWidth) * outerWidth, 0u);
      std::vector<uint32_t> innerPixels(size_t(innerWidth) * innerWidth, 0u);
      bool innerComplete = false;
      int nested = 0;
      RenderControl control;
      control.Threads = c.outerThreads;
      // A report at the first chance, long before the outer render is done.
      control.Engine = RenderEngine::Scalar;
      control.ProgressInterval = std::chrono::milliseconds{0};
      control.Progress = [&](int32_t, int32_t) {
        if (nested++ > 0) return;
        // The inner render draws its own formula; the outer one keeps the one it started with.
        const std::u16string before = inner.PresetText(inner.PresetIndex);
        inner.SelectPreset(8);
        RenderControl innerControl;
        innerControl.Threads = c.innerThreads;
        innerComplete =
            inner.RenderPixels(innerPixels.data(), innerWidth, innerWidth, innerControl);
        inner.SetFormula(before);
      };
      EXPECT_TRUE(outer.RenderPixels(outerPixels.data(), outerWidth, outerWidth, control));
      ASSERT_GE(nested, 1) << "the render was over before its first progress report";
      EXPECT_TRUE(innerComplete);
      EXPECT_TRUE(innerPixels == innerReference.pixels);
      EXPECT_TRUE(outerPixels == outerReference.pixels);
      EXPECT_EQ(outer.PixelCount, outerWidth * outerWidth);
      EXPECT_TRUE(SameComplex(outer.CurrentPoint, {-3, -3}));
    });
  }
}

// Two threads render at once, each its own model, several times over: every picture is whole
// and right, whichever of them has the pool.
TEST(ConcurrentRender, TwoThreadsEachGetTheirOwnPicture) {
  const int32_t w = 384;
  const Picture first = Render(0, w, 1);
  const Picture second = Render(12, w, 1);
  WithWatchdog([&] {
    auto renderRepeatedly = [w](int32_t preset, const Picture& expected) {
      Chromaplane m;
      m.SelectPreset(preset);
      for (int round = 0; round < 4; ++round) {
        std::vector<uint32_t> pixels(size_t(w) * w, 0u);
        RenderControl control;
        control.Threads = 2;
        // The calling thread also takes progress reports while the other thread renders.
        control.Progress = [](int32_t, int32_t) {};
        EXPECT_TRUE(m.RenderPixels(pixels.data(), w, w, control));
        EXPECT_TRUE(pixels == expected.pixels) << "preset " << preset << " round " << round;
        EXPECT_EQ(m.PixelCount, w * w);
      }
    };
    std::thread other([&] { renderRepeatedly(12, second); });
    renderRepeatedly(0, first);
    other.join();
  });
}

}  // namespace
