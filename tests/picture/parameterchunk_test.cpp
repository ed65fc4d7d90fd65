// A picture's parameters: written only when there are any, read back exactly, and a list that
// cannot be read leaves the picture openable without them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "model/parametertext.h"
#include "picture/picturetext.h"
#include "tests/pngbuilder.h"

namespace {

using namespace pngbuilder;

TEST(PictureParameters, AreWrittenLastAndOnlyWhenThereAreAny) {
  PictureDescription picture;
  picture.Formula = "z^3-a";
  const PngTextChunks plain = DescribePicture(picture);
  for (const auto& chunk : plain) EXPECT_NE(chunk.first, ParametersKeyword);
  // Holds the whole list, order included, to what the overload without parameters gives.
  EXPECT_EQ(plain, DescribePicture(picture.Formula, picture.Region)) << "as before parameters";
  // Declare answers with a message, and an empty one means success.
  ASSERT_EQ(picture.Parameters.Declare("a", {0.1, -1e-300}), "");
  ASSERT_EQ(picture.Parameters.Declare("Bee", {1.0 / 3, 0.0}), "");
  const PngTextChunks chunks = DescribePicture(picture);
  ASSERT_EQ(chunks.size(), plain.size() + 1);
  EXPECT_EQ(chunks.back().first, ParametersKeyword);
  // Parameters keep the order of their declaration. An imaginary part of 0 is left out, as for
  // Bee, while one as small as -1e-300 is kept.
  EXPECT_EQ(chunks.back().second, "a=0.1,-1e-300;Bee=0.3333333333333333");
}

class PictureParameterFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/chromaplane-params-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }
  std::string Write(const std::string& bytes) const {
    const std::string path = Dir + "/p.png";
    // The stream is a temporary that is closed at the end of the statement, so the bytes are in
    // the file before the path is returned. Each call replaces the same p.png.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Dir;
};

TEST_F(PictureParameterFiles, AreReadBackOrIgnoredWhenUnreadable) {
  const std::string description =
      Text(FormulaKeyword, "z^3-a") + Text(CenterKeyword, "0,0") + Text(ExtentKeyword, "3");
  struct Case {
    const char* name;
    std::string texts;
    const char* list;  // what the parameters read back write as
  };
  // A list is taken whole or not at all: "a=1;b=x" yields nothing, although a=1 is good. The row
  // with too many names holds nine, which skip c and i.
  const Case cases[] = {
      {"none", "", ""},
      {"a list", Text(ParametersKeyword, "a=0.5,0.25;b=-1"), "a=0.5,0.25;b=-1"},
      {"compressed", CompressedText(ParametersKeyword, "t=2"), "t=2"},
      {"the first of two", Text(ParametersKeyword, "t=2") + Text(ParametersKeyword, "u=3"), "t=2"},
      // Unreadable lists are ignored as a bad colouring is: the picture opens without them.
      {"a bad name", Text(ParametersKeyword, "sin=1"), ""},
      {"a bad value", Text(ParametersKeyword, "a=1;b=x"), ""},
      {"too many", Text(ParametersKeyword, "a=1;b=1;d=1;e=1;f=1;g=1;h=1;j=1;k=1"), ""},
      {"empty", Text(ParametersKeyword, ""), ""},
  };
  for (const Case& c : cases) {
    const std::string file = Write(Start(4, 4) + description + c.texts + Rows(4, 4) + End());
    std::string formula, error;
    PlaneRegion region;
    ParameterSet parameters;
    // Declared beforehand so that the reader must empty the set even when the picture has no list
    // or an unreadable one; otherwise this name would turn up in the comparison below.
    ASSERT_EQ(parameters.Declare("stale"), "");
    ASSERT_TRUE(
        ReadPictureFile(file, 512, &formula, &region, &error, nullptr, nullptr, &parameters))
        << c.name << ": " << error;
    EXPECT_EQ(formula, "z^3-a") << c.name;
    EXPECT_EQ(WriteParameterList(parameters), c.list) << c.name;
  }
}

}  // namespace
