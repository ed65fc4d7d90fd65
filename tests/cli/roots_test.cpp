// The roots command, run as a separate process.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "picture/picturetext.h"
#include "tests/cli/runtool.h"

namespace {

// roots with args, in a folder of its own for what it prints.
Result RunRoots(std::vector<std::string> args) {
  // mkdtemp writes the folder's real name over the X's, so the template has to be a writable
  // array. With a folder for each run, tests running side by side don't overwrite each other's
  // captured output.
  char dir[] = "/tmp/chromaplane-roots-XXXXXX";
  // RunTool also gives -1 when a signal ends the tool. The tests here expect 0, 1 or 2, so a
  // missing folder fails their status checks.
  if (mkdtemp(dir) == nullptr) return {-1, "", "no folder"};
  args.insert(args.begin(), "roots");
  Result r = RunTool(dir, args);
  // remove takes away a directory only when it is empty, which relies on RunTool having unlinked
  // its two capture files.
  std::remove(dir);
  return r;
}

// getline yields nothing after a final separator, so "a\nb\n" gives two parts and the newline that
// ends the output adds no empty line. An empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::stringstream s(text);
  std::string part;
  while (std::getline(s, part, by)) parts.push_back(part);
  return parts;
}

struct Line {
  std::string Kind;
  int Order;
  double Re, Im, Error;
  std::vector<std::string> Fields;
};

// Reads the features back from the tab-separated output. A line without five fields fails the test
// but is skipped, so the indexing below stays in range. Undecided lines are left out because their
// four numbers are the corners of a box, not an order, a position and an error.
std::vector<Line> Features(const std::string& out) {
  std::vector<Line> lines;
  for (const std::string& text : Split(out, '\n')) {
    const std::vector<std::string> f = Split(text, '\t');
    EXPECT_EQ(f.size(), 5u) << text;
    if (f.size() != 5 || f[0] == "undecided") continue;
    // atoi and strtod give 0 for text that is no number, so a garbled field goes unreported here
    // and has to show up in the caller's comparisons.
    lines.push_back({f[0], std::atoi(f[1].c_str()), std::strtod(f[2].c_str(), nullptr),
                     std::strtod(f[3].c_str(), nullptr), std::strtod(f[4].c_str(), nullptr), f});
  }
  return lines;
}

// The factors give the answers: (z-i)^2 is a zero of order 2 at i, (z+1)^3 one of order 3 at -1,
// and dividing by z+i makes a pole at -i, whose order is printed as a positive 1. Zeros of equal
// height come with the larger real part first, so 1 stands before -1.
TEST(Roots, PrintsEachZeroAndPoleWithItsOrderPositionAndError) {
  const Result r = RunRoots({"(z-1)*(z-i)^2*(z+1)^3/(z+i)"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::vector<Line> lines = Features(r.out);
  struct Want {
    const char* Kind;
    int Order;
    double Re, Im;
  };
  // From the top of the square down.
  const Want want[] = {
      {"zero", 2, 0, 1}, {"zero", 1, 1, 0}, {"zero", 3, -1, 0}, {"pole", 1, 0, -1}};
  // Stops the test here when the count is off, since the loop would index past the end.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].Kind, want[i].Kind) << r.out;
    EXPECT_EQ(lines[i].Order, want[i].Order) << r.out;
    EXPECT_NEAR(lines[i].Re, want[i].Re, 6e-12) << r.out;
    EXPECT_NEAR(lines[i].Im, want[i].Im, 6e-12) << r.out;
    // The error has to be above zero even for roots at whole numbers, and below the same 6e-12
    // that the position is allowed.
    EXPECT_GT(lines[i].Error, 0.0);
    EXPECT_LT(lines[i].Error, 6e-12);
  }
}

// The zero at i lies about 0.14 from the centre 0.1+1.1i, while the pole at 0 is 1.1 away and the
// zero at -i 2.1. One line of output therefore shows that the centre, the extent and the preset
// all took effect.
TEST(Roots, PresetsAndTheSquareAreThoseOfRender) {
  // Preset 13 is (z^2+1)/z; a square holding only its upper zero.
  const Result r = RunRoots({"--center", "0.1,1.1", "--extent", "0.5", "--width", "101", "--preset",
                             "13", "--threads", "1", "--engine", "scalar"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<Line> lines = Features(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(lines[0].Kind, "zero");
  EXPECT_NEAR(lines[0].Im, 1.0, 1e-12);
}

// log(z) jumps across the negative real axis, where no zero or pole explains the change. The test
// asks for at least one undecided box that holds -1, a point on that cut.
TEST(Roots, UndecidedBoxesHaveALineOfTheirOwn) {
  const Result r = RunRoots({"--width", "128", "log(z)"});
  EXPECT_EQ(r.status, 0);
  bool cut = false;
  for (const std::string& text : Split(r.out, '\n')) {
    const std::vector<std::string> f = Split(text, '\t');
    ASSERT_EQ(f.size(), 5u) << text;
    if (f[0] != "undecided") continue;
    const double lowRe = std::strtod(f[1].c_str(), nullptr),
                 lowIm = std::strtod(f[2].c_str(), nullptr);
    const double highRe = std::strtod(f[3].c_str(), nullptr),
                 highIm = std::strtod(f[4].c_str(), nullptr);
    EXPECT_LE(lowRe, highRe);
    EXPECT_LE(lowIm, highIm);
    // The comparisons include the edges, so a box that merely touches the axis counts, such as one
    // from -1.5-0.1i to -0.9+0i.
    cut |= lowRe <= -1 && highRe >= -1 && lowIm <= 0 && highIm >= 0;
  }
  EXPECT_TRUE(cut) << r.out;
}

// The JSON holds the text's numbers, digit for digit, in its own fields.
TEST(Roots, JsonHoldsWhatTheTextSays) {
  // The formulas differ in what they have to list: zeros and a pole, a function with a branch cut,
  // and the constant 1, which has neither zeros nor poles.
  for (const char* formula : {"(z-1)*(z-i)^2*(z+1)^3/(z+i)", "log(z)", "z*0+1"}) {
    const Result text = RunRoots({"--width", "128", formula});
    const Result json = RunRoots({"--width", "128", "--json", formula});
    EXPECT_EQ(json.status, 0);
    // rfind from position 0 can match only at the very start, so this tests the prefix. It also
    // ensures that the output is long enough for the substr below, which would throw on fewer than
    // three characters.
    ASSERT_EQ(json.out.rfind("{\"features\": [", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("\"undecided\": ["), std::string::npos) << json.out;
    EXPECT_EQ(json.out.substr(json.out.size() - 3), "]}\n") << json.out;
    size_t objects = 0;
    for (const std::string& line : Split(text.out, '\n')) {
      const std::vector<std::string> f = Split(line, '\t');
      ASSERT_EQ(f.size(), 5u);
      // Built from the text's own strings without a detour through double, so a number that
      // differs in its last digit is not found.
      const std::string object =
          f[0] == "undecided"
              ? "{\"low\": [" + f[1] + ", " + f[2] + "], \"high\": [" + f[3] + ", " + f[4] + "]}"
              : "{\"kind\": \"" + f[0] + "\", \"order\": " + f[1] + ", \"re\": " + f[2] +
                    ", \"im\": " + f[3] + ", \"error\": " + f[4] + "}";
      EXPECT_NE(json.out.find(object), std::string::npos) << object << "\n" << json.out;
      ++objects;
    }
    size_t braces = 0;
    for (char c : json.out) braces += c == '{';
    // Each object opens one brace and the outer object one more, so four lines of text ask for
    // five. A larger count means the JSON lists something the text does not.
    EXPECT_EQ(braces, objects + 1) << json.out;
  }
}

TEST(Roots, RefusesBadWordsWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // "-1" after --threads is read as its value, not as an option, and "--width=x" gets the same
  // message as a value in a word of its own.
  const Case cases[] = {
      {{}, "roots takes either --preset K or a FORMULA"},
      {{"--preset", "1", "z"}, "roots takes either --preset K or a FORMULA"},
      {{"z", "z^2"}, "roots takes one FORMULA"},
      {{"--frobnicate", "z"}, "unknown option '--frobnicate'"},
      {{"-w", "z"}, "unknown option '-w'"},
      {{"z", "--width"}, "option '--width' needs a value"},
      {{"--width", "2", "z"}, "width must be a whole number from 3 to 16384, not '2'"},
      {{"--width=x", "z"}, "width must be a whole number from 3 to 16384, not 'x'"},
      {{"--threads", "-1", "z"},
       "threads must be a whole number from 0 to 64 (0: one per core), not '-1'"},
      {{"--engine", "fast", "z"}, "engine must be scalar, avx2, avx512 or auto, not 'fast'"},
      {{"--extent", "0", "z"}, "extent must be above 0, not '0'"},
      {{"--center", "1", "z"}, "center must be two finite numbers RE,IM, not '1'"},
      {{"--preset", "17"}, "preset must be a whole number from 0 to 16, not '17'"},
  };
  for (const Case& c : cases) {
    const Result r = RunRoots(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    // Compares the whole of stderr, so an extra line fails as well as a changed word.
    EXPECT_EQ(r.err, "chromaplane-cli: " + c.message +
                         "\nTry 'chromaplane-cli --help' for more information.\n");
  }
}

TEST(Roots, RefusesAFormulaThatDoesNotCompileWithStatus1) {
  const Result r = RunRoots({"z+*"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("chromaplane-cli: ", 0), 0u) << r.err;
  // Longer than the bare prefix and newline, so some reason is given; its wording is left open.
  EXPECT_GT(r.err.size(), std::string("chromaplane-cli: \n").size()) << r.err;
  // "-z" is a formula, and "--" ends the options.
  EXPECT_EQ(RunRoots({"-z"}).status, 0);
  // Status 1 rather than 2 shows that "-w" reached the compiler as a formula, where without "--"
  // it is refused as an unknown option.
  EXPECT_EQ(RunRoots({"--", "-w"}).status, 1);
}

}  // namespace

namespace {

// render --roots marks the picture and says so in the file; the same picture without it is
// another, with no such chunk.
TEST(RenderRoots, MarksThePictureAndRemembersIt) {
  char dir[] = "/tmp/chromaplane-marks-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string marked = std::string(dir) + "/marked.png",
                    plain = std::string(dir) + "/plain.png";
  // The line goes through the shell, and the quotes keep it from interpreting the parentheses and
  // stars of the formula. A word must not contain a single quote itself.
  const auto render = [](const std::vector<std::string>& words) {
    std::string line = CHROMAPLANE_CLI;
    for (const std::string& w : words) line += " '" + w + "'";
    return std::system((line + " > /dev/null").c_str());
  };
  const std::string formula = "(z-1)*(z-i)^2*(z+1)^3/(z+i)";
  ASSERT_EQ(render({"render", "--width", "200", "--roots", "--output", marked, formula}), 0);
  ASSERT_EQ(render({"render", "--width", "200", "--output", plain, formula}), 0);
  std::string formulaRead, error;
  PlaneRegion region;
  PictureLook look;
  ASSERT_TRUE(ReadPictureFile(marked, 200, &formulaRead, &region, &error, &look)) << error;
  EXPECT_TRUE(look.Roots);
  EXPECT_EQ(formulaRead, formula);
  ASSERT_TRUE(ReadPictureFile(plain, 200, &formulaRead, &region, &error, &look)) << error;
  // look still holds true from the marked file, so reading the plain one has to clear the flag.
  EXPECT_FALSE(look.Roots);
  EXPECT_NE(ReadFile(marked), ReadFile(plain));
  EXPECT_EQ(ReadFile(plain).find("ChromaplaneRoots"), std::string::npos);
  // The pictures are still in the folder, so it can't be removed as an empty one.
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

TEST(RenderRoots, NotOnTheSphere) {
  char dir[] = "/tmp/chromaplane-marks-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string err = std::string(dir) + "/err";
  for (const char* sphere : {"--sphere", "--sphere-map"}) {
    // Each run truncates the err file, so the comparison sees the message of this run alone.
    // system returns a wait status, from which WEXITSTATUS takes the exit code.
    const int status = std::system((std::string(CHROMAPLANE_CLI) + " render --roots " + sphere +
                                    " z 2> '" + err + "' > /dev/null")
                                       .c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadFile(err),
              "chromaplane-cli: the zeros and poles are marked on the flat picture, not on the "
              "sphere\nTry 'chromaplane-cli --help' for more information.\n");
  }
  const int status = std::system(
      (std::string(CHROMAPLANE_CLI) + " render --roots --landscape z 2> '" + err + "' > /dev/null")
          .c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadFile(err),
            "chromaplane-cli: the zeros and poles are marked on the flat picture, not on the "
            "landscape\nTry 'chromaplane-cli --help' for more information.\n");
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

}  // namespace
