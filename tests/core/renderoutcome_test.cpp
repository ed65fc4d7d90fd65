// Why a render stopped: the outcome that RenderPixels reports beside its bool, with memory that
// runs out told apart from every other failure. Memory is made to run out for real: this test
// program replaces the global operator new, which fails every allocation, on any thread, while
// FailingAllocations is set.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

#include "model/chromaplane.h"
#include "model/vectorkernel.h"

namespace {

std::atomic<bool> FailingAllocations{false};

}  // namespace

void* operator new(size_t size) {
  if (FailingAllocations.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

// While it lives, every allocation fails.
struct NoMemory {
  NoMemory() { FailingAllocations = true; }
  ~NoMemory() { FailingAllocations = false; }
  NoMemory(const NoMemory&) = delete;
  NoMemory& operator=(const NoMemory&) = delete;
};

// A model whose function throws what it is told to, below the real axis. Rendered on one
// thread only: the pool's threads would each copy it as a plain Chromaplane.
class ThrowingModel : public Chromaplane {
 public:
  explicit ThrowingModel(bool memory) : memory_(memory) {
    CurrentFunction = static_cast<ComplexFunction>(&ThrowingModel::ThrowBelow);
  }
  Complex ThrowBelow(Complex z) {
    if (z.im >= 0) return z;
    if (memory_) throw std::bad_alloc();
    throw std::runtime_error("a failing pixel");
  }

 private:
  bool memory_;
};

constexpr uint32_t Unwritten = 0x12345678u;  // no pixel colour: its top byte is not 0xFF

struct Rendered {
  bool result;
  RenderOutcome outcome;
  int32_t pixelCount;
  std::vector<uint32_t> pixels;
};

Rendered Render(Chromaplane& model, int32_t w, RenderControl control) {
  Rendered r{false, RenderOutcome::Complete, 0, std::vector<uint32_t>(size_t(w) * w, Unwritten)};
  r.outcome = RenderOutcome::Cancelled;  // to see that the render sets it
  control.Outcome = &r.outcome;
  r.result = model.RenderPixels(r.pixels.data(), w, w, control);
  r.pixelCount = model.PixelCount;
  return r;
}

TEST(RenderOutcome, CompleteAndCancelledOnEveryPath) {
  for (int32_t threads : {1, 2})
    for (RenderEngine engine : {RenderEngine::Scalar, RenderEngine::Auto}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, engine " << int(engine));
      Chromaplane model;
      model.SelectPreset(1);
      RenderControl control;
      control.Threads = threads;
      control.Engine = engine;
      const Rendered whole = Render(model, 96, control);
      EXPECT_TRUE(whole.result);
      EXPECT_EQ(whole.outcome, RenderOutcome::Complete);

      std::atomic<bool> cancel{true};
      control.Cancel = &cancel;
      const Rendered cancelled = Render(model, 96, control);
      EXPECT_FALSE(cancelled.result);
      EXPECT_EQ(cancelled.outcome, RenderOutcome::Cancelled);
    }
}

// A pixel that throws ends the render on the calling thread; bad_alloc says that memory ran out,
// anything else that the render failed. The rows above the axis stay written.
TEST(RenderOutcome, AThrowingPixelSaysWhetherMemoryRanOut) {
  for (bool memory : {true, false}) {
    ThrowingModel model(memory);
    RenderControl control;
    control.Threads = 1;
    const Rendered r = Render(model, 5, control);
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.outcome, memory ? RenderOutcome::NoMemory : RenderOutcome::Failed);
    // Rows 0 to 2 lie on or above the axis; row 3 fails at its first pixel.
    EXPECT_EQ(r.pixelCount, 15);
    EXPECT_NE(r.pixels[14], Unwritten);
    EXPECT_EQ(r.pixels[15], Unwritten);
  }
}

TEST(RenderOutcome, AProgressCallbackOutOfMemoryEndsTheRenderSaying) {
  for (RenderEngine engine : {RenderEngine::Scalar, RenderEngine::Auto}) {
    Chromaplane model;
    model.SelectPreset(1);
    RenderControl control;
    control.Threads = 1;
    control.Engine = engine;
    control.ProgressInterval = std::chrono::milliseconds{0};
    control.Progress = [](int32_t done, int32_t) {
      if (done == 2) throw std::bad_alloc();
    };
    const Rendered r = Render(model, 96, control);
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.outcome, RenderOutcome::NoMemory);
    EXPECT_EQ(r.pixelCount, 2 * 96);
  }
}

// The row writers' buffers (and the column points) are allocated before a row is written: when
// they cannot be had, nothing is written and the render says that memory ran out. The reference
// loop on the calling thread needs no memory of its own and finishes.
TEST(RenderOutcome, BuffersThatCannotBeHadAreReportedAsNoMemory) {
  struct Case {
    int32_t threads;
    RenderEngine engine;
    bool needsMemory;
  };
  const bool kernel = KernelFor(RenderEngine::Auto) != nullptr;
  const Case cases[] = {
      {2, RenderEngine::Scalar, true},
      {2, RenderEngine::Auto, true},
      {1, RenderEngine::Auto, kernel},
      {1, RenderEngine::Scalar, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.threads << " threads, engine " << int(c.engine));
    Chromaplane model;
    model.SelectPreset(1);
    RenderControl control;
    control.Threads = c.threads;
    control.Engine = c.engine;
    std::vector<uint32_t> pixels(128 * 128, Unwritten);
    RenderOutcome outcome = RenderOutcome::Cancelled;
    control.Outcome = &outcome;
    bool result = false;
    {
      NoMemory noMemory;
      result = model.RenderPixels(pixels.data(), 128, 128, control);
    }
    if (c.needsMemory) {
      EXPECT_FALSE(result);
      EXPECT_EQ(outcome, RenderOutcome::NoMemory);
      EXPECT_EQ(model.PixelCount, 0);
      EXPECT_TRUE(
          std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == Unwritten; }));
    } else {
      EXPECT_TRUE(result);
      EXPECT_EQ(outcome, RenderOutcome::Complete);
    }
    // Memory back, the same model renders the whole picture.
    EXPECT_TRUE(model.RenderPixels(pixels.data(), 128, 128, control));
    EXPECT_EQ(outcome, RenderOutcome::Complete);
  }
}

}  // namespace
