#include "video/animationwriter.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/picturerender.h"
#include "tests/pngreader.h"
#include "tests/videoreader.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Frames of a real sweep, with the phase's hues and the modulus rings' edges: z^3 - a for a
// from 0 to 1.
std::vector<std::vector<uint32_t>> RenderedFrames(int32_t count, int32_t width) {
  MaskFloatingPointExceptions();
  std::vector<std::vector<uint32_t>> frames;
  Chromaplane model;
  for (int32_t k = 0; k < count; ++k) {
    model.SetFormula(u"z^3-" + std::u16string(count > 1 ? u"0." : u"") +
                     std::u16string(1, char16_t(u'0' + k * 9 / std::max(1, count - 1))));
    std::unique_ptr<uint32_t[]> pixels;
    std::string error;
    RenderControl control;
    control.Threads = 1;
    EXPECT_EQ(RenderSquare(model, width, control, {}, &pixels, &error), PictureResult::Done);
    frames.emplace_back(pixels.get(), pixels.get() + size_t(width) * size_t(width));
  }
  return frames;
}

PictureDescription Describe(const std::string& formula) {
  PictureDescription picture;
  picture.Formula = formula;
  return picture;
}

class AnimationWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/chromaplane-video-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> Names(const std::string& folder = "") const {
    std::vector<std::string> names;
    DIR* d = opendir(folder.empty() ? dir_.c_str() : folder.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  void WriteEarlier(const std::string& name, const std::string& text) {
    std::ofstream out(Path(name), std::ios::binary);
    out << text;
  }

  // Writes frames to name; "" when done, else the error.
  std::string Write(const std::string& name, const std::vector<std::vector<uint32_t>>& frames,
                    int32_t width, int32_t fps, const std::string& comment = "") {
    AnimationWriter writer;
    if (!writer.Open(Path(name), width, width, fps, comment)) return writer.Error();
    for (const auto& frame : frames)
      if (writer.AddFrame(frame.data(), Describe("z"), {}) != PictureResult::Done)
        return writer.Error();
    return writer.Commit() ? "" : writer.Error();
  }

  std::string dir_;
};

// Every format reads back with its frame count, size and exact frame rate; the videos carry
// the comment, and their frames are close to the rendered ones.
TEST_F(AnimationWriterTest, EachFormatDecodesWithItsFramesSizeAndRate) {
  const int32_t width = 256;
  const auto frames = RenderedFrames(7, width);
  struct Case {
    const char* name;
    const char* codec;
    int32_t fps;
    double minimumPsnr;
  };
  // GIF's 256 dithered colours cannot come as close as 4:2:0 video; its frame delays are
  // hundredths of a second, so 25 frames a second is a rate it keeps exactly. 256 pixels: at
  // much smaller widths the rings' edges are too fine for 4:2:0 colour, however well encoded.
  for (const Case& c : {Case{"a.mp4", "h264", 30, 35.0}, Case{"b.webm", "vp9", 24, 35.0},
                        Case{"c.gif", "gif", 25, 25.0}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Write(c.name, frames, width, c.fps, "formula: z^3-a\nsweep: a=0:1"), "");
    const DecodedVideo video = DecodeVideo(Path(c.name));
    ASSERT_EQ(video.Error, "");
    EXPECT_EQ(video.Codec, c.codec);
    EXPECT_EQ(video.Width, width);
    EXPECT_EQ(video.Height, width);
    EXPECT_EQ(av_cmp_q(video.FrameRate, AVRational{c.fps, 1}), 0)
        << video.FrameRate.num << "/" << video.FrameRate.den;
    ASSERT_EQ(video.Frames.size(), frames.size());
    if (std::string(c.codec) != "gif") {
      EXPECT_EQ(video.Comment, "formula: z^3-a\nsweep: a=0:1");
    }
    for (size_t k = 0; k < frames.size(); ++k)
      EXPECT_GE(Psnr(frames[k], video.Frames[k]), c.minimumPsnr) << "frame " << k;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.mp4", "b.webm", "c.gif"}));
}

TEST_F(AnimationWriterTest, ThePngFolderHoldsNumberedPicturesWithTheirTexts) {
  const int32_t width = 33;  // odd widths are fine for pictures
  const auto frames = RenderedFrames(3, width);
  ASSERT_EQ(Write("frames/", frames, width, 30), "");
  EXPECT_EQ(Names(), std::vector<std::string>{"frames"});
  ASSERT_EQ(Names(Path("frames")),
            (std::vector<std::string>{"frame-00001.png", "frame-00002.png", "frame-00003.png"}));
  for (int k = 0; k < 3; ++k) {
    const PngImage png = ReadPng(Path("frames/" + FrameFileName(k + 1)));
    ASSERT_EQ(png.Error, "");
    EXPECT_EQ(png.Pixels, frames[size_t(k)]);
    EXPECT_EQ(png.TextOf("ChromaplaneFormula"), "z");
  }
}

// A folder of frames replaces an earlier one whole; a folder that holds anything else is not
// touched.
TEST_F(AnimationWriterTest, AnEarlierFolderOfFramesIsReplacedAndAnyOtherFolderRefused) {
  const auto frames = RenderedFrames(2, 16);
  ASSERT_EQ(Write("frames/", RenderedFrames(3, 16), 16, 30), "");
  ASSERT_EQ(Write("frames/", frames, 16, 30), "");
  EXPECT_EQ(Names(), std::vector<std::string>{"frames"});
  EXPECT_EQ(Names(Path("frames")),
            (std::vector<std::string>{"frame-00001.png", "frame-00002.png"}));
  EXPECT_EQ(ReadPng(Path("frames/frame-00002.png")).Pixels, frames[1]);

  ASSERT_EQ(mkdir(Path("mine").c_str(), 0700), 0);
  WriteEarlier("mine/notes.txt", "keep");
  EXPECT_EQ(Write("mine/", frames, 16, 30),
            "Cannot write \"" + Path("mine/") +
                "\": the folder holds \"notes.txt\", which is not a frame: choose an empty or a "
                "new folder");
  EXPECT_EQ(Names(Path("mine")), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(Names(), (std::vector<std::string>{"frames", "mine"}));
}

TEST_F(AnimationWriterTest, NamesAndSizesThatCannotBeWrittenAreRefusedWithNothingLeft) {
  const auto frames = RenderedFrames(1, 16);
  struct Case {
    const char* name;
    int32_t width;
    std::string error;
  };
  for (const Case& c :
       {Case{"a.avi", 16,
             "unknown animation format of \"" + Path("a.avi") +
                 "\": the name must end in .mp4, .webm or .gif, or in / for a "
                 "folder of PNG frames"},
        Case{"a.mp4", 15, "the width and height of a video must be even, not 15 x 15"},
        Case{"a.webm", 15, "the width and height of a video must be even, not 15 x 15"},
        Case{"missing/a.mp4", 16, "No such file or directory"}}) {
    AnimationWriter writer;
    EXPECT_FALSE(writer.Open(Path(c.name), c.width, c.width, 30, ""));
    EXPECT_EQ(writer.Error(), "Cannot write \"" + Path(c.name) + "\": " + c.error) << c.name;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{});
  EXPECT_EQ(Write("odd.gif", RenderedFrames(2, 15), 15, 30), "");  // GIF takes any size
}

// Cancelled between frames or at the end without Commit: an earlier file or folder stays as it
// was, and no temporary file or folder is left.
TEST_F(AnimationWriterTest, ACancelledAnimationLeavesTheEarlierOneAndNothingElse) {
  const auto frames = RenderedFrames(2, 16);
  ASSERT_EQ(Write("frames/", frames, 16, 30), "");
  const std::string earlierFrame = ReadFile(Path("frames/frame-00001.png"));
  for (const char* name : {"a.mp4", "b.webm", "c.gif", "frames/"}) {
    SCOPED_TRACE(name);
    if (std::string(name).back() != '/') WriteEarlier(name, "earlier");
    const std::vector<std::string> before = Names();
    std::atomic<bool> cancel{false};
    SaveControl control;
    control.Cancel = &cancel;
    {
      AnimationWriter writer;
      ASSERT_TRUE(writer.Open(Path(name), 16, 16, 30, "")) << writer.Error();
      ASSERT_EQ(writer.AddFrame(frames[0].data(), Describe("z"), control), PictureResult::Done);
      cancel = true;
      EXPECT_EQ(writer.AddFrame(frames[1].data(), Describe("z"), control),
                PictureResult::Cancelled);
      EXPECT_FALSE(writer.Commit());
    }
    {
      AnimationWriter writer;  // dropped uncommitted
      ASSERT_TRUE(writer.Open(Path(name), 16, 16, 30, ""));
      ASSERT_EQ(writer.AddFrame(frames[0].data(), Describe("z"), {}), PictureResult::Done);
    }
    EXPECT_EQ(Names(), before);
  }
  EXPECT_EQ(ReadFile(Path("a.mp4")), "earlier");
  EXPECT_EQ(ReadFile(Path("c.gif")), "earlier");
  EXPECT_EQ(Names(Path("frames")),
            (std::vector<std::string>{"frame-00001.png", "frame-00002.png"}));
  EXPECT_EQ(ReadFile(Path("frames/frame-00001.png")), earlierFrame);
}

// A write that fails past a size limit (EFBIG, as a full disk fails with ENOSPC), in a child
// so that the limit does not reach the test program: the reason is the system's, the earlier
// file stays, nothing else is left.
TEST_F(AnimationWriterTest, AFailedWriteIsReportedAndTheEarlierFileStays) {
  const auto frames = RenderedFrames(6, 128);
  for (const char* name : {"a.mp4", "b.webm", "c.gif", "frames/"}) {
    SCOPED_TRACE(name);
    const bool folder = std::string(name).back() == '/';
    if (folder) {
      ASSERT_EQ(Write(name, RenderedFrames(1, 16), 16, 30), "");
    } else {
      WriteEarlier(name, "earlier");
    }
    const std::vector<std::string> before = Names();
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      const rlimit limit{8000, 8000};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_IGN);
      AnimationWriter writer;
      bool ok = writer.Open(Path(name), 128, 128, 30, "");
      for (const auto& frame : frames)
        ok = ok && writer.AddFrame(frame.data(), Describe("z"), {}) == PictureResult::Done;
      ok = ok && writer.Commit();
      const std::string error = ok ? "committed" : writer.Error();
      if (write(pipeFds[1], error.data(), error.size()) < 0) _exit(2);
      _exit(0);
    }
    close(pipeFds[1]);
    std::string error;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
      error.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(error, "Cannot write \"" + Path(name) + "\": File too large");
    EXPECT_EQ(Names(), before);
    if (folder)
      EXPECT_EQ(Names(Path("frames")), std::vector<std::string>{"frame-00001.png"});
    else
      EXPECT_EQ(ReadFile(Path(name)), "earlier");
  }
}

}  // namespace
