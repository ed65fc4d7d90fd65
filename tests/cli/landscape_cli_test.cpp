// chromaplane-cli render --landscape: the picture is the model's landscape as the camera sees
// it, with its view in its text; a tilted plane looks tilted, a pole is a tower cut flat at the
// cap; bad values are refused naming the option.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/landscape.h"
#include "model/landscapecamera.h"
#include "model/landscaperaster.h"
#include "model/renderengine.h"
#include "picture/picturetext.h"
#include "tests/cli/runtool.h"
#include "tests/pngreader.h"

namespace {

class LandscapeCli : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/chromaplane-landscape-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // render with args; stdout is not kept.
  Result Render(std::vector<std::string> args) {
    args.insert(args.begin(), "render");
    RunOptions options;
    options.stdoutPath = "/dev/null";
    return RunTool(dir_, args, options);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

// The rows (top and bottom) that the surface covers in column x, or false for a column of
// background only.
bool ColumnSpan(const PngImage& image, int32_t x, int32_t* top, int32_t* bottom) {
  *top = -1;
  for (int32_t y = 0; y < image.Height; ++y) {
    if (image.Pixel(x, y) == LandscapeBackground) continue;
    if (*top < 0) *top = y;
    *bottom = y;
  }
  return *top >= 0;
}

// The height on the picture of the surface's left and right edges (its first and last columns
// that show it, a few columns in).
void EdgeHeights(const PngImage& image, int32_t* left, int32_t* right) {
  int32_t first = -1, last = -1, top, bottom;
  for (int32_t x = 0; x < image.Width; ++x)
    if (ColumnSpan(image, x, &top, &bottom)) {
      if (first < 0) first = x;
      last = x;
    }
  ASSERT_GE(first, 0);
  ASSERT_TRUE(ColumnSpan(image, first + 3, &top, &bottom));
  *left = bottom - top;
  ASSERT_TRUE(ColumnSpan(image, last - 3, &top, &bottom));
  *right = bottom - top;
}

TEST_F(LandscapeCli, ThePictureIsTheModelsLandscapeWithItsView) {
  MaskFloatingPointExceptions();
  const struct {
    std::vector<std::string> options;
    double elevation, azimuth;
    HeightScaling scaling;
    std::string text;
  } cases[] = {
      {{}, 35, 30, HeightScaling::Log, "35,30,log"},
      {{"--view", "60,-120", "--height", "atan"}, 60, -120, HeightScaling::Atan, "60,-120,atan"},
      {{"--height=abs", "--view=90,0"}, 90, 0, HeightScaling::Abs, "90,0,abs"},
  };
  for (const auto& c : cases) {
    Chromaplane model;
    model.SetFormula(u"gamma(z)");
    LandscapeCamera camera;
    camera.Width = camera.Height = 96;
    camera.Elevation = c.elevation;
    camera.Azimuth = c.azimuth;
    std::vector<uint32_t> want(96 * 96);
    ASSERT_EQ(DrawLandscape(model, camera, c.scaling, DefaultLandscapeGrid, want.data(), {}),
              RenderOutcome::Complete);
    std::vector<std::string> args{"--width", "96", "--landscape"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("gamma(z)");
    const Result r = Render(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const PngImage image = ReadPng(Path("Chromaplane.png"));
    ASSERT_EQ(image.Error, "");
    EXPECT_TRUE(image.Pixels == want) << c.text;
    EXPECT_EQ(image.TextOf(LandscapeKeyword), c.text);
    EXPECT_EQ(image.TextOf(FormulaKeyword), "gamma(z)");
    // It reopens as the landscape it shows.
    std::string formula, error;
    PlaneRegion region;
    SavedSphereView view;
    ASSERT_TRUE(
        ReadPictureFile(Path("Chromaplane.png"), 512, &formula, &region, &error, nullptr, &view))
        << error;
    EXPECT_TRUE(view.HasLandscape);
    EXPECT_EQ(view.LandscapeElevation, c.elevation);
    EXPECT_EQ(view.LandscapeAzimuth, c.azimuth);
    EXPECT_EQ(view.LandscapeScaling, c.scaling);
  }
  // The flat picture says nothing of a landscape.
  ASSERT_EQ(Render({"--width", "8", "z"}).status, 0);
  EXPECT_EQ(ReadPng(Path("Chromaplane.png")).TextOf(LandscapeKeyword), "");
}

// log |exp(z)| = Re z: a plane rising towards the picture's left edge (its largest Re z). Seen
// from above it is a trapezoid whose nearer, higher edge looks taller; turned half round, the
// high edge is on the right; a constant is a plane that leans nowhere.
TEST_F(LandscapeCli, TheLandscapeOfExpIsAPlaneTiltedByTheView) {
  const struct {
    const char* formula;
    const char* view;
    int leaning;  // +1: taller on the left, -1: on the right, 0: both alike
  } cases[] = {
      {"exp(z)", "90,0", 1},
      {"exp(z)", "90,180", -1},
      {"exp(-z)", "90,0", -1},
      {"2", "90,0", 0},
  };
  for (const auto& c : cases) {
    const Result r = Render({"--width", "200", "--landscape", "--view", c.view, c.formula});
    ASSERT_EQ(r.status, 0) << r.err;
    const PngImage image = ReadPng(Path("Chromaplane.png"));
    ASSERT_EQ(image.Error, "");
    int32_t left = 0, right = 0;
    EdgeHeights(image, &left, &right);
    if (c.leaning > 0) EXPECT_GT(left, right + 4) << c.formula << " " << c.view;
    if (c.leaning < 0) EXPECT_GT(right, left + 4) << c.formula << " " << c.view;
    if (c.leaning == 0) EXPECT_NEAR(left, right, 1) << c.formula << " " << c.view;
  }
  // Seen from in front and above, the far corner on the high side stands higher on the picture.
  for (const char* formula : {"exp(z)", "exp(-z)"}) {
    const Result r = Render({"--width", "200", "--landscape", "--view", "50,0", formula});
    ASSERT_EQ(r.status, 0) << r.err;
    const PngImage image = ReadPng(Path("Chromaplane.png"));
    int32_t leftTop = image.Height, rightTop = image.Height, top, bottom;
    for (int32_t x = 0; x < image.Width; ++x) {
      if (!ColumnSpan(image, x, &top, &bottom)) continue;
      if (x < image.Width / 2)
        leftTop = std::min(leftTop, top);
      else
        rightTop = std::min(rightTop, top);
    }
    if (formula == std::string("exp(z)"))
      EXPECT_LT(leftTop + 10, rightTop);
    else
      EXPECT_LT(rightTop + 10, leftTop);
  }
}

// Seen from low down, the pole of 1/z is a tower: it rises above the plain around it, but no
// pixel of it lies above where the cap's disc is seen.
TEST_F(LandscapeCli, ThePoleOfOneOverZIsATowerCutAtTheCap) {
  MaskFloatingPointExceptions();
  const int32_t width = 300;
  const Result r =
      Render({"--width", std::to_string(width), "--landscape", "--view", "8,0", "1/z"});
  ASSERT_EQ(r.status, 0) << r.err;
  const PngImage image = ReadPng(Path("Chromaplane.png"));
  ASSERT_EQ(image.Error, "");

  Chromaplane model;
  model.SetFormula(u"1/z");
  HeightGrid grid;
  ASSERT_EQ(ComputeHeightGrid(model, DefaultLandscapeGrid, HeightScaling::Log, {}, &grid),
            RenderOutcome::Complete);
  LandscapeCamera camera;
  camera.Width = camera.Height = width;
  camera.Elevation = 8;
  camera.Azimuth = 0;
  // The disc |z| <= e^-cap at the cap's height, with a cell to spare: nothing of the tower is
  // seen above its highest point.
  const double radius = std::exp(-grid.Cap) / 3.0 + 2.0 * 2.0 / (grid.Size - 1);
  double capTop = width, x, y, depth;
  for (int i = 0; i < 360; ++i) {
    const double a = i * Pi.re / 180.0;
    ASSERT_TRUE(camera.Project({radius * std::cos(a), radius * std::sin(a), LandscapeBoxHeight}, &x,
                               &y, &depth));
    capTop = std::min(capTop, y);
  }
  // The plain's own highest point: the box's far corners at the plain's height there.
  int32_t top = width, bottom;
  for (int32_t column = 0; column < width; ++column) {
    int32_t t;
    if (ColumnSpan(image, column, &t, &bottom)) top = std::min(top, t);
  }
  EXPECT_GE(top, int32_t(std::floor(capTop)) - 1);
  // The tower does reach up to the cap: above the middle of the picture, the surface is seen
  // up to within a few pixels of the cap's disc.
  double centreX, centreY;
  ASSERT_TRUE(camera.Project({0, 0, LandscapeBoxHeight}, &centreX, &centreY, &depth));
  int32_t towerTop, towerBottom;
  ASSERT_TRUE(ColumnSpan(image, int32_t(centreX), &towerTop, &towerBottom));
  EXPECT_LE(towerTop, int32_t(capTop) + 4);
  // Beside the tower the plain lies far lower.
  int32_t besideTop, besideBottom;
  ASSERT_TRUE(ColumnSpan(image, int32_t(centreX) + width / 8, &besideTop, &besideBottom));
  EXPECT_GT(besideTop, towerTop + 20);
}

TEST_F(LandscapeCli, OptionsRefuseBadValuesNamingTheOption) {
  const std::string tail = "\nTry 'chromaplane-cli --help' for more information.\n";
  const std::string view =
      "view must be ELEVATION,AZIMUTH in degrees with --landscape, elevation from 5 to 90 and "
      "azimuth from -360 to 360, not '";
  const struct {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--landscape", "--view", "4.9,0"}, view + "4.9,0'"},
      {{"--landscape", "--view", "90.5,0"}, view + "90.5,0'"},
      {{"--landscape", "--view", "30,361"}, view + "30,361'"},
      {{"--landscape", "--view", "nan,0"}, view + "nan,0'"},
      {{"--landscape", "--view", "30"}, view + "30'"},
      {{"--landscape", "--view", ""}, view + "'"},
      {{"--landscape", "--height", "log10"}, "height must be log, atan or abs, not 'log10'"},
      {{"--landscape", "--height", ""}, "height must be log, atan or abs, not ''"},
      {{"--landscape", "--height"}, "option '--height' needs a value"},
      {{"--height", "abs"}, "height needs --landscape"},
      {{"--landscape", "--sphere"}, "choose one of --landscape, --sphere and --sphere-map"},
      {{"--sphere-map", "--landscape"}, "choose one of --landscape, --sphere and --sphere-map"},
      {{"--landscape", "--axes"},
       "axes and legend are drawn on the flat picture, not on the landscape"},
      {{"--landscape", "--legend"},
       "axes and legend are drawn on the flat picture, not on the landscape"},
      {{"--landscape=1"}, "unknown option '--landscape=1'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    if (c.options.back() != "--height") args.push_back("z");
    const Result r = Render(args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, "chromaplane-cli: " + c.message + tail);
    EXPECT_NE(access(Path("Chromaplane.png").c_str(), F_OK), 0) << c.message;
  }
}

}  // namespace
