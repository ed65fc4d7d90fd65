#include "picture/pngcheck.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr char Signature[] = "\x89PNG\r\n\x1a\n";
constexpr size_t SignatureSize = 8;
// The bytes read from the source at a time.
constexpr size_t BlockSize = size_t(64) << 10;

uint32_t BigEndian(const uint8_t* at) {
  return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

// The source's bytes through one block of buffer, so that short reads of any size are alike.
class Reader {
 public:
  explicit Reader(const PngSource& source) : Source(source), Block(BlockSize) {}

  // Makes count bytes (at most a block) ready at Data(); false when the file ends first or
  // the source fails (Failed() tells which). Whatever could be had stays ready.
  bool Have(size_t count) {
    if (End - Next >= count) return true;
    if (Next > 0) {
      std::memmove(Block.data(), Block.data() + Next, End - Next);
      End -= Next;
      Next = 0;
    }
    while (End < count && !Ended) {
      size_t got = 0;
      if (!Source(Block.data() + End, Block.size() - End, &got)) {
        SourceFailed = Ended = true;
        break;
      }
      if (got == 0) Ended = true;
      End += std::min(got, Block.size() - End);
    }
    return End - Next >= count;
  }
  size_t Ready() const { return End - Next; }
  const uint8_t* Data() const { return Block.data() + Next; }
  void Skip(size_t count) { Next += count; }
  bool Failed() const { return SourceFailed; }

 private:
  const PngSource& Source;
  std::vector<uint8_t> Block;
  size_t Next = 0, End = 0;
  bool Ended = false, SourceFailed = false;
};

}  // namespace

std::string WalkPngChunks(const PngSource& source, const PngChunkVisitor& visitor) {
  Reader in(source);
  auto unreadableOr = [&in](const std::string& problem) {
    return in.Failed() ? std::string("unreadable") : problem;
  };
  if (!in.Have(SignatureSize) || std::memcmp(in.Data(), Signature, SignatureSize) != 0)
    return unreadableOr("not a PNG file");
  in.Skip(SignatureSize);
  bool first = true;
  for (;;) {
    // A chunk is at least its length, type and CRC.
    if (!in.Have(12)) {
      return unreadableOr(in.Ready() == 0 ? "damaged: it ends before its last chunk"
                                          : "damaged: it ends inside a chunk");
    }
    const uint32_t length = BigEndian(in.Data());
    const std::string type(reinterpret_cast<const char*>(in.Data()) + 4, 4);
    const std::string inside = "damaged: it ends inside the " + type + " chunk";
    if (length > 0x7FFFFFFFu) return inside;
    uLong crc = crc32(0L, in.Data() + 4, 4);
    in.Skip(8);
    const uint32_t asked = visitor.Wanted ? visitor.Wanted(type, length) : uint32_t(0);
    if (asked == PngChunkVisitor::Stop) return "";
    const uint32_t wanted = std::min(asked, length);
    std::string data;
    data.reserve(wanted);
    uint32_t left = length;
    while (left > 0) {
      if (!in.Have(1)) return unreadableOr(inside);
      const auto step = uint32_t(std::min<size_t>(left, in.Ready()));
      crc = crc32_z(crc, in.Data(), step);
      if (data.size() < wanted)
        data.append(reinterpret_cast<const char*>(in.Data()),
                    std::min<size_t>(step, wanted - data.size()));
      in.Skip(step);
      left -= step;
    }
    if (!in.Have(4)) return unreadableOr(inside);
    if (first && type != "IHDR") return "damaged: it does not begin with a header";
    first = false;
    if (uint32_t(crc) != BigEndian(in.Data()))
      return "damaged: the " + type + " chunk fails its checksum";
    in.Skip(4);
    if (wanted > 0 && visitor.Take && !visitor.Take(type, length, data)) return {};
    // Bytes after IEND are not the picture's; readers ignore them, and so does this check.
    if (type == "IEND") return {};
  }
}

PngSource PngMemorySource(const std::string& bytes) {
  size_t at = 0;
  return [&bytes, at](uint8_t* data, size_t size, size_t* got) mutable {
    *got = std::min(size, bytes.size() - at);
    std::memcpy(data, bytes.data() + at, *got);
    at += *got;
    return true;
  };
}

std::string CheckPngStructure(const std::string& bytes) {
  return WalkPngChunks(PngMemorySource(bytes), {});
}
