#ifndef CHROMAPLANE_TESTS_PNGREADER_H
#define CHROMAPLANE_TESTS_PNGREADER_H

// A PNG reader for the tests, separate from the program's writer: it reads back what the
// writer and the command-line tool write (8-bit RGB, not interlaced) with zlib's own inflater,
// checks every chunk's CRC, and undoes the five row filters. Anything else is refused with a
// reason, so a test fails instead of comparing garbage.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct PngImage {
  int32_t Width = 0;
  int32_t Height = 0;
  // Top row first, packed as the renderer packs them: red in bits 0 to 7, green in 8 to 15,
  // blue in 16 to 23, and 0xFF in the top byte.
  std::vector<uint32_t> Pixels;
  // The tEXt and iTXt chunks in file order: (keyword, text).
  std::vector<std::pair<std::string, std::string>> Text;
  std::string Error;  // empty when the file was read

  uint32_t Pixel(int32_t x, int32_t y) const { return Pixels[size_t(y) * size_t(Width) + x]; }
  // The text of the first chunk with keyword, or "" when there is none.
  std::string TextOf(const std::string& keyword) const {
    for (const auto& [key, value] : Text)
      if (key == keyword) return value;
    return "";
  }
};

// A pixel as PngImage holds it.
inline uint32_t PackedRgb(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u | b << 16 | g << 8 | r;
}

namespace pngreader {

inline uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint32_t(uint8_t(s[at + 3]));
}

inline int PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes the filter of one row of rowBytes bytes in place; previous is the row above, already
// unfiltered (zeros for the top row). False for an unknown filter type.
inline bool Unfilter(uint8_t type, uint8_t* row, const uint8_t* previous, size_t rowBytes) {
  constexpr size_t bpp = 3;
  for (size_t i = 0; i < rowBytes; ++i) {
    const int left = i >= bpp ? row[i - bpp] : 0;
    const int up = previous[i];
    const int upLeft = i >= bpp ? previous[i - bpp] : 0;
    int predictor = 0;
    switch (type) {
      case 0: predictor = 0; break;
      case 1: predictor = left; break;
      case 2: predictor = up; break;
      case 3: predictor = (left + up) / 2; break;
      case 4: predictor = PaethPredictor(left, up, upLeft); break;
      default: return false;
    }
    row[i] = uint8_t(row[i] + predictor);
  }
  return true;
}

// tEXt: keyword NUL text. iTXt: keyword NUL flag method language NUL translated NUL text;
// compressed text is not written by the program and is refused.
inline bool ReadText(const std::string& type, const std::string& data, PngImage* image) {
  const size_t nul = data.find('\0');
  if (nul == std::string::npos) return false;
  const std::string keyword = data.substr(0, nul);
  if (type == "tEXt") {
    image->Text.emplace_back(keyword, data.substr(nul + 1));
    return true;
  }
  if (nul + 3 > data.size() || data[nul + 1] != 0) return false;
  const size_t language = data.find('\0', nul + 3);
  if (language == std::string::npos) return false;
  const size_t translated = data.find('\0', language + 1);
  if (translated == std::string::npos) return false;
  image->Text.emplace_back(keyword, data.substr(translated + 1));
  return true;
}

inline PngImage Fail(const std::string& why) {
  PngImage image;
  image.Error = why;
  return image;
}

}  // namespace pngreader

// Decodes the bytes of a whole PNG file.
inline PngImage DecodePng(const std::string& bytes) {
  using namespace pngreader;
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return Fail("no PNG signature");
  PngImage image;
  std::string stream;
  bool ended = false;
  size_t at = 8;
  while (!ended) {
    if (at + 12 > bytes.size()) return Fail("the file ends inside a chunk");
    const uint32_t size = Be32(bytes, at);
    if (size > bytes.size() - at - 12) return Fail("a chunk runs past the end");
    const std::string type = bytes.substr(at + 4, 4);
    const std::string data = bytes.substr(at + 8, size);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at + 4), 4 + size);
    if (crc != Be32(bytes, at + 8 + size)) return Fail("bad CRC in " + type);
    if (at == 8 && type != "IHDR") return Fail("the first chunk is not IHDR");
    if (type == "IHDR") {
      if (size != 13) return Fail("IHDR is not 13 bytes");
      image.Width = int32_t(Be32(data, 0));
      image.Height = int32_t(Be32(data, 4));
      if (data.substr(8) != std::string("\x08\x02\0\0\0", 5))
        return Fail("not 8-bit RGB, deflated, non-interlaced");
      if (image.Width < 1 || image.Height < 1) return Fail("empty picture");
    } else if (type == "IDAT") {
      stream += data;
    } else if (type == "tEXt" || type == "iTXt") {
      if (!ReadText(type, data, &image)) return Fail("bad " + type + " chunk");
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + size;
  }
  if (at != bytes.size()) return Fail("bytes after IEND");

  const size_t rowBytes = 3 * size_t(image.Width);
  std::vector<uint8_t> raw(size_t(image.Height) * (rowBytes + 1) + 1);
  uLongf rawSize = uLongf(raw.size());
  if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(stream.data()),
                 uLong(stream.size())) != Z_OK)
    return Fail("the image data does not inflate");
  if (rawSize != raw.size() - 1) return Fail("the image data has the wrong size");

  std::vector<uint8_t> previous(rowBytes, 0);
  image.Pixels.resize(size_t(image.Width) * size_t(image.Height));
  for (int32_t r = 0; r < image.Height; ++r) {
    uint8_t* row = raw.data() + size_t(r) * (rowBytes + 1);
    if (!Unfilter(row[0], row + 1, previous.data(), rowBytes))
      return Fail("unknown filter type " + std::to_string(row[0]));
    for (int32_t c = 0; c < image.Width; ++c) {
      const uint8_t* p = row + 1 + 3 * size_t(c);
      image.Pixels[size_t(r) * size_t(image.Width) + c] = PackedRgb(p[0], p[1], p[2]);
    }
    previous.assign(row + 1, row + 1 + rowBytes);
  }
  return image;
}

inline PngImage ReadPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return pngreader::Fail("cannot open " + path);
  std::stringstream s;
  s << in.rdbuf();
  return DecodePng(s.str());
}

#endif
