#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/pixelcolor.h"

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test works in a fresh folder of its own, as a script would.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/chromaplane-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0700);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  Result Run(const std::vector<std::string>& args) {
    const std::string out = dir_ + "/.stdout", err = dir_ + "/.stderr";
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(127);
      if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
      std::vector<char*> argv{const_cast<char*>(CHROMAPLANE_CLI)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(CHROMAPLANE_CLI, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  bool Exists(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }

  std::string dir_;
};

TEST_F(Cli, CompilePrintsFlagMessageCodeAndConstants) {
  struct Case {
    std::string formula;
    std::string expected;
  };
  const Case cases[] = {
      {"z^2+1", "error: 0\nmessage: \ncode: 113 112 0 12 112 1 5\nconsts: 2 1\n"},
      {"", "error: 0\nmessage: \ncode:\nconsts:\n"},
      {"z+*2", "error: 1\nmessage: unknown symbol: \ncode: 113 7 5\nconsts:\n"},
      {"sin2", "error: 1\nmessage: unknown symbol:SIN2\ncode:\nconsts:\n"},
      {"pi*0.1", "error: 0\nmessage: \ncode: 112 0 112 1 7\nconsts: 3.1415926535897931 0.10000000000000001\n"},
      {"\xC3\xA9z", "error: 0\nmessage: \ncode: 113\nconsts:\n"},  // é: low byte 0xE9 separates
      {"-z", "error: 0\nmessage: \ncode: 113 115\nconsts:\n"},
  };
  for (const Case& c : cases) {
    const Result r = Run({"compile", c.formula});
    EXPECT_EQ(r.status, 0) << c.formula;
    EXPECT_EQ(r.out, c.expected) << c.formula;
  }
}

TEST_F(Cli, EvalPrintsEachValueThroughTheModel) {
  Result r = Run({"eval", "z^2+1", "2", "0", "-3", "1e-300"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, 4), "5 0\n");
  r = Run({"eval", "z", "nan", "inf", "-0", "-inf", "1e308", "4.9e-324"});
  EXPECT_EQ(r.out, "nan inf\n-0 -inf\n1e+308 4.9406564584124654e-324\n");
  r = Run({"eval", "1/z", "0", "0"});
  EXPECT_EQ(r.out, "nan nan\n");
  r = Run({"eval", "c(z,z)", "3", "4"});
  EXPECT_EQ(r.out, "3 3\n");
  r = Run({"eval", "abs(z)", "3", "4"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "nan nan\n");
  EXPECT_TRUE(r.err.empty());  // compiles cleanly; only its evaluation fails
  r = Run({"eval", "z x", "3", "4"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "3 4\n");
  EXPECT_EQ(r.err, "chromaplane-cli: warning: unknown symbol:X\n");
}

TEST_F(Cli, UsageErrorsExitWithStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"compile"},
      {"compile", "z", "z"},
      {"eval", "z"},
      {"eval", "z", "1"},
      {"eval", "z", "1", "x"},
      {"eval", "z", "1", ""},
      {"presets", "extra"},
      {"render"},
      {"render", "--preset", "1", "z"},
      {"render", "--preset", "17"},
      {"render", "--preset", "-1"},
      {"render", "--bogus", "z"},
      {"render", "--width"},
      {"render", "z", "z"},
      {"render", "--threads", "-1", "z"},
      {"render", "--threads", "65", "z"},
      {"render", "--threads", "two", "z"},
  };
  for (const auto& args : cases) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]) << " " << args.size();
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(Exists("Chromaplane.png"));
  }
}

TEST_F(Cli, RenderRefusesBadWidthsAndWritesNothing) {
  for (const char* width : {"0", "-5", "abc", "12.5", "", "16385", "99999999999", " 512", "0x200"}) {
    const Result r = Run({"render", "--width", width, "z"});
    EXPECT_EQ(r.status, 2) << width;
    EXPECT_NE(r.err.find("16384"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("Chromaplane.png")) << width;
  }
}

TEST_F(Cli, RenderWritesThePictureOfTheModelAsRgbPng) {
  const Result r = Run({"render", "--width", "64", "--preset", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Render time: ", 0), 0u);
  EXPECT_EQ(r.out.substr(r.out.size() - 4), " ms\n");
  const std::string bytes = ReadFile(Path("Chromaplane.png"));
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(int(static_cast<unsigned char>(bytes[24])), 8);  // bit depth
  EXPECT_EQ(int(static_cast<unsigned char>(bytes[25])), 2);  // colour type: RGB

  QImage image(QString::fromStdString(Path("Chromaplane.png")));
  ASSERT_EQ(image.width(), 64);
  ASSERT_EQ(image.height(), 64);
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SelectPreset(1);
  std::vector<uint32_t> pixels(64 * 64);
  model.RenderPixels(pixels.data(), 64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t p = pixels[size_t(y) * 64 + x];
      ASSERT_EQ(image.pixel(x, y), qRgb(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF)) << x << "," << y;
    }
}

TEST_F(Cli, RenderRefusesBadRegionsNamingTheOptionAndWritesNothing) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::string tail = "\nTry 'chromaplane-cli --help' for more information.\n";
  const Case cases[] = {
      {{"--center", "1"}, "center must be two finite numbers RE,IM, not '1'"},
      {{"--center", "1;2"}, "center must be two finite numbers RE,IM, not '1;2'"},
      {{"--center", "1,2,3"}, "center must be two finite numbers RE,IM, not '1,2,3'"},
      {{"--center", "a,b"}, "center must be two finite numbers RE,IM, not 'a,b'"},
      {{"--center", "nan,0"}, "center must be two finite numbers RE,IM, not 'nan,0'"},
      {{"--center", "0,-inf"}, "center must be two finite numbers RE,IM, not '0,-inf'"},
      {{"--center", "1e400,0"}, "center must be two finite numbers RE,IM, not '1e400,0'"},
      {{"--center", ""}, "center must be two finite numbers RE,IM, not ''"},
      {{"--center=2e6,0"}, "center must lie within 1000000 of 0 in both parts, not '2e6,0'"},
      {{"--extent", "x"}, "extent must be a finite number, not 'x'"},
      {{"--extent", "inf"}, "extent must be a finite number, not 'inf'"},
      {{"--extent", "nan"}, "extent must be a finite number, not 'nan'"},
      {{"--extent", "3 "}, "extent must be a finite number, not '3 '"},
      {{"--extent", "0"}, "extent must be above 0, not '0'"},
      {{"--extent", "-2"}, "extent must be above 0, not '-2'"},
      {{"--extent=1.5e6"}, "extent must be at most 1000000, not '1.5e6'"},
      {{"--center", "0.5,0", "--extent", "1e-15"},
       "extent '1e-15' is too small around '0.5,0' for 512 pixels: neighbouring pixels would get "
       "the same coordinates"},
      // Fine for 512 pixels, not for 4096.
      {{"--center", "0.5,0", "--extent", "2e-13", "--width", "4096"},
       "extent '2e-13' is too small around '0.5,0' for 4096 pixels: neighbouring pixels would "
       "get the same coordinates"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"render"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("z");
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, "chromaplane-cli: " + c.message + tail);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists("Chromaplane.png")) << c.message;
  }
}

TEST_F(Cli, RenderShowsTheRegionAskedFor) {
  const Result r = Run({"render", "--width", "5", "--center", "+1e-3,-2", "--extent", "0.5", "z"});
  ASSERT_EQ(r.status, 0) << r.err;
  QImage image(QString::fromStdString(Path("Chromaplane.png")));
  ASSERT_EQ(image.size(), QSize(5, 5));
  // Columns from 0.501 to -0.499 in steps of 0.25, rows from -1.5 to -2.5.
  const Complex corners[4] = {{0.501, -1.5}, {-0.499, -1.5}, {0.501, -2.5}, {-0.499, -2.5}};
  const QPoint at[4] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
  for (int k = 0; k < 4; ++k) {
    const uint32_t p = PixelColor(corners[k]);
    EXPECT_EQ(image.pixel(at[k]), qRgb(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF)) << k;
  }
  // The defaults are the square -3..3.
  ASSERT_EQ(Run({"render", "--width", "64", "--output", "a.png", "--preset", "3"}).status, 0);
  ASSERT_EQ(Run({"render", "--width", "64", "--output", "b.png", "--center", "0,0", "--extent", "3",
                 "--preset", "3"})
                .status,
            0);
  EXPECT_EQ(ReadFile(Path("a.png")), ReadFile(Path("b.png")));
}

TEST_F(Cli, RenderTakesFormulaTextAndOutputName) {
  Result r = Run({"render", "--width=3", "--output=odd.png", "-z"});
  ASSERT_EQ(r.status, 0) << r.err;
  QImage image(QString::fromStdString(Path("odd.png")));
  ASSERT_EQ(image.size(), QSize(3, 3));
  // The centre of an odd width is z = 0 exactly: the colour of zero.
  EXPECT_EQ(image.pixel(1, 1), qRgb(255, 251, 153));
  r = Run({"render", "--width", "1", "--output", "one.png", "--", "--z"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(QImage(QString::fromStdString(Path("one.png"))).pixel(0, 0), qRgb(0, 0, 0));
}

TEST_F(Cli, AnyThreadCountWritesTheSameBytes) {
  ASSERT_EQ(Run({"render", "--width", "200", "--threads", "1", "--output", "one.png", "--preset", "0"}).status, 0);
  ASSERT_EQ(Run({"render", "--width", "200", "--threads", "3", "--output", "three.png", "--preset", "0"}).status, 0);
  ASSERT_EQ(Run({"render", "--width", "200", "--output", "all.png", "--preset", "0"}).status, 0);
  const std::string one = ReadFile(Path("one.png"));
  EXPECT_FALSE(one.empty());
  EXPECT_EQ(one, ReadFile(Path("three.png")));
  EXPECT_EQ(one, ReadFile(Path("all.png")));
}

TEST_F(Cli, InterruptLeavesNoFileBehind) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0 || !freopen("/dev/null", "w", stderr)) _exit(127);
    execl(CHROMAPLANE_CLI, CHROMAPLANE_CLI, "render", "--width", "8000", "--preset", "0", nullptr);
    _exit(127);
  }
  // Wait until the tool catches SIGINT, which it does just before rendering; the render of
  // 64 million pixels then takes seconds, so the signal arrives while it runs.
  const std::string status_file = "/proc/" + std::to_string(pid) + "/status";
  bool catching = false;
  for (int i = 0; i < 2000 && !catching; ++i) {
    std::istringstream lines(ReadFile(status_file));
    std::string line;
    while (std::getline(lines, line))
      if (line.rfind("SigCgt:", 0) == 0)
        catching = (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    if (!catching) usleep(10 * 1000);
  }
  ASSERT_TRUE(catching);
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(std::system(("test -z \"$(ls -A '" + dir_ + "')\"").c_str()), 0) << "files left behind";
}

TEST_F(Cli, UnwritableOutputFailsAndKeepsTheEarlierFile) {
  ASSERT_EQ(mkdir(Path("locked").c_str(), 0700), 0);
  {
    std::ofstream earlier(Path("locked/Chromaplane.png"));
    earlier << "earlier";
  }
  ASSERT_EQ(chmod(Path("locked").c_str(), 0500), 0);
  if (access(Path("locked").c_str(), W_OK) == 0) {
    // Root writes anywhere; a path through a regular file cannot be created by anyone.
    chmod(Path("locked").c_str(), 0700);
    const Result r = Run({"render", "--width", "8", "--output", "locked/Chromaplane.png/x.png", "z"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
  } else {
    const Result r = Run({"render", "--width", "8", "--output", "locked/Chromaplane.png", "z"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("locked/Chromaplane.png"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFile(Path("locked/Chromaplane.png")), "earlier");
  const Result missing = Run({"render", "--width", "8", "--output", "no/such/dir/p.png", "z"});
  EXPECT_EQ(missing.status, 1);
}

TEST_F(Cli, PresetsHelpAndVersion) {
  Result r = Run({"presets"});
  EXPECT_EQ(r.status, 0);
  std::istringstream lines(r.out);
  std::string line;
  Chromaplane model;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line, std::to_string(count) + "\t" + model.Presets[count]);
    ++count;
  }
  EXPECT_EQ(count, 17);
  r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: chromaplane-cli"), std::string::npos);
  r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("chromaplane-cli ", 0), 0u);
}

}  // namespace
