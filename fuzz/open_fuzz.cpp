// Feeds arbitrary bytes to the opening of a picture as the window opens one: the chunk walk,
// the text chunks (plain, compressed, international), the formula and the region texts. The
// bytes go in as they are and once more with every chunk's CRC made right, so that the
// mutations reach the texts behind the checksums. The sanitizers report any fault; a trap
// marks an answer that breaks the reader's promises.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/picturetext.h"
#include "picture/pngcheck.h"

namespace {

uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint32_t(uint8_t(s[at + 3]));
}

// The bytes with the CRC of every whole chunk after the signature recomputed.
std::string WithRightCrcs(std::string bytes) {
  size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const uint32_t length = Be32(bytes, at);
    if (length > bytes.size() - at - 12) break;
    const uLong crc = crc32_z(crc32(0L, Z_NULL, 0),
                              reinterpret_cast<const Bytef*>(bytes.data() + at + 4), 4 + length);
    for (int i = 0; i < 4; ++i) bytes[at + 8 + length + i] = char(crc >> (24 - 8 * i));
    at += 12 + size_t(length);
  }
  return bytes;
}

void Open(const std::string& bytes) {
  std::string formula = "unchanged", error;
  PlaneRegion region{{7, 7}, 7};
  ParameterSet parameters;
  const bool opened = ReadPictureDescription(PngMemorySource(bytes), 512, &formula, &region, &error,
                                             nullptr, nullptr, &parameters);
  if (opened) {
    // A picture that opens has a region the window can show and a formula the box holds, and
    // parameters that could have been declared one by one.
    if (!error.empty() || CheckRegion(region, 512) != RegionProblem::None ||
        formula.size() > 4 * size_t(MaxFormulaLength))
      __builtin_trap();
    ParameterSet again;
    for (int32_t k = 0; k < parameters.Count(); ++k)
      if (!again.Declare(parameters.Name(k), parameters.Value(k)).empty()) __builtin_trap();
  } else if (error.empty() || formula != "unchanged" || region != PlaneRegion{{7, 7}, 7}) {
    __builtin_trap();
  }
  // Whatever the structure check refuses is never opened.
  if (opened && CheckPngStructure(bytes).rfind("not a PNG", 0) == 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Open(bytes);
  Open(WithRightCrcs(bytes));
  return 0;
}
