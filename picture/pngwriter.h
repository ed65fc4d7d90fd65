#ifndef CHROMAPLANE_PICTURE_PNGWRITER_H
#define CHROMAPLANE_PICTURE_PNGWRITER_H

// An 8-bit RGB PNG encoder that reads the renderer's packed pixels directly (red in bits 0 to 7,
// green in 8 to 15, blue in 16 to 23, top row first) and never holds a 24-bit copy of the
// whole picture: row bands are filtered and deflated on every core and joined into the one
// zlib stream that a PNG carries.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Text chunks for the file: (keyword, UTF-8 value) in the order given. A value made only of
// printable ASCII (and line feeds) is written as tEXt, any other as iTXt.
using PngTextChunks = std::vector<std::pair<std::string, std::string>>;

// Receives the encoded bytes in file order. Returns false to stop the encoding; the sink keeps
// its own reason.
using PngSink = std::function<bool(const uint8_t* data, size_t size)>;

// The PNG row filter applied to every row. For these smooth pictures Up gives the smallest
// files of the predicting filters at level 1, and the quickest (bench/png_bench.cpp).
enum class PngFilter : uint8_t { None = 0, Sub = 1, Up = 2, Paeth = 4 };

struct PngOptions {
  int Level = 1;  // zlib level, 0 to 9
  PngFilter Filter = PngFilter::Up;
  int32_t Threads = 0;  // 0: DefaultThreadCount(), one per core
  // Set from anywhere, a signal handler included (nothing need be notified), to stop within a
  // row: no band is deflated or written after it.
  const std::atomic<bool>* Cancel = nullptr;
  // Called on the calling thread as rows reach the sink.
  std::function<void(int32_t rowsDone, int32_t rows)> Progress;
};

enum class PngResult {
  Written,     // every byte went to the sink
  Cancelled,   // Cancel was set; the sink got a part of the file
  SinkFailed,  // the sink returned false
  Failed,      // bad arguments or no memory; see the error text
};

// The Software text that every file carries: "Chromaplane " and the program's version.
std::string PngSoftwareText();

// Encodes the width × height picture in pixels as a PNG and hands it to sink: IHDR, a tEXt
// "Software" chunk (PngSoftwareText), the chunks of text, the image data, IEND. On Failed,
// *error says why (a keyword that PNG does not allow, a value that is not UTF-8, a size below 1
// or beyond the format, memory); nothing is sent to the sink in the first two cases.
PngResult WritePng(const uint32_t* pixels, int32_t width, int32_t height, const PngTextChunks& text,
                   const PngSink& sink, const PngOptions& options, std::string* error);

// The bytes of one filtered row as PNG stores it: the filter type, then 3 × width bytes red,
// green, blue, each minus its predictor. previous is the row above, or null for the top row.
// Shared with the benchmark, which feeds other deflaters the same rows.
void FilterPngRow(const uint32_t* row, const uint32_t* previous, int32_t width, PngFilter filter,
                  uint8_t* out);

#endif
