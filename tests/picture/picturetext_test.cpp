#include "picture/picturetext.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/testing.h"

namespace {

TEST(PictureText, DescribesFormulaAndRegionExactly) {
  const PngTextChunks expected = {{"ChromaplaneFormula", "sin(1/z)"},
                                  {"ChromaplaneCenter", "0.1,-0.3333333333333333"},
                                  {"ChromaplaneExtent", "0.001"}};
  EXPECT_EQ(DescribePicture("sin(1/z)", {{0.1, -1.0 / 3}, 0.001}), expected);
  const PngTextChunks square = {{"ChromaplaneFormula", "z \xE2\x88\x99 2"},
                                {"ChromaplaneCenter", "0,0"},
                                {"ChromaplaneExtent", "3"}};
  EXPECT_EQ(DescribePicture("z \xE2\x88\x99 2", PlaneRegion()), square);
}

TEST(PictureText, ReadsBackWhatItWrote) {
  const PlaneRegion region{{-0.7436438870371587, 0.1318259042053119}, 1.5e-9};
  const std::string formula = "(1+i)*log(sin(z^3-1)/z) \xC3\xA9";
  PngTextChunks chunks = DescribePicture(formula, region);
  chunks.insert(chunks.begin(), {"Software", "Chromaplane 1.0.0"});
  std::string text, error;
  PlaneRegion read;
  ASSERT_TRUE(ReadDescription(chunks, 512, &text, &read, &error)) << error;
  EXPECT_EQ(text, formula);
  EXPECT_TRUE(SameComplex(read.Center, region.Center));
  EXPECT_EQ(read.HalfWidth, region.HalfWidth);
  EXPECT_EQ(error, "");
}

TEST(PictureText, RefusesMissingOrBadParts) {
  struct Case {
    PngTextChunks chunks;
    std::string error;
  };
  const Case cases[] = {
      {{}, "it holds no Chromaplane formula."},
      {{{"Software", "Chromaplane 1.0.0"}, {"Title", "z"}}, "it holds no Chromaplane formula."},
      {{{"ChromaplaneFormula", "z"}}, "it holds a formula but no region."},
      {{{"ChromaplaneFormula", "z"}, {"ChromaplaneCenter", "0,0"}},
       "it holds a formula but no region."},
      {{{"ChromaplaneFormula", "z"}, {"ChromaplaneCenter", "0;0"}, {"ChromaplaneExtent", "3"}},
       "its region cannot be shown: center must be two finite numbers RE,IM, not '0;0'."},
      {{{"ChromaplaneFormula", "z"}, {"ChromaplaneCenter", "0,0"}, {"ChromaplaneExtent", "-3"}},
       "its region cannot be shown: extent must be above 0, not '-3'."},
      {{{"ChromaplaneFormula", "z"}, {"ChromaplaneCenter", "nan,0"}, {"ChromaplaneExtent", "3"}},
       "its region cannot be shown: center must be two finite numbers RE,IM, not 'nan,0'."},
      {{{"ChromaplaneFormula", "z"}, {"ChromaplaneCenter", "0,0"}, {"ChromaplaneExtent", "1e7"}},
       "its region cannot be shown: extent must be at most 1000000, not '1e7'."},
      {{{"ChromaplaneFormula", "z"},
        {"ChromaplaneCenter", "0.5,0"},
        {"ChromaplaneExtent", "1e-15"}},
       "its region cannot be shown: extent '1e-15' is too small around '0.5,0' for 512 pixels: "
       "neighbouring pixels would get the same coordinates."},
  };
  for (const Case& c : cases) {
    std::string text = "unchanged", error;
    PlaneRegion region{{1, 1}, 1};
    EXPECT_FALSE(ReadDescription(c.chunks, 512, &text, &region, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(region, (PlaneRegion{{1, 1}, 1}));
  }
}

}  // namespace
