#include "picture/picturefile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "formula/matherror.h"

namespace {

// A model whose function throws below the real axis: a render of it ends early with rows
// that no one wrote.
class FailingModel : public Chromaplane {
 public:
  FailingModel() { CurrentFunction = static_cast<ComplexFunction>(&FailingModel::FailBelow); }
  Complex FailBelow(Complex z) {
    if (z.im < 0) throw std::runtime_error("a failing pixel");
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

  // One thread, so the model that fails is the one evaluated (each pool thread would copy it
  // as a plain Chromaplane).
  FailingModel failing;
  RenderControl oneThread;
  oneThread.Threads = 1;
  EXPECT_EQ(RenderSquare(failing, 50, oneThread, {}, &earlier, &error), PictureResult::Failed);
  EXPECT_EQ(error, "the render ended early");
  EXPECT_EQ(earlier.get(), before);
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
  QImage image(QString::fromStdString(file));
  ASSERT_EQ(image.size(), QSize(64, 64));
  EXPECT_EQ(image.pixel(5, 3), qRgb(pixels[3 * 64 + 5] & 0xFF, (pixels[3 * 64 + 5] >> 8) & 0xFF,
                                    (pixels[3 * 64 + 5] >> 16) & 0xFF));
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir + "')\" = p.png").c_str()), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
