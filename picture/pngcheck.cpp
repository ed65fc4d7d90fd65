#include "picture/pngcheck.h"

#include <zlib.h>

#include <cstdint>

namespace {

constexpr char Signature[] = "\x89PNG\r\n\x1a\n";
constexpr size_t SignatureSize = 8;

// The chunk's CRC as PNG defines it, over its type and data: zlib's CRC-32.
uint32_t Crc32(const std::string& bytes, size_t first, size_t count) {
  const auto* data = reinterpret_cast<const Bytef*>(bytes.data() + first);
  return static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), data, count));
}

uint32_t BigEndian(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

}  // namespace

std::string CheckPngStructure(const std::string& bytes) {
  if (bytes.size() < SignatureSize ||
      bytes.compare(0, SignatureSize, Signature, SignatureSize) != 0)
    return "not a PNG file";
  size_t at = SignatureSize;
  bool first = true;
  while (at < bytes.size()) {
    if (bytes.size() - at < 12) return "damaged: it ends inside a chunk";
    const uint32_t length = BigEndian(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (length > 0x7FFFFFFFu || bytes.size() - at - 12 < length)
      return "damaged: it ends inside the " + type + " chunk";
    if (first && type != "IHDR") return "damaged: it does not begin with a header";
    first = false;
    if (Crc32(bytes, at + 4, 4 + size_t(length)) != BigEndian(bytes, at + 8 + length))
      return "damaged: the " + type + " chunk fails its checksum";
    at += 12 + size_t(length);
    // Bytes after IEND are not the picture's; readers ignore them, and so does this check.
    if (type == "IEND") return {};
  }
  return "damaged: it ends before its last chunk";
}
