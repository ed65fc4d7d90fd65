/*
 * Ties a picture's formula and region to keyed text chunks, and checks the framing of a PNG file
 * held in memory. DescribePicture writes the three texts and ReadDescription looks them up by the
 * same keywords, refusing a region that CheckRegion rejects at the given width. CheckPngStructure
 * is separate: it walks the chunks from the signature to IEND, testing lengths and checksums
 * without decoding the image. The functions keep no state but the checksum table.
 */
#include "model/picturetext.h"

#include <array>
#include <cstdint>

namespace {

constexpr char Signature[] = "\x89PNG\r\n\x1a\n";
// The literal also has a terminating zero, which is not part of the signature, so sizeof would be
// one too many.
constexpr size_t SignatureSize = 8;

// The CRC of the PNG standard (ISO 3309, polynomial 0xEDB88320), over type and data.
uint32_t Crc32(const std::string& bytes, size_t first, size_t count) {
  // Built on the first call and shared by later ones; initialisation of a local static is
  // thread-safe.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = first; i < first + count; ++i)
    crc = table[(crc ^ static_cast<uint8_t>(bytes[i])) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

uint32_t BigEndian(const std::string& bytes, size_t at) {
  // Each byte goes through uint8_t first: a plain char may be signed, and a byte such as 0x80
  // would spread ones over the higher bits. The caller makes sure that four bytes exist from at.
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

const std::string* Find(const TextChunks& chunks, const char* keyword) {
  // The first chunk with the keyword wins when it occurs twice. The pointer leads into chunks and
  // is valid only as long as that list is unchanged.
  for (const auto& chunk : chunks)
    if (chunk.first == keyword) return &chunk.second;
  return nullptr;
}

}  // namespace

TextChunks DescribePicture(const std::string& formula, const PlaneRegion& region) {
  return {{FormulaKeyword, formula},
          {CenterKeyword, WritePoint(region.Center)},
          {ExtentKeyword, ExactNumber(region.HalfWidth)}};
}

bool ReadDescription(const TextChunks& chunks, int width, std::string* formula, PlaneRegion* region,
                     std::string* error) {
  const std::string* text = Find(chunks, FormulaKeyword);
  const std::string* center = Find(chunks, CenterKeyword);
  const std::string* extent = Find(chunks, ExtentKeyword);
  if (text == nullptr) {
    *error = "it holds no Chromaplane formula.";
    return false;
  }
  if (center == nullptr || extent == nullptr) {
    *error = "it holds a formula but no region.";
    return false;
  }
  // Parsed into a local, so *formula and *region stay untouched when a part is wrong.
  PlaneRegion read;
  if (!ReadPoint(*center, &read.Center) || !ReadNumber(*extent, &read.HalfWidth) ||
      CheckRegion(read, width) != RegionProblem::None) {
    *error = "its region (centre " + *center + ", half-width " + *extent + ") cannot be shown.";
    return false;
  }
  *formula = *text;
  *region = read;
  return true;
}

std::string CheckPngStructure(const std::string& bytes) {
  if (bytes.size() < SignatureSize ||
      bytes.compare(0, SignatureSize, Signature, SignatureSize) != 0)
    return "not a PNG file";
  size_t at = SignatureSize;
  bool first = true;
  while (at < bytes.size()) {
    // A chunk without data takes 12 bytes: length, type and checksum, 4 each. This test also keeps
    // the subtraction of 12 below from wrapping round.
    if (bytes.size() - at < 12) return "damaged: it ends inside a chunk";
    const uint32_t length = BigEndian(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    // The length is compared with what remains, not added to at, so a huge length cannot overflow
    // the sum.
    if (length > 0x7FFFFFFFu || bytes.size() - at - 12 < length)
      return "damaged: it ends inside the " + type + " chunk";
    if (first && type != "IHDR") return "damaged: it does not begin with a header";
    first = false;
    // The checksum covers type and data but not the length, hence the start at at + 4 and the 4
    // extra bytes. The stored value follows the data.
    if (Crc32(bytes, at + 4, 4 + size_t(length)) != BigEndian(bytes, at + 8 + length))
      return "damaged: the " + type + " chunk fails its checksum";
    at += 12 + size_t(length);
    // Bytes after IEND are not the picture's; readers ignore them, and so does this check.
    if (type == "IEND") return {};
  }
  return "damaged: it ends before its last chunk";
}
