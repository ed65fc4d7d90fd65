// A render into a buffer of its own: the buffer is handed over only when the picture is
// complete, and every outcome has its result and its sentence.

#include "model/picturerender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "formula/matherror.h"

namespace {

// A model whose function throws below the real axis: a render of it ends early with rows
// that no one wrote. Rendered on one thread, so the model that fails is the one evaluated (each
// pool thread would copy it as a plain Chromaplane).
class FailingModel : public Chromaplane {
 public:
  FailingModel() { CurrentFunction = static_cast<ComplexFunction>(&FailingModel::FailBelow); }
  Complex FailBelow(Complex z) {
    if (z.im < 0) throw std::runtime_error("a failing pixel");
    return z;
  }
};

// The same, out of memory below the real axis.
class MemoryLessModel : public Chromaplane {
 public:
  MemoryLessModel() { CurrentFunction = static_cast<ComplexFunction>(&MemoryLessModel::FailBelow); }
  Complex FailBelow(Complex z) {
    if (z.im < 0) throw std::bad_alloc();
    return z;
  }
};

TEST(RenderSquare, DoneGivesThePictureOfTheModel) {
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SelectPreset(1);
  std::unique_ptr<uint32_t[]> pixels;
  std::string error;
  ASSERT_EQ(RenderSquare(model, 100, RenderControl{}, {}, &pixels, &error), PictureResult::Done);
  std::vector<uint32_t> reference(100 * 100);
  model.RenderPixels(reference.data(), 100, 100);
  EXPECT_EQ(std::vector<uint32_t>(pixels.get(), pixels.get() + 100 * 100), reference);
}

TEST(RenderSquare, CancelledAndFailedRendersLeaveTheCallersBufferAlone) {
  MaskFloatingPointExceptions();
  std::unique_ptr<uint32_t[]> earlier(new uint32_t[1]{42});
  const uint32_t* before = earlier.get();
  std::string error;

  Chromaplane model;
  std::atomic<bool> cancel{true};
  RenderControl cancelled;
  cancelled.Cancel = &cancel;
  EXPECT_EQ(RenderSquare(model, 200, cancelled, {}, &earlier, &error), PictureResult::Cancelled);
  EXPECT_EQ(earlier.get(), before);

  FailingModel failing;
  RenderOutcome outcome = RenderOutcome::Complete;
  RenderControl oneThread;
  oneThread.Threads = 1;
  oneThread.Outcome = &outcome;
  EXPECT_EQ(RenderSquare(failing, 50, oneThread, {}, &earlier, &error), PictureResult::Failed);
  EXPECT_EQ(error, "the render ended early");
  EXPECT_EQ(outcome, RenderOutcome::Failed);
  EXPECT_EQ(earlier.get(), before);
  EXPECT_EQ(earlier[0], 42u);
}

// Memory that runs out during the render is reported as such, not as a render that ended early.
TEST(RenderSquare, MemoryRunningOutInTheRenderSaysSo) {
  MaskFloatingPointExceptions();
  std::unique_ptr<uint32_t[]> earlier(new uint32_t[1]{42});
  MemoryLessModel model;
  RenderOutcome outcome = RenderOutcome::Complete;
  RenderControl control;
  control.Threads = 1;
  control.Outcome = &outcome;
  std::string error;
  EXPECT_EQ(RenderSquare(model, 50, control, {}, &earlier, &error), PictureResult::Failed);
  EXPECT_EQ(error, "not enough memory for 50 x 50 pixels");
  EXPECT_EQ(outcome, RenderOutcome::NoMemory);
  EXPECT_EQ(earlier[0], 42u);
}

struct ResultCase {
  RenderOutcome outcome;
  PictureResult result;
  const char* error;  // "" when none is set
};

TEST(RenderResult, EachOutcomeHasItsResultAndSentence) {
  // clang-format off
  const ResultCase cases[] = {
      {RenderOutcome::Complete,  PictureResult::Done,      ""},
      {RenderOutcome::Cancelled, PictureResult::Cancelled, ""},
      {RenderOutcome::NoMemory,  PictureResult::Failed,    "not enough memory for 2048 x 1024 pixels"},
      {RenderOutcome::Failed,    PictureResult::Failed,    "the render ended early"},
  };
  // clang-format on
  for (const ResultCase& c : cases) {
    std::string error;
    EXPECT_EQ(RenderResult(c.outcome, 2048, 1024, &error), c.result);
    EXPECT_EQ(error, c.error);
  }
}

// Any picture, not only the square: the buffer has the asked size and comes back complete, and
// a render that fails says so in the picture's own size.
TEST(RenderIntoNewBuffer, HandsOverTheBufferOfAWholePictureOnly) {
  std::unique_ptr<uint32_t[]> pixels;
  std::string error;
  const PictureRender fill = [](uint32_t* buffer, const RenderControl& told) {
    std::fill(buffer, buffer + 6 * 2, 7u);
    *told.Outcome = RenderOutcome::Complete;
  };
  ASSERT_EQ(RenderIntoNewBuffer(6, 2, RenderControl{}, {}, fill, &pixels, &error),
            PictureResult::Done);
  EXPECT_EQ(std::vector<uint32_t>(pixels.get(), pixels.get() + 12), std::vector<uint32_t>(12, 7u));

  std::unique_ptr<uint32_t[]> earlier(new uint32_t[1]{42});
  const PictureRender failing = [](uint32_t*, const RenderControl& told) {
    *told.Outcome = RenderOutcome::NoMemory;
  };
  RenderOutcome outcome = RenderOutcome::Complete;
  RenderControl control;
  control.Outcome = &outcome;
  EXPECT_EQ(RenderIntoNewBuffer(6, 2, control, {}, failing, &earlier, &error),
            PictureResult::Failed);
  EXPECT_EQ(error, "not enough memory for 6 x 2 pixels");
  EXPECT_EQ(outcome, RenderOutcome::NoMemory);
  EXPECT_EQ(earlier[0], 42u);
}

}  // namespace
