/*
 * Pins down how a picture's formula, region and look become PNG text chunks and are read back.
 * DescribePicture yields the formula, center and extent chunks, DescribeLook appends to a list it
 * is given, and ReadDescription and ReadLook search such a list. The two readers treat bad input
 * differently: ReadDescription returns false with a message, while ReadLook has no error path and
 * falls back to defaults.
 */
#include "picture/picturetext.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/testing.h"

namespace {

TEST(PictureText, DescribesFormulaAndRegionExactly) {
  const PngTextChunks expected = {{"ChromaplaneFormula", "sin(1/z)"},
                                  {"ChromaplaneCenter", "0.1,-0.3333333333333333"},
                                  {"ChromaplaneExtent", "0.001"}};
  // Numbers are written with just enough digits to restore the same double: 0.1 stays "0.1" and
  // -1.0 / 3 takes sixteen 3s.
  EXPECT_EQ(DescribePicture("sin(1/z)", {{0.1, -1.0 / 3}, 0.001}), expected);
  // The formula goes in as raw UTF-8, here a three-byte operator sign. A default PlaneRegion is
  // centred on 0 with half-width 3.
  const PngTextChunks square = {{"ChromaplaneFormula", "z \xE2\x88\x99 2"},
                                {"ChromaplaneCenter", "0,0"},
                                {"ChromaplaneExtent", "3"}};
  EXPECT_EQ(DescribePicture("z \xE2\x88\x99 2", PlaneRegion()), square);
}

TEST(PictureText, ReadsBackWhatItWrote) {
  const PlaneRegion region{{-0.7436438870371587, 0.1318259042053119}, 1.5e-9};
  const std::string formula = "(1+i)*log(sin(z^3-1)/z) \xC3\xA9";
  PngTextChunks chunks = DescribePicture(formula, region);
  // A foreign chunk in front shows that the reader finds its chunks by keyword, not by position.
  chunks.insert(chunks.begin(), {"Software", "Chromaplane 1.0.0"});
  std::string text, error;
  PlaneRegion read;
  ASSERT_TRUE(ReadDescription(chunks, 512, &text, &read, &error)) << error;
  EXPECT_EQ(text, formula);
  EXPECT_TRUE(SameComplex(read.Center, region.Center));
  // Exact equality, not a tolerance: a digit lost in the text would shift a view as deep as
  // 1.5e-9.
  EXPECT_EQ(read.HalfWidth, region.HalfWidth);
  EXPECT_EQ(error, "");
}

TEST(PictureText, RefusesMissingOrBadParts) {
  struct Case {
    PngTextChunks chunks;
    std::string error;
  };
  // Formula is looked for first, then both region chunks, then their values. In the last case the
  // largest coordinate is about 0.5, so the smallest half-width is about 0.5 * 1e-28 = 5e-29, and
  // 4e-29 falls below it. The message quotes the center as written, with digits a double would
  // drop.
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
        {"ChromaplaneCenter", "0.5,0.50000000000000000000000000001"},
        {"ChromaplaneExtent", "4e-29"}},
       "its region cannot be shown: extent '4e-29' is too small around "
       "'0.5,0.50000000000000000000000000001': zooming stops at a half-width of 1e-28 of the "
       "largest coordinate in view."},
  };
  for (const Case& c : cases) {
    // Start values that no case contains, so a failed read that had stored part of its result
    // would show.
    std::string text = "unchanged", error;
    PlaneRegion region{{1, 1}, 1};
    EXPECT_FALSE(ReadDescription(c.chunks, 512, &text, &region, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(region, (PlaneRegion{{1, 1}, 1}));
  }
}

// The look of a picture: only what differs from the classic picture is written, and every
// look reads back as itself.
TEST(PictureLook, RoundTripsAndWritesNothingForTheClassicPicture) {
  PngTextChunks none;
  DescribeLook(PictureLook{}, &none);
  EXPECT_TRUE(none.empty());

  PictureLook portrait;
  portrait.Colours.Kind = Colouring::PhasePortrait;
  portrait.Colours.PhaseLines = 24;
  portrait.Axes = true;
  PictureLook blind;
  blind.Colours.Kind = Colouring::ColourBlind;
  blind.Legend = true;
  PictureLook axesOnly;
  axesOnly.Axes = axesOnly.Legend = true;
  for (const PictureLook& look : {portrait, blind, axesOnly, PictureLook{}}) {
    // The look is added after the picture's own chunks, so ReadLook also has to pass over keywords
    // that aren't its own.
    PngTextChunks chunks = DescribePicture("z", PlaneRegion());
    DescribeLook(look, &chunks);
    EXPECT_TRUE(ReadLook(chunks) == look) << ColouringName(look.Colours.Kind);
  }
  PngTextChunks written;
  DescribeLook(portrait, &written);
  // Legend is off in this look, so no chunk mentions it.
  const PngTextChunks expected = {{"ChromaplaneColouring", "phase-portrait"},
                                  {"ChromaplanePhaseLines", "24"},
                                  {"ChromaplaneAxes", "1"}};
  EXPECT_EQ(written, expected);
}

TEST(PictureLook, OldPicturesAndUnreadableValuesOpenAsClassic) {
  struct Case {
    PngTextChunks chunks;
    Colouring kind;
    int32_t lines;
    bool axes;
  };
  // Each value falls back alone: "grid" survives a bad "-1", and axes "1" survives a refused
  // "361". "12x" is not read as 12, and "yes" does not turn the axes on. A phase line count of "0"
  // is a valid setting, distinct from a missing one.
  const Case cases[] = {
      {DescribePicture("z", PlaneRegion()), Colouring::Classic, DefaultPhaseLines, false},
      {{{"ChromaplaneColouring", "sepia"}}, Colouring::Classic, DefaultPhaseLines, false},
      {{{"ChromaplaneColouring", "grid"}, {"ChromaplanePhaseLines", "-1"}},
       Colouring::Grid,
       DefaultPhaseLines,
       false},
      {{{"ChromaplanePhaseLines", "12x"}, {"ChromaplaneAxes", "yes"}},
       Colouring::Classic,
       DefaultPhaseLines,
       false},
      {{{"ChromaplanePhaseLines", "361"}, {"ChromaplaneAxes", "1"}},
       Colouring::Classic,
       DefaultPhaseLines,
       true},
      {{{"ChromaplaneColouring", "color-blind"}, {"ChromaplanePhaseLines", "0"}},
       Colouring::ColourBlind,
       0,
       false},
  };
  for (const Case& c : cases) {
    const PictureLook look = ReadLook(c.chunks);
    EXPECT_EQ(look.Colours.Kind, c.kind);
    EXPECT_EQ(look.Colours.PhaseLines, c.lines);
    EXPECT_EQ(look.Axes, c.axes);
    // None of the cases holds a legend chunk, so it must stay off.
    EXPECT_FALSE(look.Legend);
  }
}

}  // namespace
