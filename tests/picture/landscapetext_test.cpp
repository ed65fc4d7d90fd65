// The landscape's view in a saved picture's text: written exactly, read back, and refused when
// it is not a view the landscape can show.

#include <gtest/gtest.h>

#include <string>

#include "model/landscape.h"
#include "picture/picturetext.h"

namespace {

TEST(LandscapeText, ViewsAreWrittenExactlyAndReadBack) {
  const struct {
    double elevation, azimuth;
    HeightScaling scaling;
    std::string text;
  } cases[] = {
      {35, 30, HeightScaling::Log, "35,30,log"},
      {5, -360, HeightScaling::Atan, "5,-360,atan"},
      {90, 0.1, HeightScaling::Abs, "90,0.1,abs"},
      {47.123456789012345, -0.0, HeightScaling::Log, "47.123456789012344,-0,log"},
  };
  for (const auto& c : cases) {
    // The last row's ...345 and ...344 are the same double, so its text differs from the source
    // yet reads back equal. EXPECT_EQ takes -0.0 and 0.0 as equal, so only this comparison of the
    // text notices a lost sign.
    EXPECT_EQ(WriteLandscapeView(c.elevation, c.azimuth, c.scaling), c.text);
    double elevation = 0, azimuth = 0;
    HeightScaling scaling = HeightScaling::Log;
    ASSERT_TRUE(ReadLandscapeView(c.text, &elevation, &azimuth, &scaling)) << c.text;
    EXPECT_EQ(elevation, c.elevation);
    EXPECT_EQ(azimuth, c.azimuth);
    EXPECT_EQ(scaling, c.scaling);
  }
}

TEST(LandscapeText, ViewsThatCannotBeShownAreRefused) {
  for (const char* text :
       {"", "35,30", "35,30,", "35,30,linear", "35,30,LOG", "4.9,0,log", "90.5,0,log", "30,361,log",
        "nan,0,log", "30,inf,log", "30,0,log,x", "30;0;log", " 30,0,log"}) {
    // Starting values that a refused text must leave as they are, even when its first numbers are
    // good, as in "35,30,linear". The limits show against the views accepted above: an elevation
    // of 5 or 90 passes, 4.9 and 90.5 do not.
    double elevation = 1, azimuth = 2;
    HeightScaling scaling = HeightScaling::Atan;
    EXPECT_FALSE(ReadLandscapeView(text, &elevation, &azimuth, &scaling)) << text;
    EXPECT_EQ(elevation, 1);
    EXPECT_EQ(azimuth, 2);
    EXPECT_EQ(scaling, HeightScaling::Atan);
  }
}

}  // namespace
