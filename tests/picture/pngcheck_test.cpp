/*
 * Feeds CheckPngStructure one whole PNG and damaged variants cut from it, expecting an empty
 * string for a sound file and otherwise the first fault found.
 */
#include "picture/pngcheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A whole 1 × 1 red PNG: signature, IHDR, IDAT, IEND.
const std::string OnePixel(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63"
    "\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
    "\x42\x60\x82",
    69);

TEST(PngStructure, AcceptsAWholeFileAndNamesWhatIsWrong) {
  std::string badCrc = OnePixel;
  badCrc[42] ^= 1;  // a byte of the IDAT data
  // Drops the 25 bytes of IHDR (length 4, type 4, data 13, checksum 4), leaving IDAT right after
  // the signature.
  std::string noHeader = OnePixel.substr(0, 8) + OnePixel.substr(33);
  struct Case {
    std::string bytes;
    std::string expected;
  };
  // At 15 bytes the chunk type is one letter short, so no name can be given; at 20 it is known. A
  // cut at 57 falls exactly between IDAT and IEND.
  const Case cases[] = {
      {OnePixel, ""},
      {OnePixel + "trailing bytes", ""},
      {"", "not a PNG file"},
      {"GIF89a\x01\x00\x01\x00", "not a PNG file"},
      {"\x89PNG\r\n\x1a", "not a PNG file"},
      {OnePixel.substr(0, 8), "damaged: it ends before its last chunk"},
      {OnePixel.substr(0, 15), "damaged: it ends inside a chunk"},
      {OnePixel.substr(0, 20), "damaged: it ends inside the IHDR chunk"},
      {OnePixel.substr(0, 50), "damaged: it ends inside the IDAT chunk"},
      {OnePixel.substr(0, 57), "damaged: it ends before its last chunk"},
      {badCrc, "damaged: the IDAT chunk fails its checksum"},
      {noHeader, "damaged: it does not begin with a header"},
  };
  // The size labels a failure, since the bytes themselves are binary.
  for (const Case& c : cases) EXPECT_EQ(CheckPngStructure(c.bytes), c.expected) << c.bytes.size();
}

}  // namespace
