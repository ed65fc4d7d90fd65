#include "picture/pngwriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "model/threadcount.h"
#include "picture/utf8.h"

#ifndef CHROMAPLANE_VERSION
#error "CHROMAPLANE_VERSION must be defined by the build"
#endif

namespace {

constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A band of rows is deflated on its own; about 4 MiB of filtered bytes keeps the cost of the
// lost dictionary at each band start (and the 5-byte flush marker) far below a thousandth,
// while giving Cancel and the progress bar a step every few milliseconds.
constexpr size_t BandBytes = size_t(4) << 20;
// Large enough that a band's output rarely needs more than one growth.
constexpr size_t OutputStep = size_t(256) << 10;
// How often the writer, waiting for a band, looks at Cancel by itself.
constexpr std::chrono::milliseconds CancelLook{20};

void PutBe32(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v >> 24);
  at[1] = uint8_t(v >> 16);
  at[2] = uint8_t(v >> 8);
  at[3] = uint8_t(v);
}

// Writes one chunk: length, type, data, CRC of type and data.
bool PutChunk(const PngSink& sink, const char type[4], const uint8_t* data, size_t size) {
  uint8_t head[8];
  PutBe32(head, uint32_t(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0L, head + 4, 4);
  if (size > 0) crc = crc32_z(crc, data, size);
  uint8_t tail[4];
  PutBe32(tail, uint32_t(crc));
  return sink(head, 8) && (size == 0 || sink(data, size)) && sink(tail, 4);
}

// PNG keywords: 1 to 79 printable Latin-1 characters, no leading, trailing or double spaces.
// Callers give UTF-8; only its ASCII subset is the same bytes in Latin-1.
bool ValidKeyword(const std::string& k) {
  if (k.empty() || k.size() > 79 || k.front() == ' ' || k.back() == ' ') return false;
  for (size_t i = 0; i < k.size(); ++i) {
    const auto c = static_cast<unsigned char>(k[i]);
    if (c < 0x20 || c > 0x7E) return false;
    if (c == ' ' && k[i + 1] == ' ') return false;
  }
  return true;
}

bool PlainAscii(const std::string& v) {
  return std::all_of(v.begin(), v.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\n' || (c >= 0x20 && c <= 0x7E);
  });
}

// Well-formed UTF-8 (utf8::DecodeAt) without NUL, which would end the text early for a reader.
bool ValidUtf8(const std::string& v) {
  for (size_t i = 0; i < v.size();) {
    size_t length = 0;
    if (utf8::DecodeAt(v, i, &length) == 0 || length == 0) return false;
    i += length;
  }
  return true;
}

// The data of a tEXt chunk (keyword, NUL, Latin-1 text) or an iTXt chunk (keyword, NUL, no
// compression, no language tag, no translated keyword, UTF-8 text).
std::string TextChunkData(const std::string& keyword, const std::string& value,
                          bool international) {
  std::string data = keyword;
  data.push_back('\0');
  if (international) data.append(std::string("\0\0\0\0", 4));
  data.append(value);
  return data;
}

bool CheckText(const PngTextChunks& text, std::string* error) {
  for (const auto& [keyword, value] : text) {
    if (!ValidKeyword(keyword)) {
      *error = "\"" + keyword + "\" is not a PNG text keyword";
      return false;
    }
    if (!ValidUtf8(value)) {
      *error = "the text for \"" + keyword + "\" is not UTF-8";
      return false;
    }
  }
  return true;
}

// The zlib stream header: deflate with a 32 KiB window, no preset dictionary, the level hint
// zlib itself would write for level, and check bits that make the pair a multiple of 31.
std::array<uint8_t, 2> ZlibHeader(int level) {
  const int hint = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const unsigned cmf = 0x78, flg = unsigned(hint) << 6;
  return {uint8_t(cmf), uint8_t(flg + (31 - (cmf * 256 + flg) % 31) % 31)};
}

inline uint8_t Channel(uint32_t p, int shift) {
  return uint8_t(p >> shift);
}

inline uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

// One band's deflated bytes: raw deflate blocks ending in a sync flush (the last band ends the
// stream instead), and the Adler-32 of its filtered bytes for joining the checksums.
struct Band {
  std::vector<uint8_t> Bytes;
  uLong Adler = 1;
  size_t RawSize = 0;
  bool Done = false;
};

class BandEncoder {
 public:
  BandEncoder(const uint32_t* pixels, int32_t width, int32_t height, const PngOptions& options)
      : Pixels(pixels),
        Width(width),
        Height(height),
        Options(options),
        RowBytes(1 + 3 * size_t(width)),
        BandRows(int32_t(std::clamp<size_t>(BandBytes / RowBytes, 1, size_t(height)))),
        Bands(size_t((height + BandRows - 1) / BandRows)) {}

  // Deflates every band on threads threads and passes the stream to sink in order.
  PngResult Run(int32_t threads, const PngSink& sink, std::string* error);

 private:
  void Work();
  bool Step(std::vector<uint8_t>* row);
  bool Deflate(size_t index, std::vector<uint8_t>* row);
  void Fail(const std::string& why);
  bool Cancelled() const {
    return Stop.load(std::memory_order_relaxed) ||
           (Options.Cancel != nullptr && Options.Cancel->load(std::memory_order_relaxed));
  }

  const uint32_t* Pixels;
  int32_t Width;
  int32_t Height;
  const PngOptions& Options;
  size_t RowBytes;
  int32_t BandRows;
  std::vector<Band> Bands;
  std::atomic<size_t> NextBand{0};
  std::atomic<bool> Stop{false};
  std::mutex Mutex;
  std::condition_variable BandDone;
  std::string WorkerError;  // guarded by Mutex
};

bool BandEncoder::Deflate(size_t index, std::vector<uint8_t>* row) {
  Band& band = Bands[index];
  const int32_t first = int32_t(index) * BandRows;
  const int32_t last = std::min(Height, first + BandRows);
  const bool final = last == Height;
  z_stream z{};
  // Raw deflate: the zlib header and the joined checksum are written once for the stream.
  if (deflateInit2(&z, Options.Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, deflateEnd);
  band.Bytes.resize(
      std::max(OutputStep, deflateBound(&z, uLong(RowBytes) * uLong(last - first)) / 4));
  size_t used = 0;
  for (int32_t r = first; r < last; ++r) {
    if (Cancelled()) return true;
    const uint32_t* line = Pixels + size_t(r) * size_t(Width);
    FilterPngRow(line, r > 0 ? line - Width : nullptr, Width, Options.Filter, row->data());
    band.Adler = adler32_z(band.Adler, row->data(), RowBytes);
    z.next_in = row->data();
    z.avail_in = uInt(RowBytes);
    const int flush = r + 1 < last ? Z_NO_FLUSH : final ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (band.Bytes.size() - used < 64) band.Bytes.resize(band.Bytes.size() + OutputStep);
      z.next_out = band.Bytes.data() + used;
      z.avail_out = uInt(band.Bytes.size() - used);
      const int status = deflate(&z, flush);
      used = band.Bytes.size() - z.avail_out;
      if (status == Z_STREAM_ERROR) return false;
      if (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0) break;
    }
  }
  band.Bytes.resize(used);
  band.Bytes.shrink_to_fit();
  band.RawSize = RowBytes * size_t(last - first);
  return true;
}

void BandEncoder::Work() {
  std::vector<uint8_t> row;
  while (Step(&row)) {
  }
}

// Deflates the next band that no one has taken; false once there is none, or the encoding
// stops.
bool BandEncoder::Step(std::vector<uint8_t>* row) {
  size_t index = Bands.size();
  bool deflated = false;
  try {
    if (!Cancelled()) index = NextBand.fetch_add(1);
    if (index < Bands.size()) {
      row->resize(RowBytes);
      if (!Deflate(index, row)) throw std::runtime_error("the compressor failed");
      // A band cut short by Cancel is never handed on.
      deflated = !Cancelled();
    }
  } catch (const std::bad_alloc&) {
    Fail("not enough memory to compress the picture");
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  std::lock_guard<std::mutex> lock(Mutex);
  if (deflated) Bands[index].Done = true;
  // Every way out wakes the writer: a band, an error, or a cancel that stopped this worker in
  // the middle of the band the writer waits for, and that no one else would tell it of.
  BandDone.notify_all();
  return deflated;
}

void BandEncoder::Fail(const std::string& why) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (WorkerError.empty()) WorkerError = why;
  Stop = true;
}

PngResult BandEncoder::Run(int32_t threads, const PngSink& sink, std::string* error) {
  threads = std::clamp<int32_t>(threads, 1, int32_t(Bands.size()));
  std::vector<std::thread> workers;
  // However Run is left, the workers stop early (there is nothing left for them when every
  // band was written) and are joined before the bands they write into go away.
  struct Joiner {
    std::vector<std::thread>& Threads;
    std::atomic<bool>& Stop;
    ~Joiner() {
      Stop = true;
      for (std::thread& t : Threads) t.join();
    }
  } joiner{workers, Stop};
  try {
    for (int32_t t = 0; t < threads; ++t) workers.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // A process or address-space limit: the threads that started do the work, or, when not
    // one did, the calling thread deflates each band just before it writes it.
  } catch (const std::bad_alloc&) {
  }

  std::vector<uint8_t> row;  // for the calling thread's own bands
  uLong adler = 1;
  size_t written = 0;
  for (size_t i = 0; i < Bands.size(); ++i, ++written) {
    if (workers.empty()) Step(&row);
    {
      std::unique_lock<std::mutex> lock(Mutex);
      // Cancel is often set by a signal handler, which cannot notify: the writer looks at it
      // by itself as well, rather than trust that a worker will see it and say so.
      while (!Bands[i].Done && !Stop && !Cancelled()) BandDone.wait_for(lock, CancelLook);
      // A cancel stops the writing too: bands done ahead are not written after it.
      if (!Bands[i].Done || Cancelled()) break;
    }
    Band& band = Bands[i];
    adler = adler32_combine(adler, band.Adler, z_off_t(band.RawSize));
    if (i == 0) {
      const std::array<uint8_t, 2> header = ZlibHeader(Options.Level);
      band.Bytes.insert(band.Bytes.begin(), header.begin(), header.end());
    }
    if (i + 1 == Bands.size()) {
      uint8_t trailer[4];
      PutBe32(trailer, uint32_t(adler));
      band.Bytes.insert(band.Bytes.end(), trailer, trailer + 4);
    }
    if (!PutChunk(sink, "IDAT", band.Bytes.data(), band.Bytes.size())) {
      Stop = true;
      return PngResult::SinkFailed;
    }
    std::vector<uint8_t>().swap(band.Bytes);
    if (Options.Progress) Options.Progress(std::min(Height, int32_t(i + 1) * BandRows), Height);
  }
  {
    std::lock_guard<std::mutex> lock(Mutex);
    if (!WorkerError.empty()) {
      *error = WorkerError;
      return PngResult::Failed;
    }
  }
  return written == Bands.size() ? PngResult::Written : PngResult::Cancelled;
}

}  // namespace

std::string PngSoftwareText() {
  return std::string("Chromaplane ") + CHROMAPLANE_VERSION;
}

void FilterPngRow(const uint32_t* row, const uint32_t* previous, int32_t width, PngFilter filter,
                  uint8_t* out) {
  // The row above the top row, and the pixel left of the first, count as zero.
  if (previous == nullptr && (filter == PngFilter::Up || filter == PngFilter::Paeth))
    filter = filter == PngFilter::Up ? PngFilter::None : PngFilter::Sub;
  *out++ = uint8_t(filter);
  switch (filter) {
    case PngFilter::None:
      for (int32_t c = 0; c < width; ++c, out += 3) {
        const uint32_t p = row[c];
        out[0] = Channel(p, 0);
        out[1] = Channel(p, 8);
        out[2] = Channel(p, 16);
      }
      break;
    case PngFilter::Sub: {
      uint32_t left = 0;
      for (int32_t c = 0; c < width; ++c, out += 3) {
        const uint32_t p = row[c];
        out[0] = uint8_t(Channel(p, 0) - Channel(left, 0));
        out[1] = uint8_t(Channel(p, 8) - Channel(left, 8));
        out[2] = uint8_t(Channel(p, 16) - Channel(left, 16));
        left = p;
      }
      break;
    }
    case PngFilter::Up:
      for (int32_t c = 0; c < width; ++c, out += 3) {
        const uint32_t p = row[c], q = previous[c];
        out[0] = uint8_t(Channel(p, 0) - Channel(q, 0));
        out[1] = uint8_t(Channel(p, 8) - Channel(q, 8));
        out[2] = uint8_t(Channel(p, 16) - Channel(q, 16));
      }
      break;
    case PngFilter::Paeth: {
      uint32_t left = 0, upLeft = 0;
      for (int32_t c = 0; c < width; ++c, out += 3) {
        const uint32_t p = row[c], up = previous[c];
        for (int k = 0; k < 3; ++k) {
          const int shift = 8 * k;
          out[k] = uint8_t(Channel(p, shift) -
                           Paeth(Channel(left, shift), Channel(up, shift), Channel(upLeft, shift)));
        }
        left = p;
        upLeft = up;
      }
      break;
    }
  }
}

PngResult WritePng(const uint32_t* pixels, int32_t width, int32_t height, const PngTextChunks& text,
                   const PngSink& sink, const PngOptions& options, std::string* error) {
  // PNG allows 2^31 - 1 in each dimension; a row of 3 × width + 1 bytes must fit zlib's counts.
  if (pixels == nullptr || width < 1 || height < 1 || width > (INT32_MAX - 1) / 3) {
    *error = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels cannot be written as PNG";
    return PngResult::Failed;
  }
  PngTextChunks chunks{{"Software", PngSoftwareText()}};
  chunks.insert(chunks.end(), text.begin(), text.end());
  if (!CheckText(chunks, error)) return PngResult::Failed;

  try {
    uint8_t ihdr[13];
    PutBe32(ihdr, uint32_t(width));
    PutBe32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;   // bits per channel
    ihdr[9] = 2;   // colour type: RGB
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filtering, one filter type byte per row
    ihdr[12] = 0;  // not interlaced
    if (!sink(Signature, sizeof Signature) || !PutChunk(sink, "IHDR", ihdr, sizeof ihdr))
      return PngResult::SinkFailed;
    for (const auto& [keyword, value] : chunks) {
      const bool international = !PlainAscii(value);
      const std::string data = TextChunkData(keyword, value, international);
      if (!PutChunk(sink, international ? "iTXt" : "tEXt",
                    reinterpret_cast<const uint8_t*>(data.data()), data.size()))
        return PngResult::SinkFailed;
    }
    int32_t threads = options.Threads;
    if (threads <= 0) threads = DefaultThreadCount();
    BandEncoder encoder(pixels, width, height, options);
    const PngResult result = encoder.Run(threads, sink, error);
    if (result != PngResult::Written) return result;
    return PutChunk(sink, "IEND", nullptr, 0) ? PngResult::Written : PngResult::SinkFailed;
  } catch (const std::bad_alloc&) {
    *error = "not enough memory to compress the picture";
    return PngResult::Failed;
  } catch (const std::exception& e) {
    // Nothing else is expected; whatever it is fails this file, not the program.
    *error = e.what();
    return PngResult::Failed;
  }
}
