#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/chromaplane.h"

namespace {

// FNV-1a over the packed pixels, low byte first.
uint64_t Fingerprint(const std::vector<uint32_t>& pixels) {
  uint64_t hash = 1469598103934665603ull;
  for (uint32_t p : pixels) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (p >> shift) & 0xFFu;
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

// The fingerprints of every preset's picture over the square -3..3 as the program has always
// drawn it, taken before the region became part of the model: a model that never leaves the
// default region must keep drawing these pictures bit for bit.
TEST(DefaultRegion, EveryPresetKeepsItsPictureBitForBit) {
  struct Case {
    int32_t width;
    uint64_t fingerprint[17];
  };
  // clang-format off
  const Case cases[] = {
      {512,
       {17073740787234552731u, 1326233116621970344u, 6461182059478123316u, 1273989442034153033u,
        17717835409049205733u, 15419270292540922163u, 3508937208225561085u, 16942006569834132863u,
        7480356174326231537u, 16689721277766210107u, 1935806496766238171u, 370649181820097921u,
        10053016387590928407u, 6233815574568171977u, 13712097183691645289u, 12857293770184175941u,
        6546052173271555987u}},
      {101,
       {12134169956206886014u, 1805741589122128340u, 6435636139722718127u, 3780600993070033307u,
        6388766991585926429u, 10146019390796887086u, 8333469142965936920u, 13374000200552654558u,
        10733215640324983513u, 16660104416094269970u, 2232316937793897828u, 10438807319773715328u,
        14112859804902269482u, 3488512653180308724u, 14571422074366534287u, 13024766551054510670u,
        4968993089936266354u}},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (int32_t k = 0; k < 17; ++k) {
      Chromaplane model;
      model.SelectPreset(k);
      std::vector<uint32_t> pixels(size_t(c.width) * size_t(c.width));
      model.RenderPixels(pixels.data(), c.width, c.width);
      EXPECT_EQ(Fingerprint(pixels), c.fingerprint[k]) << "preset " << k << " at " << c.width;
    }
  }
}

}  // namespace
