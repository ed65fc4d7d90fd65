#include "picture/pngwriter.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/pngreader.h"
#include "tests/threadlimit.h"

namespace {

// A picture with smooth runs and noise, so that every filter's predictor is exercised.
std::vector<uint32_t> TestPicture(int32_t width, int32_t height) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  uint32_t seed = 12345;
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t smooth =
          uint32_t(r * 3) | uint32_t(c * 5) << 8 | uint32_t((r + c) & 0xFF) << 16;
      pixels[size_t(r) * width + c] = 0xFF000000u | ((c / 7) % 2 == 0 ? smooth : seed >> 8);
    }
  return pixels;
}

struct Encoded {
  PngResult result;
  std::string bytes;
  std::string error;
};

Encoded Encode(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
               const PngOptions& options = {}, const PngTextChunks& text = {}) {
  Encoded e;
  e.result = WritePng(
      pixels.data(), width, height, text,
      [&e](const uint8_t* data, size_t size) {
        e.bytes.append(reinterpret_cast<const char*>(data), size);
        return true;
      },
      options, &e.error);
  return e;
}

struct Chunk {
  std::string type;
  std::string data;
};

// The chunks after the signature; a CRC that does not match ends the list with type "bad".
std::vector<Chunk> Chunks(const std::string& png) {
  std::vector<Chunk> chunks;
  size_t at = 8;
  auto be32 = [&](size_t i) {
    return uint32_t(uint8_t(png[i])) << 24 | uint32_t(uint8_t(png[i + 1])) << 16 |
           uint32_t(uint8_t(png[i + 2])) << 8 | uint32_t(uint8_t(png[i + 3]));
  };
  while (at + 12 <= png.size()) {
    const uint32_t size = be32(at);
    const std::string typeAndData = png.substr(at + 4, 4 + size);
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), uInt(typeAndData.size()));
    if (crc != be32(at + 8 + size)) {
      chunks.push_back({"bad", ""});
      break;
    }
    chunks.push_back({typeAndData.substr(0, 4), typeAndData.substr(4)});
    at += 12 + size;
  }
  return chunks;
}

TEST(PngWriter, ReadsBackEveryPixelForEveryFilterAndThreadCount) {
  struct Size {
    int32_t width, height;
  };
  // 2000 × 1000 is more than one band of rows, so bands are joined into one stream.
  const Size sizes[] = {{1, 1}, {3, 2}, {1, 300}, {300, 1}, {2000, 1000}};
  for (const Size& size : sizes) {
    const std::vector<uint32_t> pixels = TestPicture(size.width, size.height);
    for (PngFilter filter : {PngFilter::None, PngFilter::Sub, PngFilter::Up, PngFilter::Paeth})
      for (int32_t threads : {1, 3}) {
        PngOptions options;
        options.Filter = filter;
        options.Threads = threads;
        const Encoded e = Encode(pixels, size.width, size.height, options);
        const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                 " filter " + std::to_string(int(filter)) + " threads " +
                                 std::to_string(threads);
        ASSERT_EQ(e.result, PngResult::Written) << what;
        const PngImage image = DecodePng(e.bytes);
        ASSERT_EQ(image.Error, "") << what;
        ASSERT_EQ(image.Width, size.width) << what;
        ASSERT_EQ(image.Height, size.height) << what;
        // The test picture's top byte is 0xFF, as the reader gives it back.
        ASSERT_TRUE(image.Pixels == pixels) << what;
      }
  }
}

TEST(PngWriter, TheStreamInflatesToTheFilteredRowsAndPassesPngcheck) {
  const int32_t width = 2000, height = 1000;
  const std::vector<uint32_t> pixels = TestPicture(width, height);
  const Encoded e = Encode(pixels, width, height);
  ASSERT_EQ(e.result, PngResult::Written);
  const std::vector<Chunk> chunks = Chunks(e.bytes);
  std::string stream;
  for (const Chunk& c : chunks)
    if (c.type == "IDAT") stream += c.data;
  // zlib's own inflater, separate from the encoder's code: header, blocks and Adler-32.
  std::vector<uint8_t> raw(size_t(height) * (1 + 3 * size_t(width)) + 1);
  uLongf rawSize = uLongf(raw.size());
  ASSERT_EQ(uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(stream.data()),
                       uLong(stream.size())),
            Z_OK);
  ASSERT_EQ(rawSize, uLongf(raw.size() - 1));
  // Row 1 with the Up filter: the first red byte is the difference from row 0's.
  EXPECT_EQ(raw[1 + 3 * width], 2);
  EXPECT_EQ(raw[1 + 3 * width + 1], uint8_t((pixels[width] & 0xFF) - (pixels[0] & 0xFF)));

  char path[] = "/tmp/chromaplane-png-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* file = fdopen(fd, "wb");
  ASSERT_EQ(std::fwrite(e.bytes.data(), 1, e.bytes.size(), file), e.bytes.size());
  std::fclose(file);
  EXPECT_EQ(std::system((std::string("pngcheck -q ") + path + " > /dev/null").c_str()), 0);
  std::remove(path);
}

TEST(PngWriter, HeaderAndChunkOrder) {
  const std::vector<uint32_t> pixels = TestPicture(5, 3);
  const Encoded e = Encode(pixels, 5, 3);
  ASSERT_EQ(e.result, PngResult::Written);
  EXPECT_EQ(e.bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  const std::vector<Chunk> chunks = Chunks(e.bytes);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[0].data, std::string("\0\0\0\x05\0\0\0\x03\x08\x02\0\0\0", 13));
  EXPECT_EQ(chunks[1].type, "tEXt");
  EXPECT_EQ(chunks[2].type, "IDAT");
  EXPECT_EQ(chunks[3].type, "IEND");
  EXPECT_EQ(chunks[3].data, "");
}

// The zlib header carries the level hint that zlib itself writes.
TEST(PngWriter, TheStreamHeaderNamesTheLevel) {
  const std::vector<uint32_t> pixels = TestPicture(5, 3);
  const std::pair<int, std::string> cases[] = {
      {0, "\x78\x01"}, {1, "\x78\x01"}, {2, "\x78\x5e"}, {6, "\x78\x9c"}, {9, "\x78\xda"}};
  for (const auto& [level, header] : cases) {
    PngOptions options;
    options.Level = level;
    const Encoded e = Encode(pixels, 5, 3, options);
    ASSERT_EQ(e.result, PngResult::Written) << level;
    EXPECT_EQ(Chunks(e.bytes)[2].data.substr(0, 2), header) << level;
  }
}

TEST(PngWriter, TextIsLatin1WhenPlainAsciiElseInternational) {
  const std::vector<uint32_t> pixels = TestPicture(2, 2);
  const PngTextChunks text = {
      {"Comment", "z^2 + 1"},
      {"Title", "two\nlines"},
      {"Formula", "sin(z) \xC3\xA9t\xC3\xA9"},  // UTF-8 "été"
      {"Tab", "a\tb"},                          // a tab is not printable Latin-1
      {"Empty", ""},
  };
  const Encoded e = Encode(pixels, 2, 2, {}, text);
  ASSERT_EQ(e.result, PngResult::Written) << e.error;
  std::vector<std::pair<std::string, std::string>> found;
  for (const Chunk& c : Chunks(e.bytes))
    if (c.type == "tEXt" || c.type == "iTXt") found.emplace_back(c.type, c.data);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"tEXt", std::string("Software\0Chromaplane ", 21) + CHROMAPLANE_VERSION},
      {"tEXt", std::string("Comment\0z^2 + 1", 15)},
      {"tEXt", std::string("Title\0two\nlines", 15)},
      {"iTXt", std::string("Formula\0\0\0\0\0sin(z) \xC3\xA9t\xC3\xA9", 24)},
      {"iTXt", std::string("Tab\0\0\0\0\0a\tb", 11)},
      {"tEXt", std::string("Empty\0", 6)},
  };
  EXPECT_EQ(found, expected);
  EXPECT_EQ(PngSoftwareText(), std::string("Chromaplane ") + CHROMAPLANE_VERSION);
}

TEST(PngWriter, BadTextIsRefusedBeforeAnyByteIsWritten) {
  const std::vector<uint32_t> pixels = TestPicture(2, 2);
  struct Case {
    std::string keyword, value, error;
  };
  const Case cases[] = {
      {"", "x", "\"\" is not a PNG text keyword"},
      {" Lead", "x", "\" Lead\" is not a PNG text keyword"},
      {"Trail ", "x", "\"Trail \" is not a PNG text keyword"},
      {"Two  spaces", "x", "\"Two  spaces\" is not a PNG text keyword"},
      {std::string(80, 'k'), "x", "\"" + std::string(80, 'k') + "\" is not a PNG text keyword"},
      {"Caf\xC3\xA9", "x", "\"Caf\xC3\xA9\" is not a PNG text keyword"},
      {"Comment", "\xFF", "the text for \"Comment\" is not UTF-8"},
      {"Comment", "\xC0\xAF", "the text for \"Comment\" is not UTF-8"},      // overlong "/"
      {"Comment", "\xED\xA0\x80", "the text for \"Comment\" is not UTF-8"},  // a surrogate
      {"Comment", "\xE2\x82", "the text for \"Comment\" is not UTF-8"},      // cut short
      {"Comment", std::string("a\0b", 3), "the text for \"Comment\" is not UTF-8"},
  };
  for (const Case& c : cases) {
    const Encoded e = Encode(pixels, 2, 2, {}, {{c.keyword, c.value}});
    EXPECT_EQ(e.result, PngResult::Failed) << c.keyword;
    EXPECT_EQ(e.error, c.error);
    EXPECT_EQ(e.bytes, "") << c.keyword;
  }
  const Encoded longest = Encode(pixels, 2, 2, {}, {{std::string(79, 'k'), "\xF0\x9F\x98\x80"}});
  EXPECT_EQ(longest.result, PngResult::Written) << longest.error;
}

TEST(PngWriter, SizesOutsideTheFormatAreRefused) {
  const std::vector<uint32_t> pixels = TestPicture(2, 2);
  for (auto [w, h] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-1, 5}}) {
    const Encoded e = Encode(pixels, w, h);
    EXPECT_EQ(e.result, PngResult::Failed);
    EXPECT_EQ(e.error, "a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                           " pixels cannot be written as PNG");
  }
}

TEST(PngWriter, ASinkThatFailsStopsTheEncoderAtThatCall) {
  const std::vector<uint32_t> pixels = TestPicture(2000, 1000);
  for (int failAt : {0, 1, 4, 5}) {
    int calls = 0;
    std::string error;
    const PngResult result = WritePng(
        pixels.data(), 2000, 1000, {}, [&](const uint8_t*, size_t) { return calls++ < failAt; }, {},
        &error);
    EXPECT_EQ(result, PngResult::SinkFailed) << failAt;
    EXPECT_EQ(calls, failAt + 1);
  }
}

TEST(PngWriter, CancelStopsBeforeTheEnd) {
  const std::vector<uint32_t> pixels = TestPicture(2000, 1000);
  std::atomic<bool> cancel{true};
  PngOptions options;
  options.Cancel = &cancel;
  const Encoded e = Encode(pixels, 2000, 1000, options);
  EXPECT_EQ(e.result, PngResult::Cancelled);
  EXPECT_EQ(e.bytes.find("IEND"), std::string::npos);
  EXPECT_EQ(e.bytes.find("IDAT"), std::string::npos);
}

// The threads of this process, as the kernel lists them: an encoder's worker is gone from the
// list as soon as it has no band left to take.
int ThreadCount() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (const dirent* e = readdir(tasks))
    if (e->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

// Whether thread tid of this process sleeps (blocked on a lock or a condition), as the kernel
// sees it.
bool Sleeping(pid_t tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::stringstream text;
  text << file.rdbuf();
  const std::string stat = text.str();
  const size_t name = stat.rfind(')');
  return name != std::string::npos && stat.size() > name + 2 && stat[name + 2] == 'S';
}

// Until done() holds, looked at every millisecond for at most a minute.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 60000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// The writer held after its first band until the workers have deflated every other band,
// then a cancel: not one more byte reaches the sink, though every band is ready.
TEST(PngWriter, ACancelDuringTheWriteStopsTheWriterAtOnce) {
  const int32_t width = 2000, height = 5000;  // 8 bands
  const std::vector<uint32_t> pixels = TestPicture(width, height);
  std::atomic<bool> cancel{false};
  std::string bytes;
  size_t bytesAtCancel = 0;
  int progressCalls = 0;
  const int threadsBefore = ThreadCount();
  PngOptions options;
  options.Threads = 2;
  options.Cancel = &cancel;
  options.Progress = [&](int32_t, int32_t) {
    if (progressCalls++ > 0) return;
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() == threadsBefore; }));
    cancel = true;
    bytesAtCancel = bytes.size();
  };
  std::string error;
  const PngResult result = WritePng(
      pixels.data(), width, height, {},
      [&](const uint8_t* data, size_t size) {
        bytes.append(reinterpret_cast<const char*>(data), size);
        return true;
      },
      options, &error);
  EXPECT_EQ(result, PngResult::Cancelled);
  EXPECT_EQ(error, "");
  EXPECT_EQ(progressCalls, 1);
  EXPECT_EQ(bytes.size(), bytesAtCancel);
  EXPECT_EQ(bytes.find("IEND"), std::string::npos);
}

// Cancel set from outside, as a signal handler sets it, while the writer waits for the band
// that a worker is deflating: the writer hears of it though no one may notify it. The exit
// status of a child process: 0 when the write ended as cancelled.
int CancelWhileTheWriterWaits() {
  // Half noise at level 9 on one worker: each band takes the worker far longer than the writer
  // takes to pass it on, so the writer spends its time waiting.
  const int32_t width = 2000, height = 3000;
  const std::vector<uint32_t> pixels = TestPicture(width, height);
  std::atomic<bool> cancel{false};
  std::atomic<pid_t> writer{0};
  PngOptions options;
  options.Level = 9;
  options.Threads = 1;
  options.Cancel = &cancel;
  options.Progress = [&](int32_t, int32_t) { writer = gettid(); };
  PngResult result = PngResult::Written;
  std::thread writing([&] { result = Encode(pixels, width, height, options).result; });
  const bool waiting = WaitFor([&] { return writer != 0 && Sleeping(writer); });
  cancel = true;
  writing.join();
  return waiting && result == PngResult::Cancelled ? 0 : 1;
}

TEST(PngWriter, ACancelWhileTheWriterWaitsForABandEndsTheWrite) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A writer that never hears of the cancel is ended by the alarm.
  EXPECT_EXIT(
      {
        alarm(60);
        _exit(CancelWhileTheWriterWaits());
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PngWriter, ProgressCountsRowsUpToTheLast) {
  const std::vector<uint32_t> pixels = TestPicture(2000, 1000);
  std::vector<int32_t> done;
  PngOptions options;
  options.Progress = [&](int32_t rows, int32_t total) {
    EXPECT_EQ(total, 1000);
    done.push_back(rows);
  };
  ASSERT_EQ(Encode(pixels, 2000, 1000, options).result, PngResult::Written);
  ASSERT_GE(done.size(), 2u);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_EQ(done.back(), 1000);
}

}  // namespace

// Under a limit on processes the encoder goes on with the calling thread alone: the same
// bytes as on one thread, no error.
TEST(PngWriter, WritesTheSameFileWhenNoThreadCanStart) {
  if (!CanForbidNewThreads()) GTEST_SKIP() << "no limit on processes can be set here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Several bands, so that the calling thread deflates more than one.
  const int32_t width = 600, height = 5000;
  const std::vector<uint32_t> pixels = TestPicture(width, height);
  PngOptions one;
  one.Threads = 1;
  const Encoded expected = Encode(pixels, width, height, one);
  ASSERT_EQ(expected.result, PngResult::Written);
  EXPECT_EXIT(
      {
        if (!ForbidNewThreads()) _exit(2);
        PngOptions many;
        many.Threads = 4;
        const Encoded e = Encode(pixels, width, height, many);
        _exit(e.result == PngResult::Written && e.error.empty() && e.bytes == expected.bytes ? 0
                                                                                             : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
