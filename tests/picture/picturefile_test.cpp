/*
 * Checks both ways to save a picture: SavePng, which writes given pixels and texts, and
 * SavePicture, which first adds the description and the overlays. Tests save into a temporary
 * folder, then decode the result with ReadPng or compare files byte for byte. Failed and cancelled
 * saves are checked by their result, their message or the earlier file still in place.
 */
#include "picture/picturefile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "formula/matherror.h"
#include "model/spheremap.h"
#include "overlay/overlay.h"
#include "tests/pngreader.h"

namespace {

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
  // Opaque pixels with scattered colours, so that swapped rows or channels show. The product is
  // taken before the shift: pixel 1 is 2654435761 >> 8 = 0x9E3779, stored as 0xFF9E3779.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  std::string error;

  std::atomic<bool> cancel{true};
  SaveControl cancelled;
  // The flag is already true when the save begins, so no timing is involved in the cancelling.
  cancelled.Cancel = &cancel;
  EXPECT_EQ(SavePng(file, pixels.data(), 64, {}, cancelled, &error), PictureResult::Cancelled);
  EXPECT_EQ(ReadFile(file), "earlier");

  // PNG does not allow two spaces in a row within a keyword.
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
  // ls -A also lists names that begin with a dot, so a temporary left by any of the three saves
  // would make the comparison fail.
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir + "')\" = p.png").c_str()), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A folder of its own for each test, removed with it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    char pattern[] = "/tmp/chromaplane-save-XXXXXX";
    // Path stays empty if no folder could be made. Tests assert on that first, and the destructor
    // then removes nothing.
    if (mkdtemp(pattern) != nullptr) Path = pattern;
  }
  ~TemporaryFolder() {
    if (!Path.empty()) std::system(("rm -rf '" + Path + "'").c_str());
  }
  std::string Path;
};

// The same size gives the same pixels each time, so a test can call this again to see whether its
// buffer was changed.
std::vector<uint32_t> Pattern(int32_t width, int32_t height) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  return pixels;
}

// The one save path describes, overlays and writes: its file is, byte for byte, the one that
// those steps taken by hand write, whether it draws on a copy or on the buffer it is given; the
// caller's pixels stay plain on the copy.
TEST(SavePicture, IsTheDescribedOverlaidPictureWrittenAsPng) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.Path.empty());
  constexpr int32_t W = 300;
  PictureDescription picture;
  picture.Formula = "sin(1/z)";
  picture.Region = {{0.5, -0.25}, 2};
  picture.Look.Colours.Kind = Colouring::PhasePortrait;
  picture.Look.Axes = true;
  picture.Look.Legend = true;
  const std::vector<uint32_t> pixels = Pattern(W, W);

  std::vector<uint32_t> overlaid = pixels;
  DrawOverlay(overlaid.data(), W, picture.Region, picture.Look);
  ASSERT_NE(overlaid, pixels) << "the overlays draw nothing: the test would prove nothing";
  // The texts must be gathered in this order, description first and look second, because the files
  // are compared byte for byte.
  PngTextChunks text = DescribePicture(picture.Formula, picture.Region);
  DescribeLook(picture.Look, &text);
  std::string error;
  const std::string byHand = folder.Path + "/by-hand.png";
  ASSERT_EQ(SavePng(byHand, overlaid.data(), W, text, {}, &error), PictureResult::Done) << error;

  const std::string copied = folder.Path + "/copied.png";
  // This overload gets a pointer to constant pixels and has to draw the overlays elsewhere; the
  // comparison after it proves that.
  ASSERT_EQ(SavePicture(copied, pixels.data(), W, W, picture, {}, &error), PictureResult::Done)
      << error;
  EXPECT_EQ(pixels, Pattern(W, W));
  std::unique_ptr<uint32_t[]> given(new uint32_t[pixels.size()]);
  std::copy(pixels.begin(), pixels.end(), given.get());
  const std::string drawnOn = folder.Path + "/drawn-on.png";
  // Hands the buffer over for good, so only the file can be examined afterwards.
  ASSERT_EQ(SavePicture(drawnOn, std::move(given), W, W, picture, {}, &error), PictureResult::Done)
      << error;
  EXPECT_EQ(ReadFile(copied), ReadFile(byHand));
  EXPECT_EQ(ReadFile(drawnOn), ReadFile(byHand));
}

// The sphere's pictures carry their projection and view after the look, and get no overlays
// (the axes and the legend belong to the flat picture).
TEST(SavePicture, APictureOfTheSphereSaysHowItIsDrawnAndGetsNoOverlays) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.Path.empty());
  constexpr int32_t W = 200, H = 100;
  PictureDescription picture;
  picture.Formula = "z";
  // Axes are asked for, yet the saved pixels must equal the plain ones; the text still records the
  // setting as "1".
  picture.Look.Axes = true;
  picture.Projection = "orthographic";
  picture.ViewFront = Complex{30, 90};
  const std::vector<uint32_t> pixels = Pattern(W, H);
  const std::string file = folder.Path + "/sphere.png";
  std::string error;
  ASSERT_EQ(SavePicture(file, pixels.data(), W, H, picture, {}, &error), PictureResult::Done)
      << error;
  const PngImage image = ReadPng(file);
  ASSERT_EQ(image.Error, "");
  EXPECT_EQ(image.Width, W);
  EXPECT_EQ(image.Height, H);
  EXPECT_TRUE(image.Pixels == pixels);
  // The centre and extent are the defaults of a region that the test never sets. The comparison
  // covers the order of the texts too, and an entry too many, such as one for the legend, would
  // fail it.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Software", "Chromaplane " CHROMAPLANE_VERSION},
      {FormulaKeyword, "z"},
      {CenterKeyword, "0,0"},
      {ExtentKeyword, "3"},
      {AxesKeyword, "1"},
      {SphereProjectionKeyword, "orthographic"},
      {SphereViewKeyword, "30,90"},
  };
  EXPECT_EQ(image.Text, want);
}

TEST(SavePicture, AFileThatCannotBeWrittenSaysWhy) {
  PictureDescription picture;
  picture.Look.Legend = true;
  const std::vector<uint32_t> pixels = Pattern(300, 300);
  std::string error;
  EXPECT_EQ(SavePicture("/nonexistent-folder/p.png", pixels.data(), 300, 300, picture, {}, &error),
            PictureResult::Failed);
  // Only the start is compared, because the rest is the system's own reason.
  EXPECT_EQ(error.rfind("Cannot write \"/nonexistent-folder/p.png\": ", 0), 0u) << error;
}

}  // namespace
