/*
 * Checks that a look with Roots and Axes set survives a round trip through PNG text chunks, and
 * that a default look writes no roots chunk.
 */
#include <gtest/gtest.h>

#include <string>

#include "picture/picturetext.h"

namespace {

TEST(RootsChunk, WrittenOnlyWhenTheMarksAreOnAndReadBack) {
  PictureLook look;
  PngTextChunks plain;
  DescribeLook(look, &plain);
  for (const auto& chunk : plain) EXPECT_NE(chunk.first, RootsKeyword);

  look.Roots = true;
  look.Axes = true;
  PngTextChunks marked;
  DescribeLook(look, &marked);
  // Turning on two marks adds two chunks; the roots chunk must come last for the back() checks.
  ASSERT_EQ(marked.size(), plain.size() + 2);
  EXPECT_EQ(marked.back().first, std::string("ChromaplaneRoots"));
  EXPECT_EQ(marked.back().second, "on");
  EXPECT_EQ(ReadLook(marked), look);
  EXPECT_FALSE(ReadLook(plain).Roots);
  // Any other value is off, as a later version's would be.
  EXPECT_FALSE(ReadLook({{RootsKeyword, "1"}}).Roots);
  EXPECT_FALSE(ReadLook({{RootsKeyword, "off"}}).Roots);
}

}  // namespace
