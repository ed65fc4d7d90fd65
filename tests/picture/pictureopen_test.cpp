// Opening a picture's file: only regular files are read, only as far as the texts, with
// bounded memory and time, whatever the file holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "picture/picturetext.h"
#include "tests/pngbuilder.h"

namespace {

using namespace pngbuilder;

// What opening a file gave: the formula and region, or the message.
struct Opened {
  bool Ok = false;
  std::string Formula;
  PlaneRegion Region;
  std::string Error;
};

class OpeningFiles : public ::testing::Test {
 protected:
  // Every opening must answer within this time, in a process that may use at most this much
  // more address space than the test had (outside AddressSanitizer, which reserves terabytes).
  static constexpr int TimeLimitMs = 10000;
  // 64 MiB, a sixteenth of the 1 GiB chunk in the test of a huge chunk, so a reader that held that
  // chunk whole would run out of address space.
  static constexpr long MemoryLimit = 64L << 20;

  void SetUp() override {
    char pattern[] = "/tmp/chromaplane-open-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }

  std::string Path(const std::string& name) const { return Dir + "/" + name; }

  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }

  // ReadPictureFile in a child process under the bounds; a child that overruns them is
  // killed and the test fails.
  Opened Open(const std::string& file) const {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipeFds[0]);
#if !defined(__SANITIZE_ADDRESS__)
      std::ifstream status("/proc/self/status");
      std::string line;
      // The child inherits all the mappings of the test program, so the limit is set relative to
      // their size now. The 7 skips "VmSize:", and atol passes over the blanks and stops at the
      // unit. With 200000 KiB in use the limit is 204800000 + 67108864 = 271908864 bytes.
      long vmKiB = 0;
      while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) vmKiB = std::atol(line.c_str() + 7);
      const rlimit limit{rlim_t(vmKiB * 1024 + MemoryLimit), rlim_t(vmKiB * 1024 + MemoryLimit)};
      setrlimit(RLIMIT_AS, &limit);
#endif
      Opened result;
      // A region that no file here describes, so the parent can tell whether a refused opening
      // left the caller's region alone.
      result.Region = {{7, 7}, 7};
      result.Ok = ReadPictureFile(file, 512, &result.Formula, &result.Region, &result.Error);
      // One line each for the flag, centre, half width and message. The formula goes last and
      // without an end mark, so line breaks in it would do no harm. The numbers are written
      // exactly because the parent compares regions for equality.
      const std::string answer =
          std::string(result.Ok ? "1" : "0") + "\n" + WritePoint(result.Region.Center) + "\n" +
          ExactNumber(result.Region.HalfWidth) + "\n" + result.Error + "\n" + result.Formula;
      if (write(pipeFds[1], answer.data(), answer.size()) != ssize_t(answer.size())) _exit(1);
      _exit(0);
    }
    // With this copy open, the end of the child's answer would never be seen and each opening
    // would run into the time limit.
    close(pipeFds[1]);
    std::string answer;
    // Set once for the whole answer: a child that sends a little at a time gains no extra time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeLimitMs);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{pipeFds[0], POLLIN, 0};
      // poll gives 0 when the time is up and a negative number on an error; both count as no
      // answer. Killing the child here also keeps waitpid below from blocking.
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
        kill(pid, SIGKILL);
        ADD_FAILURE() << file << ": no answer within " << TimeLimitMs << " ms";
        break;
      }
      char buffer[4096];
      // An answer can need several reads: one with a formula of 32767 characters takes at least
      // nine of 4096 bytes. 0 means that the child has closed its end.
      const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      answer.append(buffer, size_t(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Also catches a child that died of the memory limit or a crash, whose answer would be missing
    // or cut short.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << file << ": status " << status;
    Opened result;
    size_t at = 0;
    // Returns the text up to the next line break and moves past it. Once the answer is used up it
    // keeps returning empty strings, so a short answer from a failed child is parsed without an
    // exception.
    auto next = [&] {
      const size_t end = answer.find('\n', at);
      const std::string part = answer.substr(at, end == std::string::npos ? end : end - at);
      at = end == std::string::npos ? answer.size() : end + 1;
      return part;
    };
    // The calls must follow the order in which the child wrote its lines; what remains after the
    // fourth is the formula.
    result.Ok = next() == "1";
    ReadPoint(next(), &result.Region.Center);
    ReadNumber(next(), &result.Region.HalfWidth);
    result.Error = next();
    result.Formula = answer.substr(at);
    return result;
  }

  std::string Dir;
};

const std::string OurTexts = Text(FormulaKeyword, "sin(1/z)") + Text(CenterKeyword, "0.03,-0.5") +
                             Text(ExtentKeyword, "0.08");
// What OurTexts must read back as; the extent is the region's half width.
const PlaneRegion OurRegion{{0.03, -0.5}, 0.08};

TEST_F(OpeningFiles, OtherKindsOfFileAreRefusedWithoutWaitingOrReading) {
  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a reader
  // that did not check first would run into the time limit.
  ASSERT_EQ(mkfifo(Path("pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(Path("folder.png").c_str(), 0700), 0);
  const std::string linked = Write("saved.png", Start(4, 4) + OurTexts + Rows(4, 4) + End());
  // Links are followed and judged by their target: this one is refused as the pipe it leads to,
  // the next opens as the saved picture.
  ASSERT_EQ(symlink(Path("pipe.png").c_str(), Path("to-pipe.png").c_str()), 0);
  ASSERT_EQ(symlink(linked.c_str(), Path("to-saved.png").c_str()), 0);
  struct Case {
    std::string file;
    std::string error;  // empty: it opens
  };
  const Case cases[] = {
      {Path("pipe.png"), "it is a pipe, not a file."},
      {Path("to-pipe.png"), "it is a pipe, not a file."},
      {"/dev/zero", "it is a device, not a file."},
      {Path("folder.png"), "it is a folder, not a file."},
      {Path("missing.png"), "No such file or directory."},
      {Path("to-saved.png"), ""},
  };
  for (const Case& c : cases) {
    const Opened opened = Open(c.file);
    EXPECT_EQ(opened.Ok, c.error.empty()) << c.file;
    EXPECT_EQ(opened.Error, c.error) << c.file;
    if (opened.Ok) {
      EXPECT_EQ(opened.Formula, "sin(1/z)");
      EXPECT_EQ(opened.Region, OurRegion);
    } else {
      // A refusal must leave the caller's region as the child set it before the call.
      EXPECT_EQ(opened.Region, (PlaneRegion{{7, 7}, 7})) << c.file;
    }
  }
}

// The texts wherever other programs put them, in every form PNG has, and files that are
// large, damaged or hostile only where no text is.
TEST_F(OpeningFiles, TextsAreFoundWhereverTheyAreAndNothingElseIsRead) {
  const std::string wide = Start(8192, 8192);
  const std::string pixels = Rows(8192, 2);
  // Inflates to 64 MiB: far beyond the cap on a text.
  const std::string bomb(64 << 20, 'z');
  std::string damagedPixels = pixels;
  // A PNG chunk ends with its checksum, so this flips one bit of that and leaves the pixel data
  // itself whole. The same damage is refused before the texts and goes unnoticed after them.
  damagedPixels[damagedPixels.size() - 1] ^= 1;
  // One character over the limit, 32768; substr(1) below drops one and gives the longest formula
  // that still opens.
  const std::string longFormula(MaxFormulaLength + 1, 'z');
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;    // empty: it opens
    std::string formula;  // when it opens
  };
  // The byte E9 in a compressed text is Latin-1 and must come back as the UTF-8 pair C3 A9. The
  // file cut at 20 bytes of pixel data keeps the chunk's length and type, 8 bytes, and 12 bytes of
  // its content. 1e-400 lies below the smallest double and would otherwise turn into 0.
  const Case cases[] = {
      {"texts after the pixel data", wide + pixels + OurTexts + End(), "", "sin(1/z)"},
      {"texts before the pixel data", wide + OurTexts + pixels + End(), "", "sin(1/z)"},
      {"a large picture of another program", wide + Text("Software", "GIMP") + pixels + End(),
       "it holds no Chromaplane formula.", ""},
      {"compressed and international texts",
       wide + pixels + CompressedText(FormulaKeyword, "z \xE9") +
           InternationalText(CenterKeyword, "0.03,-0.5", true) +
           InternationalText(ExtentKeyword, "0.08", false) + End(),
       "", "z \xC3\xA9"},
      {"repeated keywords: the first counts",
       wide + OurTexts + Text(FormulaKeyword, "z^2") + Text(CenterKeyword, "1,1") + pixels + End(),
       "", "sin(1/z)"},
      {"a formula longer than the formula box",
       wide + Text(FormulaKeyword, longFormula) + OurTexts + pixels + End(),
       "its formula is longer than the 32767 characters that the formula box holds.", ""},
      {"a formula as long as the formula box",
       wide + Text(FormulaKeyword, longFormula.substr(1)) + OurTexts + pixels + End(), "",
       longFormula.substr(1)},
      {"a formula chunk beyond the cap",
       wide + Text(FormulaKeyword, std::string(MaxTextChunkBytes + 1, 'z')) + OurTexts + End(),
       "its formula is longer than the 32767 characters that the formula box holds.", ""},
      {"a compressed formula that inflates beyond the cap",
       wide + CompressedText(FormulaKeyword, bomb) + OurTexts + End(),
       "its formula is longer than the 32767 characters that the formula box holds.", ""},
      {"another program's text that inflates beyond the cap",
       wide + CompressedText("Comment", bomb) + OurTexts + End(), "", "sin(1/z)"},
      {"whitespace in the centre",
       wide + Text(FormulaKeyword, "z") + Text(CenterKeyword, " 1,0") + Text(ExtentKeyword, "3") +
           End(),
       "its region cannot be shown: center must be two finite numbers RE,IM, not ' 1,0'.", ""},
      {"an extent below the smallest number",
       wide + Text(FormulaKeyword, "z") + Text(CenterKeyword, "0,0") +
           Text(ExtentKeyword, "1e-400") + End(),
       "its region cannot be shown: extent '1e-400' is too small to tell apart from 0.", ""},
      {"damage after the texts is never read", wide + OurTexts + damagedPixels + End(), "",
       "sin(1/z)"},
      {"damage before the texts", wide + damagedPixels + OurTexts + End(),
       "it is damaged: the IDAT chunk fails its checksum.", ""},
      {"cut short before the texts", wide + pixels.substr(0, 20),
       "it is damaged: it ends inside the IDAT chunk.", ""},
  };
  for (const Case& c : cases) {
    const Opened opened = Open(Write("picture.png", c.bytes));
    EXPECT_EQ(opened.Error, c.error) << c.name;
    EXPECT_EQ(opened.Ok, c.error.empty()) << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(opened.Formula, c.formula) << c.name;
      EXPECT_EQ(opened.Region, OurRegion) << c.name;
    }
  }
}

// A file far larger than any text: read a block at a time, never held.
TEST_F(OpeningFiles, AHugeChunkIsReadThroughWithoutBeingHeld) {
  const std::string file = Write("huge.png", Start(4, 4) + Be32(1u << 30) + "IDAT");
  // Extends the file without writing 1 GiB: the 8-byte signature and 25-byte header chunk make 33,
  // then come 8 bytes of length and type, the data and a 4-byte checksum, 1073741869 in all. The
  // added bytes read as zeros, so the checksum is wrong, and the message expected below can only
  // come after the whole chunk was read.
  ASSERT_EQ(truncate(file.c_str(), off_t(33 + 8) + (off_t(1) << 30) + 4), 0);
  const Opened opened = Open(file);
  EXPECT_FALSE(opened.Ok);
  EXPECT_EQ(opened.Error, "it is damaged: the IDAT chunk fails its checksum.");
}

// A picture of the sphere says how it was drawn and where it was turned; a flat one says
// nothing of it, and a view that cannot be read is left out while the picture still opens.
TEST_F(OpeningFiles, ASpheresViewIsReadFromTheSameTexts) {
  struct Case {
    const char* name;
    std::string texts;
    std::string projection;
    bool hasFront;
    Complex front;
  };
  const Case cases[] = {
      {"flat", "", "", false, {0, 0}},
      {"sphere",
       Text("ChromaplaneProjection", "perspective") + Text("ChromaplaneView", "30,90"),
       "perspective",
       true,
       {30, 90}},
      {"sphere after the pixels", "", "", false, {0, 0}},
      {"unreadable view",
       Text("ChromaplaneProjection", "perspective") + Text("ChromaplaneView", "north"),
       "perspective",
       false,
       {0, 0}},
  };
  for (const Case& c : cases) {
    // The layout is chosen by the case's name, so the two strings must change together. This
    // case's expected values in the table are not used, because the loop checks it separately and
    // moves on.
    const bool after = std::string(c.name) == "sphere after the pixels";
    const std::string late =
        Text("ChromaplaneProjection", "perspective") + Text("ChromaplaneView", "-12.5,200");
    const std::string file = Write(
        "view.png", Start(4, 4) + OurTexts + c.texts + Rows(4, 4) + (after ? late : "") + End());
    std::string formula, error;
    PlaneRegion region;
    SavedSphereView view;
    // Must be cleared even by a picture that names no projection; otherwise a flat picture would
    // seem to keep the one read before it.
    view.Projection = "stale";
    ASSERT_TRUE(ReadPictureFile(file, 512, &formula, &region, &error, nullptr, &view))
        << c.name << ": " << error;
    EXPECT_EQ(formula, "sin(1/z)") << c.name;
    if (after) {
      // Only the run of texts that holds the description is read.
      EXPECT_EQ(view.Projection, "") << c.name;
      EXPECT_FALSE(view.HasFront) << c.name;
      continue;
    }
    EXPECT_EQ(view.Projection, c.projection) << c.name;
    EXPECT_EQ(view.HasFront, c.hasFront) << c.name;
    // The front is compared only where one was read; for the other cases the test demands nothing
    // of its value.
    if (c.hasFront) {
      EXPECT_EQ(view.Front.re, c.front.re) << c.name;
      EXPECT_EQ(view.Front.im, c.front.im) << c.name;
    }
  }
}

TEST(PictureTextSource, AFailingSourceIsReportedAsSuch) {
  const std::string bytes = Start(4, 4);
  size_t calls = 0;
  const PngSource failing = [&](uint8_t* data, size_t size, size_t* got) {
    // The first call hands over the start of a valid picture, never more than the reader asked
    // for, and later calls fail. The reader must then report the source, not call the picture
    // damaged or cut short.
    if (calls++ > 0) return false;
    *got = std::min(size, bytes.size());
    std::copy(bytes.begin(), bytes.begin() + *got, data);
    return true;
  };
  std::string formula, error;
  PlaneRegion region;
  EXPECT_FALSE(ReadPictureDescription(failing, 512, &formula, &region, &error));
  EXPECT_EQ(error, "unreadable");
}

}  // namespace
