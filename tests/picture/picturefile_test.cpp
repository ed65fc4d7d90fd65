#include "picture/picturefile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "formula/matherror.h"
#include "tests/pngreader.h"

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

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SavePng, WritesTheFileOrLeavesTheEarlierOneWhole) {
  char pattern[] = "/tmp/chromaplane-save-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, file = dir + "/p.png";
  {
    std::ofstream earlier(file);
    earlier << "earlier";
  }
  std::vector<uint32_t> pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  std::string error;

  std::atomic<bool> cancel{true};
  SaveControl cancelled;
  cancelled.Cancel = &cancel;
  EXPECT_EQ(SavePng(file, pixels.data(), 64, {}, cancelled, &error), PictureResult::Cancelled);
  EXPECT_EQ(ReadFile(file), "earlier");

  EXPECT_EQ(SavePng(file, pixels.data(), 64, {{"bad  keyword", "x"}}, {}, &error),
            PictureResult::Failed);
  EXPECT_EQ(error, "Cannot write \"" + file + "\": \"bad  keyword\" is not a PNG text keyword");
  EXPECT_EQ(ReadFile(file), "earlier");

  ASSERT_EQ(SavePng(file, pixels.data(), 64, {}, {}, &error), PictureResult::Done) << error;
  const PngImage image = ReadPng(file);
  ASSERT_EQ(image.Error, "");
  ASSERT_EQ(image.Width, 64);
  ASSERT_EQ(image.Height, 64);
  EXPECT_TRUE(image.Pixels == pixels);
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir + "')\" = p.png").c_str()), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
