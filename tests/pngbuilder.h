#ifndef CHROMAPLANE_TESTS_PNGBUILDER_H
#define CHROMAPLANE_TESTS_PNGBUILDER_H

// PNG files put together chunk by chunk for the tests of opening pictures: other programs'
// chunk orders, compressed texts, repeated keywords and damage that the program's own writer
// never makes.

#include <zlib.h>

#include <cstdint>
#include <string>

namespace pngbuilder {

inline std::string Be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Length, type, data and the CRC of type and data.
inline std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const uLong crc =
      crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()), body.size());
  return Be32(uint32_t(data.size())) + body + Be32(uint32_t(crc));
}

// The signature and the IHDR of an 8-bit RGB picture.
inline std::string Start(uint32_t width, uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         Chunk("IHDR", Be32(width) + Be32(height) + std::string("\x08\x02\x00\x00\x00", 5));
}

inline std::string Deflated(const std::string& bytes) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()),
            uLong(bytes.size()), 9);
  out.resize(size);
  return out;
}

// An IDAT chunk holding rows zero rows of a width-wide picture: a short, valid stream.
inline std::string Rows(uint32_t width, uint32_t rows) {
  return Chunk("IDAT", Deflated(std::string(size_t(rows) * (1 + 3 * size_t(width)), '\0')));
}

inline std::string Text(const std::string& keyword, const std::string& value) {
  return Chunk("tEXt", keyword + std::string(1, '\0') + value);
}

inline std::string CompressedText(const std::string& keyword, const std::string& value) {
  return Chunk("zTXt", keyword + std::string(2, '\0') + Deflated(value));
}

inline std::string InternationalText(const std::string& keyword, const std::string& value,
                                     bool compressed) {
  return Chunk("iTXt", keyword + std::string(1, '\0') + char(compressed ? 1 : 0) +
                           std::string(3, '\0') + (compressed ? Deflated(value) : value));
}

inline std::string End() {
  return Chunk("IEND", "");
}

}  // namespace pngbuilder

#endif
