#ifndef CHROMAPLANE_PICTURE_PNGCHECK_H
#define CHROMAPLANE_PICTURE_PNGCHECK_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Gives the next bytes of a file: puts up to size bytes at data and their count in *got (0 at
// the end). Returns false when the bytes cannot be had; the source keeps its own reason.
using PngSource = std::function<bool(uint8_t* data, size_t size, size_t* got)>;

// What a walk over a PNG's chunks does with each one.
struct PngChunkVisitor {
  // Returned by Wanted: end the walk before this chunk, as if the file ended well.
  static constexpr uint32_t Stop = 0xFFFFFFFFu;
  // At a chunk's start: how many of its first data bytes to hand to Take (at most length;
  // 0: none, and Take is not called), or Stop. The rest is only read for the checksum, a block at a
  // time, so a chunk of any size costs no more memory than this.
  std::function<uint32_t(const std::string& type, uint32_t length)> Wanted;
  // Those bytes, once the whole chunk has passed its checksum. Returning false ends the walk
  // there as if the file ended well.
  std::function<bool(const std::string& type, uint32_t length, const std::string& data)> Take;
};

// Walks the chunks of the PNG that source gives, in file order, with the checks of
// CheckPngStructure, reading it once from the start and never more than a block and the
// wanted bytes of one chunk at a time. Returns what CheckPngStructure returns, or "unreadable"
// when the source failed (its reason is the source's). Bytes after IEND are not read.
std::string WalkPngChunks(const PngSource& source, const PngChunkVisitor& visitor);

// Checks that bytes are one whole PNG file: the signature, an IHDR chunk first, every chunk
// within the file with a correct CRC, and IEND last. Returns an empty text when it is, else
// what is wrong: "not a PNG file" when the signature is missing, a sentence beginning
// "damaged:" for everything else.
std::string CheckPngStructure(const std::string& bytes);

// A source over bytes in memory, which must outlive it.
PngSource PngMemorySource(const std::string& bytes);

#endif
