#include "video/animation.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formula/matherror.h"
#include "model/chromaplane.h"

namespace {

// Frame k's position: even steps up to the end, and with bounce back down without repeating
// either end (the loop's next frame is the first).
TEST(AnimationSweep, PositionsOfEachFrame) {
  const struct {
    int32_t frames;
    bool bounce;
    std::vector<double> positions;
  } cases[] = {
      {5, false, {0, 0.25, 0.5, 0.75, 1}},
      {5, true, {0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25}},
      {2, true, {0, 1}},
      {1, true, {0}},
      {1, false, {0}},
  };
  for (const auto& c : cases) {
    AnimationSweep sweep;
    sweep.Frames = c.frames;
    sweep.Bounce = c.bounce;
    ASSERT_EQ(AnimationLength(sweep), int32_t(c.positions.size()));
    for (int32_t k = 0; k < AnimationLength(sweep); ++k)
      EXPECT_EQ(SweepPosition(sweep, k), c.positions[size_t(k)])
          << c.frames << (c.bounce ? " bounce" : "") << " frame " << k;
  }
}

// The ends are the values given, bit for bit, even where the blend would round (0.1 to 0.7).
TEST(AnimationSweep, TheEndsAreExactAndTheMiddleIsLinear) {
  const ParameterSweep sweep{"a", {0.1, -0.3}, {0.7, 0.2}};
  EXPECT_EQ(SweepValue(sweep, 0.0).re, 0.1);
  EXPECT_EQ(SweepValue(sweep, 0.0).im, -0.3);
  EXPECT_EQ(SweepValue(sweep, 1.0).re, 0.7);
  EXPECT_EQ(SweepValue(sweep, 1.0).im, 0.2);
  EXPECT_DOUBLE_EQ(SweepValue(sweep, 0.5).re, 0.4);
  EXPECT_DOUBLE_EQ(SweepValue(sweep, 0.5).im, -0.05);
}

// Only declared parameters sweep, each once; the others keep their values in every frame.
TEST(AnimationSweep, SweepsNameDeclaredParametersOnce) {
  ParameterSet base;
  ASSERT_EQ(base.Declare("a"), "");
  ASSERT_EQ(base.Declare("B", {2.0, 0.0}), "");
  AnimationSweep sweep;
  sweep.Sweeps = {{"b", {0.0, 0.0}, {1.0, 1.0}}};
  sweep.Frames = 3;
  EXPECT_EQ(CheckSweeps(base, sweep), "");
  const ParameterSet middle = FrameParameters(base, sweep, 1);
  EXPECT_EQ(middle.Value(0).re, 0.0);
  EXPECT_EQ(middle.Value(1).re, 0.5);
  EXPECT_EQ(middle.Value(1).im, 0.5);
  sweep.Sweeps.push_back({"B", {0.0, 0.0}, {1.0, 0.0}});
  EXPECT_EQ(CheckSweeps(base, sweep), "parameter 'B' is swept twice");
  sweep.Sweeps = {{"c", {0.0, 0.0}, {1.0, 0.0}}};
  EXPECT_EQ(CheckSweeps(base, sweep), "parameter 'c' is not declared");
}

// WriteAnimation leaves the model's values as they were, whether it wrote or refused.
TEST(AnimationSweep, TheModelKeepsItsValues) {
  MaskFloatingPointExceptions();
  char pattern[] = "/tmp/chromaplane-sweep-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  Chromaplane model;
  ASSERT_EQ(model.DeclareParameter("a", {0.5, 0.0}), "");
  model.SetFormula(u"z-a");
  AnimationPicture picture;
  picture.Width = 8;
  AnimationSweep sweep;
  sweep.Sweeps = {{"a", {0.0, 0.0}, {1.0, 0.0}}};
  sweep.Frames = 3;
  std::string error;
  EXPECT_EQ(WriteAnimation(model, {}, picture, sweep, dir + "/f/", {}, &error), PictureResult::Done)
      << error;
  EXPECT_EQ(model.Parameters().Value(0).re, 0.5);
  sweep.Sweeps = {{"b", {0.0, 0.0}, {1.0, 0.0}}};
  EXPECT_EQ(WriteAnimation(model, {}, picture, sweep, dir + "/g/", {}, &error),
            PictureResult::Failed);
  EXPECT_EQ(error, "parameter 'b' is not declared");
  EXPECT_EQ(model.Parameters().Value(0).re, 0.5);
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  EXPECT_EQ(names, std::vector<std::string>{"f"});
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
