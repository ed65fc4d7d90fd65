// Encoding and writing a rendered picture as PNG, excluding the render, at 2048 and 8192:
// the program's writer (zlib at a low level over row bands on all cores, joined into one
// stream) against the Qt writer it replaced (a 24-bit copy, then libpng at zlib's default
// level with libpng's adaptive filters) and against libdeflate, which compresses only a whole
// buffer and so needs the 24-bit copy. Each run writes a real file and reports its time and
// size; "size_ratio" is the size over the Qt writer's, whose deflate runs at zlib's default
// level. The picture is the start-up preset; each width is rendered once, before any timing.

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <unistd.h>

#include <QImageWriter>
#include <QSaveFile>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/pictureimage.h"
#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "picture/atomicfile.h"
#include "picture/picturefile.h"
#include "picture/pngwriter.h"

namespace {

const std::string FileName = "/tmp/chromaplane-png-bench.png";

const std::vector<uint32_t>& Picture(int32_t width) {
  static std::map<int32_t, std::vector<uint32_t>> pictures;
  auto& pixels = pictures[width];
  if (pixels.empty()) {
    MaskFloatingPointExceptions();
    Chromaplane model;
    model.SelectPreset(1);
    pixels.resize(size_t(width) * size_t(width));
    model.RenderPixels(pixels.data(), width, width, RenderControl{});
  }
  return pixels;
}

long FileSize() {
  FILE* f = std::fopen(FileName.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  return size;
}

// Size of the Qt writer's file per width, for the ratio.
std::map<int32_t, double> QtSize;

void Report(benchmark::State& state, int32_t width) {
  const double size = double(FileSize());
  state.counters["bytes"] = size;
  state.counters["MB"] = size / 1e6;
  if (QtSize.count(width)) state.counters["size_ratio"] = size / QtSize[width];
}

void QtWriter(benchmark::State& state) {
  const auto width = int32_t(state.range(0));
  const auto& pixels = Picture(width);
  for (auto _ : state) {
    QSaveFile file(QString::fromStdString(FileName));
    file.open(QIODevice::WriteOnly);
    QImageWriter writer(&file, "png");
    if (!writer.write(PixelsToPicture(pixels.data(), width, width)) || !file.commit())
      state.SkipWithError("the Qt writer failed");
  }
  QtSize[width] = double(FileSize());
  Report(state, width);
}

// The program's writer as the window and the tool call it; range(1) the zlib level,
// range(2) the filter.
void BandWriter(benchmark::State& state) {
  const auto width = int32_t(state.range(0));
  const auto& pixels = Picture(width);
  PngOptions options;
  options.Level = int(state.range(1));
  options.Filter = PngFilter(state.range(2));
  for (auto _ : state) {
    AtomicFile file;
    std::string error;
    if (!file.Open(FileName) ||
        WritePng(
            pixels.data(), width, width, {},
            [&](const uint8_t* d, size_t n) { return file.Write(d, n); }, options,
            &error) != PngResult::Written ||
        !file.Commit())
      state.SkipWithError("the band writer failed");
  }
  Report(state, width);
}

// The same rows through libdeflate in one call at level range(1): the whole filtered picture
// must be in memory first.
void LibdeflateWriter(benchmark::State& state) {
  const auto width = int32_t(state.range(0));
  const auto& pixels = Picture(width);
  const size_t rowBytes = 1 + 3 * size_t(width);
  for (auto _ : state) {
    std::vector<uint8_t> filtered(rowBytes * size_t(width));
    for (int32_t r = 0; r < width; ++r) {
      const uint32_t* row = pixels.data() + size_t(r) * size_t(width);
      FilterPngRow(row, r > 0 ? row - width : nullptr, width, PngFilter::Up,
                   filtered.data() + size_t(r) * rowBytes);
    }
    libdeflate_compressor* c = libdeflate_alloc_compressor(int(state.range(1)));
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, filtered.size()));
    out.resize(
        libdeflate_zlib_compress(c, filtered.data(), filtered.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    // Only the image data is written, with its checksum: the other chunks are a few bytes.
    const uint32_t crc = libdeflate_crc32(libdeflate_crc32(0, "IDAT", 4), out.data(), out.size());
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8),
                                 uint8_t(crc)};
    AtomicFile file;
    const uint8_t idatHeader[8] = {uint8_t(out.size() >> 24),
                                   uint8_t(out.size() >> 16),
                                   uint8_t(out.size() >> 8),
                                   uint8_t(out.size()),
                                   'I',
                                   'D',
                                   'A',
                                   'T'};
    if (!file.Open(FileName) || !file.Write(idatHeader, 8) || !file.Write(out.data(), out.size()) ||
        !file.Write(crcBytes, 4) || !file.Commit())
      state.SkipWithError("writing failed");
  }
  Report(state, width);
}

void Sizes(benchmark::internal::Benchmark* b, std::vector<int64_t> extra) {
  for (int64_t width : {2048, 8192}) {
    std::vector<int64_t> args{width};
    args.insert(args.end(), extra.begin(), extra.end());
    b->Args(args);
  }
}

}  // namespace

// The Qt writer first, so that the others can report their size against it. Real time is the
// figure to compare on an idle machine; the process's CPU time (all threads) stays
// comparable when other work shares the cores.
BENCHMARK(QtWriter)
    ->Arg(2048)
    ->Arg(8192)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
// Level 1 with the three filters that predict from neighbours, and level 2 with Up. No filter
// at all gives files more than three times the Qt writer's, and level 6 costs as much time as
// the Qt writer, so neither is worth a row.
BENCHMARK(BandWriter)
    ->Apply([](auto* b) {
      Sizes(b, {1, int64_t(PngFilter::Sub)});
      Sizes(b, {1, int64_t(PngFilter::Up)});
      Sizes(b, {1, int64_t(PngFilter::Paeth)});
      Sizes(b, {2, int64_t(PngFilter::Up)});
    }) -> Iterations(2) -> Unit(benchmark::kMillisecond) -> MeasureProcessCPUTime()
        -> UseRealTime();
BENCHMARK(LibdeflateWriter)
    ->Apply([](auto* b) {
      for (int64_t level : {1, 3, 6}) Sizes(b, {level});
    }) -> Iterations(2) -> Unit(benchmark::kMillisecond) -> MeasureProcessCPUTime()
        -> UseRealTime();

BENCHMARK_MAIN();
