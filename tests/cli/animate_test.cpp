// chromaplane-cli animate, run as a separate process: each format read back through
// libavformat, PNG frames against stills of the same parameter values, the video's frames
// against the PNG frames, and what a signal, a full disk or a bad option leaves.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/runtool.h"
#include "tests/pngreader.h"
#include "tests/videoreader.h"

namespace {

class Animate : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/chromaplane-animate-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Runs the tool in the test's folder; inChild runs in the child before it starts.
  Result Run(const std::vector<std::string>& args, const std::function<void()>& inChild = {}) {
    RunOptions options;
    options.inChild = inChild;
    return RunTool(dir_, args, options);
  }

  // The names in folder (the test's own by default), sorted, without the runs' stdout/stderr.
  std::vector<std::string> Names(const std::string& folder = "") const {
    std::vector<std::string> names;
    DIR* d = opendir(folder.empty() ? dir_.c_str() : folder.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && name != ".stdout" && name != ".stderr")
        names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  void WriteEarlier(const std::string& name, const std::string& text) {
    std::ofstream out(Path(name), std::ios::binary);
    out << text;
  }

  std::string dir_;
};

std::string UsageMessage(const std::string& message) {
  return "chromaplane-cli: " + message + "\nTry 'chromaplane-cli --help' for more information.\n";
}

// The sweep's values are exact in binary (a = 0, 0.25, 0.5, 0.75, 1), so each PNG frame is
// byte for byte the still that render --param writes at that value, with the parameter in its
// text. With --bounce the values go back down without repeating either end.
TEST_F(Animate, PngFramesAreTheStillsOfEachValue) {
  const Result r = Run({"animate", "--param", "a=0:1", "--frames", "5", "--bounce", "--width", "64",
                        "--output", "frames/", "z^3-a"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Frames: 8\nRender time: ", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> expected;
  for (int k = 1; k <= 8; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", k);
    expected.push_back(name);
  }
  ASSERT_EQ(Names(Path("frames")), expected);
  const char* values[] = {"0", "0.25", "0.5", "0.75", "1", "0.75", "0.5", "0.25"};
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(values[k]);
    const std::string frame = ReadFile(Path("frames/" + expected[size_t(k)]));
    EXPECT_EQ(ReadPng(Path("frames/" + expected[size_t(k)])).TextOf("ChromaplaneParameters"),
              std::string("a=") + values[k]);
    const Result still = Run({"render", "--width", "64", "--output", "still.png", "--param",
                              std::string("a=") + values[k], "z^3-a"});
    ASSERT_EQ(still.status, 0) << still.err;
    EXPECT_EQ(frame, ReadFile(Path("still.png")));
  }
}

// The video formats decode with their frame count, size and exact rate, carry the sweep in
// their comment, and come close to the PNG frames of the same settings: the H.264 frames at
// 35 dB or more, the GIF's 256 dithered colours at 25 dB.
TEST_F(Animate, VideosDecodeCloseToThePngFrames) {
  const std::vector<std::string> common = {"--param", "a=0:1,0.5", "--frames", "6",    "--width",
                                           "256",     "--fps",     "25",       "z^3-a"};
  auto animate = [&](const std::string& output) {
    std::vector<std::string> args = {"animate", "--output", output};
    args.insert(args.end(), common.begin(), common.end());
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << output << ": " << r.err;
  };
  animate("frames/");
  std::vector<std::vector<uint32_t>> stills;
  for (int k = 1; k <= 6; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/frame-%05d.png", k);
    stills.push_back(ReadPng(Path(name)).Pixels);
  }
  struct Case {
    const char* output;
    const char* codec;
    double minimumPsnr;
  };
  for (const Case& c :
       {Case{"a.mp4", "h264", 35.0}, Case{"a.webm", "vp9", 35.0}, Case{"a.gif", "gif", 25.0}}) {
    SCOPED_TRACE(c.output);
    animate(c.output);
    const DecodedVideo video = DecodeVideo(Path(c.output));
    ASSERT_EQ(video.Error, "");
    EXPECT_EQ(video.Codec, c.codec);
    EXPECT_EQ(video.Width, 256);
    EXPECT_EQ(video.Height, 256);
    EXPECT_EQ(av_cmp_q(video.FrameRate, AVRational{25, 1}), 0)
        << video.FrameRate.num << "/" << video.FrameRate.den;
    ASSERT_EQ(video.Frames.size(), stills.size());
    for (size_t k = 0; k < stills.size(); ++k)
      EXPECT_GE(Psnr(stills[k], video.Frames[k]), c.minimumPsnr) << "frame " << k;
    if (std::string(c.codec) != "gif") {
      EXPECT_EQ(video.Comment,
                "Chromaplane animation\nChromaplaneFormula: z^3-a\nChromaplaneCenter: 0,0\n"
                "ChromaplaneExtent: 3\nChromaplaneParameters: a=0\n"
                "ChromaplaneSweep: a=0:1,0.5\nChromaplaneFrames: 6\nChromaplaneFps: 25\n"
                "ChromaplaneBounce: 0");
    }
  }
}

TEST_F(Animate, BadOptionsAreRefusedAndNothingIsWritten) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"animate", "z"}, "animate needs at least one --param NAME=FROM:TO to sweep"},
      {{"animate", "--param", "a=0:1"}, "animate takes either --preset K or a FORMULA"},
      {{"animate", "--param", "a=0:1", "--width", "511", "z-a"},
       "width must be even for a video (.mp4, .webm), not '511'"},
      {{"animate", "--param", "a=0:1", "--width", "510", "--sphere-map", "--output", "m.webm",
        "z-a"},
       "width must be a multiple of 4 for a video of --sphere-map (W x W/2, both even), not "
       "'510'"},
      {{"animate", "--param", "a=0:1", "--output", "a.avi", "z-a"},
       "unknown animation format of \"a.avi\": the name must end in .mp4, .webm or .gif, or in "
       "/ for a folder of PNG frames"},
      {{"animate", "--param", "a=0:x", "z-a"},
       "param values must be RE or RE,IM (finite numbers), as FROM:TO, not '0:x'"},
      {{"animate", "--param", "sin=0:1", "z"}, "param 'sin': "},
      {{"animate", "--param", "a=0:1", "--frames", "0", "z-a"},
       "frames must be a whole number from 1 to 50000, not '0'"},
      {{"animate", "--param", "a=0:1", "--fps", "241", "z-a"},
       "fps must be a whole number from 1 to 240, not '241'"},
      {{"animate", "--param", "a=0:1", "--speed", "2", "z-a"}, "unknown option '--speed'"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 2) << c.args.back();
    // A name the language takes is refused with the reason the parameters give.
    if (c.message.back() == ' ') {
      EXPECT_EQ(r.err.rfind("chromaplane-cli: " + c.message, 0), 0u) << r.err;
    } else {
      EXPECT_EQ(r.err, UsageMessage(c.message));
    }
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Names(), std::vector<std::string>{});
  // An odd width is fine for a GIF and for PNG frames; a formula with a leading minus counts
  // the parameters declared before it.
  EXPECT_EQ(Run({"animate", "--param", "a=0:1", "--frames", "2", "--width", "15", "--output",
                 "odd.gif", "-a"})
                .status,
            0);
}

// A full disk (here a limit on the file size, which fails writes as a full disk does) while the
// video is written: exit status 1, the file's name and the system's reason, the earlier file
// untouched and nothing else left.
TEST_F(Animate, AFullDiskKeepsTheEarlierFile) {
  for (const char* output : {"out.mp4", "out.gif"}) {
    WriteEarlier(output, "earlier");
    const Result r = Run({"animate", "--param", "a=0:1", "--frames", "8", "--width", "256",
                          "--output", output, "z^3-a"},
                         [] {
                           const rlimit limit{20000, 20000};
                           setrlimit(RLIMIT_FSIZE, &limit);
                           signal(SIGXFSZ, SIG_IGN);
                         });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "chromaplane-cli: Cannot write \"" + std::string(output) + "\": File too large\n");
    EXPECT_EQ(ReadFile(Path(output)), "earlier");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"out.gif", "out.mp4"}));
}

bool ReadTerminal(int master, std::string* seen, int ms) {
  pollfd ready{master, POLLIN, 0};
  if (poll(&ready, 1, ms) <= 0) return true;
  char buffer[4096];
  const ssize_t n = read(master, buffer, sizeof buffer);
  if (n <= 0) return false;
  seen->append(buffer, size_t(n));
  return true;
}

// A signal in the middle of the animation (the progress bar on a terminal shows frames
// written): 128 + the signal's number, the earlier file or folder untouched, nothing else.
TEST_F(Animate, InterruptOrTerminateMidwayKeepsTheEarlierFile) {
  ASSERT_EQ(Run({"animate", "--param", "a=0:1", "--frames", "2", "--width", "16", "--output",
                 "frames/", "z-a"})
                .status,
            0);
  const std::string earlierFrame = ReadFile(Path("frames/frame-00001.png"));
  WriteEarlier("out.mp4", "earlier");
  const struct {
    int signal;
    int status;
    const char* output;
  } cases[] = {{SIGTERM, 143, "out.mp4"}, {SIGINT, 130, "frames/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    int master = -1, terminal = -1;
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0 || !freopen(".stdout", "w", stdout) ||
          dup2(terminal, STDERR_FILENO) < 0)
        _exit(127);
      close(master);
      close(terminal);
      execl(CHROMAPLANE_CLI, CHROMAPLANE_CLI, "animate", "--param", "a=0:1", "--frames", "400",
            "--width", "256", "--output", c.output, "z^3-a", nullptr);
      _exit(127);
    }
    close(terminal);
    std::string seen;
    bool open = true;
    for (int i = 0; i < 1200 && open && seen.find(" 3/400") == std::string::npos; ++i)
      open = ReadTerminal(master, &seen, 100);
    if (seen.find(" 3/400") == std::string::npos) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      close(master);
      FAIL() << "no progress of the frames: " << seen;
    }
    kill(pid, c.signal);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 600 && ended == 0; ++i) {
      if (open)
        open = ReadTerminal(master, &seen, 100);
      else
        usleep(100 * 1000);
      ended = waitpid(pid, &status, WNOHANG);
    }
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(master);
      FAIL() << "the tool did not end within a minute of the signal";
    }
    while (open) open = ReadTerminal(master, &seen, 100);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_NE(seen.find("chromaplane-cli: interrupted; nothing written"), std::string::npos)
        << seen;
    EXPECT_EQ(Names(), (std::vector<std::string>{"frames", "out.mp4"})) << "files left behind";
  }
  EXPECT_EQ(ReadFile(Path("out.mp4")), "earlier");
  EXPECT_EQ(Names(Path("frames")),
            (std::vector<std::string>{"frame-00001.png", "frame-00002.png"}));
  EXPECT_EQ(ReadFile(Path("frames/frame-00001.png")), earlierFrame);
}

}  // namespace
