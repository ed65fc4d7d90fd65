/*
 * Runs chromaplane-cli as a separate process and checks its exit status, its output and messages,
 * and the files it leaves. The Cli fixture gives each test a temporary folder, and Run passes the
 * arguments to RunTool for a run in that folder. Pictures are read back and compared with pixels
 * that the test renders from the same model, or byte for byte with the file of another run. Status
 * 0 is success, 1 a failure to write or to get memory, 2 a usage error, and 128 plus the number an
 * ending by signal; the signal tests fork the tool themselves to put it on a terminal.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/pixelcolor.h"
#include "model/renderengine.h"
#include "model/spheremap.h"
#include "overlay/overlay.h"
#include "tests/cli/runtool.h"
#include "tests/pngreader.h"
#include "tests/threadlimit.h"

namespace {

// Returns whatever ParseEngine stores, starting from Scalar, so a text that stores nothing counts
// as scalar. Tests use it to ask EngineSupported about the very name they then give to --engine.
RenderEngine ParseEngineOrScalar(const std::string& text) {
  RenderEngine engine = RenderEngine::Scalar;
  ParseEngine(text, &engine);
  return engine;
}

// One run of the tool and everything it should answer.
struct Expected {
  // Starts with the command, without the program's name.
  std::vector<std::string> args;
  int status;
  // Output and messages are compared whole, so an empty string here means that the stream must
  // stay silent.
  std::string out;
  std::string err;
};

// Each test works in a fresh folder of its own, as a script would.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so this has to be an array of its own and not
    // a pointer to a literal.
    char pattern[] = "/tmp/chromaplane-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // rm can empty the folder only if its owner may write and search it, so these rights are put
    // back first, whatever the test did to the mode.
    chmod(dir_.c_str(), 0700);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // All runs of one test share the folder: a file left by one run is there for the next, and a
  // second run without --output replaces Chromaplane.png. Tests that check Names after each run
  // therefore remove the file in between.
  Result Run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return RunTool(dir_, args, options);
  }

  // Uses EXPECT throughout, so a wrong case is reported and the ones after it still run. The
  // joined arguments tell which case a failure belongs to.
  void ExpectRuns(const std::vector<Expected>& cases) {
    for (const Expected& c : cases) {
      const Result r = Run(c.args);
      std::string line;
      for (const std::string& a : c.args) line += a + " ";
      EXPECT_EQ(r.status, c.status) << line;
      EXPECT_EQ(r.out, c.out) << line;
      EXPECT_EQ(r.err, c.err) << line;
    }
  }

  // The names in the test's folder, sorted, without the run's own stdout and stderr files.
  std::vector<std::string> Names(const std::string& folder = "") const {
    // folder is relative to the test's own folder. One that cannot be opened gives an empty list,
    // just as an empty one does.
    std::vector<std::string> names;
    DIR* d = opendir((folder.empty() ? dir_ : Path(folder)).c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && name != ".stdout" && name != ".stderr")
        names.push_back(name);
    }
    closedir(d);
    // readdir promises no order; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // access follows links, so a link whose target is missing counts as absent.
  bool Exists(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }

  std::string dir_;
};

TEST_F(Cli, CompilePrintsFlagMessageCodeAndConstants) {
  struct Case {
    std::string formula;
    std::string expected;
  };
  // The code puts operands before their operator. In z^2+1 the bytes 113, 112 0 and 12 are z, the
  // constant with index 0 and the power; 112 1 and 5 then add the constant with index 1. The list
  // behind consts holds 2 and 1 in that order, so a changed index or order shows up here.
  const Case cases[] = {
      {"z^2+1", "error: 0\nmessage: \ncode: 113 112 0 12 112 1 5\nconsts: 2 1\n"},
      {"", "error: 0\nmessage: \ncode:\nconsts:\n"},
      {"z+*2", "error: 1\nmessage: unknown symbol: \ncode: 113 7 5\nconsts:\n"},
      {"sin2", "error: 1\nmessage: unknown symbol:SIN2\ncode:\nconsts:\n"},
      {"pi*0.1",
       "error: 0\nmessage: \ncode: 112 0 112 1 7\nconsts: 3.1415926535897931 "
       "0.10000000000000001\n"},
      {"\xC3\xA9z", "error: 0\nmessage: \ncode: 113\nconsts:\n"},  // é: low byte 0xE9 separates
      {"-z", "error: 0\nmessage: \ncode: 113 115\nconsts:\n"},
  };
  for (const Case& c : cases) {
    // compile exits with 0 even for a formula it finds wrong: the error stands in the flag and the
    // message of the output, and code and constants are printed as far as they came.
    const Result r = Run({"compile", c.formula});
    EXPECT_EQ(r.status, 0) << c.formula;
    EXPECT_EQ(r.out, c.expected) << c.formula;
  }
}

TEST_F(Cli, EvalPrintsEachValueThroughTheModel) {
  // Numbers carry up to 17 significant digits, enough to read back the same double, so 4.9e-324 is
  // printed as 4.9406564584124654e-324. A value that cannot be computed is printed as nan nan with
  // status 0. An unknown symbol gives a warning on stderr, and the rest of the formula is still
  // evaluated: z x at 3+4i gives 3 4.
  const std::vector<Expected> cases = {
      {{"eval", "z^2+1", "2", "0"}, 0, "5 0\n", ""},
      {{"eval", "z", "nan", "inf", "-0", "-inf", "1e308", "4.9e-324"},
       0,
       "nan inf\n-0 -inf\n1e+308 4.9406564584124654e-324\n",
       ""},
      {{"eval", "1/z", "0", "0"}, 0, "nan nan\n", ""},
      {{"eval", "c(z,z)", "3", "4"}, 0, "3 3\n", ""},
      // Compiles cleanly; only its evaluation fails.
      {{"eval", "abs(z)", "3", "4"}, 0, "nan nan\n", ""},
      {{"eval", "z x", "3", "4"}, 0, "3 4\n", "chromaplane-cli: warning: unknown symbol:X\n"},
  };
  ExpectRuns(cases);
}

// The compiler reads the low byte of each UTF-16 unit, so characters chosen for their low
// bytes show which units the tool made of a formula's bytes: U+017A and U+4E7A end in 'z', the
// pair D87A DC2A of U+2E82A in 'z' and '*', and U+FFFD in a separator. A decoder that let an
// overlong 'z' or an encoded surrogate through, or swallowed the byte after a truncated
// sequence, would compile other code.
TEST_F(Cli, FormulaBytesReachTheCompilerAsUtf16) {
  const std::string z = "error: 0\nmessage: \ncode: 113\nconsts:\n";
  const std::string zTimesZ = "error: 0\nmessage: \ncode: 113 113 7\nconsts:\n";
  // A bad byte becomes U+FFFD, which separates like a space, so a text of nothing but such bytes
  // compiles to no code and is no error.
  const std::string nothing = "error: 0\nmessage: \ncode:\nconsts:\n";
  // In the four-byte row the low bytes of the two units read as z and *, and the plain z after
  // them completes z*z. The eval row with value 8 puts this together: two bad bytes separate, then
  // z*z*z is computed at 2. The row with the overlong z and +1 gives 1, since only the constant is
  // left.
  const std::vector<Expected> cases = {
      {{"compile", "z"}, 0, z, ""},
      {{"compile", "\xC5\xBA"}, 0, z, ""},                 // U+017A, two bytes
      {{"compile", "\xE4\xB9\xBA"}, 0, z, ""},             // U+4E7A, three bytes
      {{"compile", "\xF0\xAE\xA0\xAAz"}, 0, zTimesZ, ""},  // U+2E82A, four bytes: two units
      {{"compile", "\xEF\xBB\xBFz"}, 0, z, ""},            // a byte order mark first
      {{"compile", "\xC1\xBA"}, 0, nothing, ""},           // overlong 'z'
      {{"compile", "\xE0\x81\xBA"}, 0, nothing, ""},
      {{"compile", "\xF0\x80\x81\xBA"}, 0, nothing, ""},
      {{"compile", "\xC5z"}, 0, z, ""},  // truncated before a 'z'
      {{"compile", "\xE4\xB9z"}, 0, z, ""},
      {{"compile", "\xF0\xAE\xA0z"}, 0, z, ""},
      {{"compile", "\xED\xA1\xBA"}, 0, nothing, ""},         // the lone surrogate D87A, encoded
      {{"compile", "\xED\xA1\xBA\xED\xB0\xAAz"}, 0, z, ""},  // D87A DC2A as CESU-8 writes it
      {{"compile", "\xF4\x90\x81\xBA"}, 0, nothing, ""},     // beyond U+10FFFF
      {{"compile", "\xBA\xFF\xFEz"}, 0, z, ""},              // stray and impossible bytes
      {{"compile", "\xC5\xBA\xC5\xBA"},                      // two units, one identifier
       0,
       "error: 1\nmessage: unknown symbol:ZZ\ncode:\nconsts:\n",
       ""},
      {{"eval", "\xC5\xBA+1", "1", "2"}, 0, "2 2\n", ""},
      {{"eval", "\xE4\xB9z*\xF0\xAE\xA0\xAAz", "2", "0"}, 0, "8 0\n", ""},
      {{"eval", "\xC1\xBA+1", "1", "2"}, 0, "1 0\n", ""},
  };
  ExpectRuns(cases);
}

// The formula goes back to UTF-8 for the file's text: each bad byte stands there as one
// U+FFFD, and a leading byte order mark is gone.
TEST_F(Cli, TheFileKeepsTheFormulaAsTheCompilerSawIt) {
  // U+FFFD written in UTF-8. The rows count it once per bad byte: two for a sequence cut short,
  // three for an encoded surrogate, four for a code point past the end of Unicode. A byte order
  // mark that is not at the start stays.
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string formula, text;
  };
  const Case cases[] = {
      {"\xC5\xBA+\xE4\xB9\xBA*\xF0\x9F\x98\x80", "\xC5\xBA+\xE4\xB9\xBA*\xF0\x9F\x98\x80"},
      {"\xEF\xBB\xBFz", "z"},
      {"z\xEF\xBB\xBF", "z\xEF\xBB\xBF"},
      {"\xE4\xB9z", R + R + "z"},
      {"\xC1\xBAz", R + R + "z"},
      {"\xED\xA1\xBA z", R + R + R + " z"},
      {"z\xF4\x90\x80\x80", "z" + R + R + R + R},
  };
  for (const Case& c : cases) {
    // The -- ends the options, so the formula's first bytes cannot be taken for one. Each run
    // replaces the picture of the case before, and one pixel is enough because only the text is
    // read.
    const Result r = Run({"render", "--width", "1", "--", c.formula});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPng(Path("Chromaplane.png")).TextOf("ChromaplaneFormula"), c.text) << c.formula;
  }
}

// The complete help text, compared character for character. It must appear on stdout with status 0
// for --help, and on stderr with status 2 when the tool is called without arguments. A change to
// the tool's help or to one of its limits has to be made here as well.
const char* const Usage =
    "Usage: chromaplane-cli COMMAND [ARGUMENTS]\n"
    "Compile, evaluate and render formulas in one complex variable z.\n"
    "\n"
    "Commands:\n"
    "  compile FORMULA               print the error flag, the message, the code\n"
    "                                bytes and the constants of FORMULA\n"
    "  eval FORMULA RE IM [RE IM...] print f(z) at each point z = RE + i*IM\n"
    "         [--param NAME=VALUE]...\n"
    "                                (compile, eval and render) declare NAME as a\n"
    "                                parameter that FORMULA may use, with the\n"
    "                                value RE or RE,IM; letters only, no name of\n"
    "                                the language, at most 8; a picture keeps\n"
    "                                them in its text\n"
    "  render [--width W] [--output FILE] [--threads N] [--engine E]\n"
    "         [--center RE,IM] [--extent HALF_WIDTH]\n"
    "         [--sphere [--view LAT,LON] | --sphere-map] (--preset K | FORMULA)\n"
    "                                render the square centred on RE + i*IM\n"
    "                                (default 0,0) reaching HALF_WIDTH to each\n"
    "                                side (default 3, at most 1000000) at W x W\n"
    "                                pixels (default 512, at most 16384) on N\n"
    "                                threads (default: one per core) and write\n"
    "                                FILE (default Chromaplane.png) as PNG with\n"
    "                                the formula and the square in its text; E\n"
    "                                is scalar, avx2, avx512 or auto (default:\n"
    "                                the fastest this processor runs), all\n"
    "                                giving the same picture; --sphere draws\n"
    "                                the Riemann sphere instead (z = (X+iY)/(1-Z),\n"
    "                                infinity at the north pole) as seen from far\n"
    "                                away, the point at latitude LAT and longitude\n"
    "                                LON = arg z in degrees in front and infinity\n"
    "                                up (default 30,90), W x W; --sphere-map\n"
    "                                writes the whole sphere as an\n"
    "                                equirectangular map, W x W/2, north at the\n"
    "                                top, longitude -180 at the left edge\n"
    "         [--precision P]        P chooses the arithmetic of the flat picture:\n"
    "                                auto (the default: double while it tells\n"
    "                                the pixels apart, double-double deeper,\n"
    "                                down to a half-width of 1e-28 of the\n"
    "                                largest coordinate in view), double or\n"
    "                                double-double; --center keeps 32 digits\n"
    "         [--colouring NAME] [--phase-lines N] [--axes] [--legend]\n"
    "                                colour by NAME: classic (the default),\n"
    "                                phase-portrait, perceptual, colour-blind or\n"
    "                                grid (--coloring is the same); a phase\n"
    "                                portrait draws N phase lines (default 12,\n"
    "                                0 to 360, 0: none); --axes draws the axes\n"
    "                                with ticks, --legend the colour wheel and\n"
    "                                the modulus steps\n"
    "         [--landscape [--view ELEVATION,AZIMUTH] [--height log|atan|abs]]\n"
    "                                draw the graph of |f| over the square as a\n"
    "                                lit surface coloured by the picture, W x W,\n"
    "                                seen from ELEVATION degrees above the floor\n"
    "                                (5 to 90) and AZIMUTH degrees around it\n"
    "                                (default 35,30; 0 looks from the bottom\n"
    "                                edge), heights log |f| (the default),\n"
    "                                2/pi*atan(|f|/median) or |f|, poles cut\n"
    "                                flat at a cap\n"
    "         [--roots]              mark the zeros and poles (as roots finds\n"
    "                                them) with their orders\n"
    "  roots [--center RE,IM] [--extent HALF_WIDTH] [--width W] [--json]\n"
    "        [--threads N] [--engine E] (--preset K | FORMULA)\n"
    "                                list the zeros and poles in the square of\n"
    "                                render, found on its W x W pixel centres\n"
    "                                (default 512, at least 3): kind, order, RE,\n"
    "                                IM and an error estimate split by tabs, or\n"
    "                                'undecided' and the corners of a box that\n"
    "                                could not be decided; --json prints them as\n"
    "                                JSON\n"
    "  animate --param NAME=FROM:TO [--param ...] [--frames N] [--fps F]\n"
    "         [--bounce] [--output FILE] [render's options] (--preset K | FORMULA)\n"
    "                                sweep each parameter NAME linearly from FROM\n"
    "                                to TO (RE or RE,IM; --param NAME=VALUE keeps\n"
    "                                one at VALUE) over N frames (default 120,\n"
    "                                both ends included) at F frames a second\n"
    "                                (default 30); --bounce goes there and back\n"
    "                                (2N-2 frames, each end once, for a seamless\n"
    "                                loop); FILE (default Chromaplane.mp4) ends in\n"
    "                                .mp4 (H.264), .webm (VP9), .gif, or / for a\n"
    "                                folder of PNG frames frame-00001.png...; a\n"
    "                                video's width must be even; render's options\n"
    "                                --width --threads --engine --center --extent\n"
    "                                --sphere --view --sphere-map --colouring\n"
    "                                --phase-lines --axes --legend as for render\n"
    "  presets                       list the preset formulas: index, tab, text\n"
    "  functions                     list the functions of the formula language:\n"
    "                                name, meaning, branch cuts, values at\n"
    "                                poles and infinities and accuracy, split by\n"
    "                                tabs\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// The form of the refusals that go with status 2: the program's name, the reason and a pointer to
// --help. Failures with status 1 do not have the second line, so the two kinds cannot be mixed up
// in the comparisons.
std::string UsageMessage(const std::string& message) {
  return "chromaplane-cli: " + message + "\nTry 'chromaplane-cli --help' for more information.\n";
}

TEST_F(Cli, UsageErrorsExitWithStatus2AndSayWhy) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // empty: the usage text
  };
  const std::string either = "render takes either --preset K or a FORMULA";
  const std::string threads = "threads must be a whole number from 0 to 64 (0: one per core), not ";
  // The number rows sit next to the limits: 17 and -1 around the presets 0 to 16, and -1 and 65
  // around the thread counts 0 to 64. The rows with --engine avx and sse show that only the exact
  // engine names are taken.
  const Case cases[] = {
      {{}, ""},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"compile"}, "compile takes exactly one FORMULA"},
      {{"compile", "z", "z"}, "compile takes exactly one FORMULA"},
      {{"eval", "z"}, "eval takes a FORMULA and one or more pairs RE IM"},
      {{"eval", "z", "1"}, "eval takes a FORMULA and one or more pairs RE IM"},
      {{"eval", "z", "1", "x"}, "not a number: 'x'"},
      {{"eval", "z", "1", ""}, "not a number: ''"},
      {{"presets", "extra"}, "presets takes no arguments"},
      {{"render"}, either},
      {{"render", "--preset", "1", "z"}, either},
      {{"render", "--preset", "17"}, "preset must be a whole number from 0 to 16, not '17'"},
      {{"render", "--preset", "-1"}, "preset must be a whole number from 0 to 16, not '-1'"},
      {{"render", "--bogus", "z"}, "unknown option '--bogus'"},
      {{"render", "--width"}, "option '--width' needs a value"},
      {{"render", "z", "--output"}, "option '--output' needs a value"},
      {{"render", "z", "z"}, "render takes one FORMULA"},
      {{"render", "--threads", "-1", "z"}, threads + "'-1'"},
      {{"render", "--threads", "65", "z"}, threads + "'65'"},
      {{"render", "--threads", "two", "z"}, threads + "'two'"},
      {{"render", "--output=", "z"}, "the output file name is empty"},
      {{"render", "--engine", "avx", "z"},
       "engine must be scalar, avx2, avx512 or auto, not 'avx'"},
      {{"render", "--engine", "sse", "z"},
       "engine must be scalar, avx2, avx512 or auto, not 'sse'"},
      {{"render", "--engine", "", "z"}, "engine must be scalar, avx2, avx512 or auto, not ''"},
      {{"render", "z", "--engine"}, "option '--engine' needs a value"},
      {{"render", "z", "--precision"}, "option '--precision' needs a value"},
      // A dash word that does not compile is an option the command does not know.
      {{"render", "-w", "64", "z"}, "unknown option '-w'"},
      {{"render", "z", "-o", "x.png"}, "unknown option '-o'"},
      {{"render", "-", "z"}, "unknown option '-'"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    // The label names the command and the number of arguments; a run without arguments has no
    // first one to read.
    const std::string line = c.args.empty() ? "" : c.args[0] + " " + std::to_string(c.args.size());
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_EQ(r.out, "") << line;
    EXPECT_EQ(r.err, c.message.empty() ? std::string(Usage) : UsageMessage(c.message)) << line;
    // Checked after each case, so a refusal that comes only once a file has been made is caught
    // too.
    EXPECT_EQ(Names(), std::vector<std::string>{}) << line;
  }
}

TEST_F(Cli, RenderRefusesBadWidthsAndWritesNothing) {
  // 16385 is one past the limit and 99999999999 does not fit 32 bits. The texts " 512" and "0x200"
  // are refused here although ParseWholeNumber accepts leading spaces and hex: the command line is
  // stricter about numbers than that parser.
  for (const char* width :
       {"0", "-5", "abc", "12.5", "", "16385", "99999999999", " 512", "0x200"}) {
    const Result r = Run({"render", "--width", width, "z"});
    EXPECT_EQ(r.status, 2) << width;
    EXPECT_EQ(r.err,
              UsageMessage(std::string("width must be a whole number from 1 to 16384, not '") +
                           width + "'"));
    EXPECT_FALSE(Exists("Chromaplane.png")) << width;
  }
}

TEST_F(Cli, HelpIsShownForTheToolAndForRender) {
  // A request for help ends the run even after a command and other options. The render rows have
  // no formula, yet they answer with status 0 and the help text on stdout instead of a usage
  // error.
  const std::vector<Expected> cases = {
      {{"--help"}, 0, Usage, ""},
      {{"-h"}, 0, Usage, ""},
      {{"render", "--help"}, 0, Usage, ""},
      {{"render", "--width", "64", "-h"}, 0, Usage, ""},
      {{"--version"}, 0, std::string("chromaplane-cli ") + CHROMAPLANE_VERSION + "\n", ""},
  };
  ExpectRuns(cases);
  EXPECT_FALSE(Exists("Chromaplane.png"));
}

TEST_F(Cli, PresetsAreListedWithTheirIndex) {
  // The number in front of the tab is what --preset takes. Other tests pick presets by it, and
  // RenderedFilesSayWhatTheyShow expects the text of number 16, so a formula put into the middle
  // of the list would move the pictures those tests look at.
  const std::vector<Expected> cases = {
      {{"presets"},
       0,
       "0\tacos((1+i)*log(sin(z^3-1)/z))\n"
       "1\t(1+i)*log(sin(z^3-1)/z)\n"
       "2\t(1+i)*sin(z)\n"
       "3\tz + z^2/sin(z^4-1)\n"
       "4\tlog(sin(z))\n"
       "5\tcos(z)/(sin(z^4-1)\n"
       "6\t(z^2-1) * (z-2-i)^2 / (z^2+2*i)\n"
       "7\tsin(z)*c(1,2)\n"
       "8\tsin(1/z)\n"
       "9\tsin(z)*sin(1/z)\n"
       "10\t1/sin(1/sin(z))\n"
       "11\tz\n"
       "12\t(z^2+1)/(z^2-1)\n"
       "13\t(z^2+1)/z\n"
       "14\t(z+3)*(z+1)^2\n"
       "15\t(z/2)^2*(z+1-2i)*(z+2+2i)/z^3\n"
       "16\t(z^2)-0.75-(0.2*i)\n",
       ""},
  };
  ExpectRuns(cases);
}

// An answer that cannot be written is a failure, not a success with nothing said.
TEST_F(Cli, AFullOutputDeviceIsAnError) {
  const std::string full = "chromaplane-cli: cannot write the output: No space left on device\n";
  const std::vector<std::vector<std::string>> cases = {
      {"compile", "z^2"}, {"eval", "z", "1", "2"}, {"presets"}, {"--help"}, {"--version"},
  };
  for (const auto& args : cases) {
    // The first option sends the tool's stdout to /dev/full, a device that can be opened but fails
    // each write with "no space left". Even an answer as short as that of --version must then end
    // in status 1.
    const Result r = Run(args, {"/dev/full", {}, {}});
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, full) << args[0];
  }
}

TEST_F(Cli, RenderWritesThePictureOfTheModelAsRgbPng) {
  const Result r = Run({"render", "--width", "64", "--preset", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Render time: ", 0), 0u);
  // The time itself differs from run to run, so only the text around it is compared; " ms" and the
  // line end are the last 4 characters.
  EXPECT_EQ(r.out.substr(r.out.size() - 4), " ms\n");
  const std::string bytes = ReadFile(Path("Chromaplane.png"));
  // A PNG starts with 8 bytes of signature and a header chunk of 25: length, type, 13 bytes of
  // data and a checksum, 33 in all. The data begins at byte 16 with width and height in 4 bytes
  // each, which puts the bit depth at byte 24 and the colour type at 25.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(int(static_cast<unsigned char>(bytes[24])), 8);  // bit depth
  EXPECT_EQ(int(static_cast<unsigned char>(bytes[25])), 2);  // colour type: RGB

  const PngImage image = ReadPng(Path("Chromaplane.png"));
  ASSERT_EQ(image.Error, "");
  ASSERT_EQ(image.Width, 64);
  ASSERT_EQ(image.Height, 64);
  MaskFloatingPointExceptions();
  // The same preset is rendered once more in the test's process, with the model's defaults, and
  // must match pixel by pixel. The buffer holds the rows one after the other from the top, so
  // pixel x,y is at y * 64 + x.
  Chromaplane model;
  model.SelectPreset(1);
  std::vector<uint32_t> pixels(64 * 64);
  model.RenderPixels(pixels.data(), 64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(image.Pixel(x, y), pixels[size_t(y) * 64 + x]) << x << "," << y;
}

// The rows for double compare the pixel step with the spacing of doubles. With a half-width of
// 1e-15 over 512 pixels the step is about 3.9e-18, while doubles just above 0.5 are 1.1e-16 apart.
// With 2e-13 the step is 7.8e-16 for 512 pixels, which is enough, but 9.8e-17 for 4096, which is
// not.
TEST_F(Cli, RenderRefusesBadRegionsNamingTheOptionAndWritesNothing) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::string tail = "\nTry 'chromaplane-cli --help' for more information.\n";
  // Syntax is judged before size. 1e400 is a well-formed number past the largest double, so the
  // message speaks of the limit and not of a bad number. 0.0001e-320 is 1e-324 and 1234e-327 is
  // 1.234e-324; both are less than half the smallest double, 4.9e-324, and would round to 0.
  // 0.00001e400 is still 1e395 and too large. The exponent alone therefore does not decide which
  // message comes.
  const Case cases[] = {
      {{"--center", "1"}, "center must be two finite numbers RE,IM, not '1'"},
      {{"--center", "1;2"}, "center must be two finite numbers RE,IM, not '1;2'"},
      {{"--center", "1,2,3"}, "center must be two finite numbers RE,IM, not '1,2,3'"},
      {{"--center", "a,b"}, "center must be two finite numbers RE,IM, not 'a,b'"},
      {{"--center", "nan,0"}, "center must be two finite numbers RE,IM, not 'nan,0'"},
      {{"--center", "0,-inf"}, "center must be two finite numbers RE,IM, not '0,-inf'"},
      {{"--center", " 1,0"}, "center must be two finite numbers RE,IM, not ' 1,0'"},
      // Beyond the doubles: the cause is the size, not the syntax.
      {{"--center", "1e400,0"}, "center must lie within 1000000 of 0 in both parts, not '1e400,0'"},
      {{"--center", "0,-1e-400"}, "center '0,-1e-400' has a part too small to tell apart from 0"},
      {{"--extent", "1e-400"}, "extent '1e-400' is too small to tell apart from 0"},
      {{"--extent", "0.0001e-320"}, "extent '0.0001e-320' is too small to tell apart from 0"},
      {{"--extent", "1e400"}, "extent must be at most 1000000, not '1e400'"},
      {{"--extent", "1234e-327"}, "extent '1234e-327' is too small to tell apart from 0"},
      {{"--extent", "0.00001e400"}, "extent must be at most 1000000, not '0.00001e400'"},
      {{"--center", ""}, "center must be two finite numbers RE,IM, not ''"},
      {{"--center=2e6,0"}, "center must lie within 1000000 of 0 in both parts, not '2e6,0'"},
      {{"--extent", "x"}, "extent must be a finite number, not 'x'"},
      {{"--extent", "inf"}, "extent must be a finite number, not 'inf'"},
      {{"--extent", "nan"}, "extent must be a finite number, not 'nan'"},
      {{"--extent", "3 "}, "extent must be a finite number, not '3 '"},
      {{"--extent", "0"}, "extent must be above 0, not '0'"},
      {{"--extent", "-2"}, "extent must be above 0, not '-2'"},
      {{"--extent=1.5e6"}, "extent must be at most 1000000, not '1.5e6'"},
      {{"--center", "0.5,0", "--extent", "1e-15", "--precision", "double"},
       "extent '1e-15' is too small around '0.5,0' for 512 pixels: neighbouring pixels would get "
       "the same coordinates"},
      // Fine for 512 pixels, not for 4096.
      {{"--center", "0.5,0", "--extent", "2e-13", "--width", "4096", "--precision=double"},
       "extent '2e-13' is too small around '0.5,0' for 4096 pixels: neighbouring pixels would "
       "get the same coordinates"},
      // In double-double (the default) zooming goes on to 1e-28 of the largest coordinate.
      {{"--center", "0.5,0", "--extent", "9e-29"},
       "extent '9e-29' is too small around '0.5,0': zooming stops at a half-width of 1e-28 of "
       "the largest coordinate in view"},
      {{"--center", "-2000.000000000000000000000000001,3", "--extent", "1e-25"},
       "extent '1e-25' is too small around '-2000.000000000000000000000000001,3': zooming stops "
       "at a half-width of 1e-28 of the largest coordinate in view"},
      {{"--center", "1,0", "--extent", "1e-29", "--precision", "double-double"},
       "extent '1e-29' is too small around '1,0': zooming stops at a half-width of 1e-28 of the "
       "largest coordinate in view"},
      {{"--precision", "quad"}, "precision must be auto, double or double-double, not 'quad'"},
      {{"--precision", ""}, "precision must be auto, double or double-double, not ''"},
      {{"--precision=Double"}, "precision must be auto, double or double-double, not 'Double'"},
  };
  // For the deepest zoom, the row around -2000 shows that the limit grows with the coordinate:
  // 1e-28 of 2000 is 2e-25, so a half-width of 1e-25 is refused there. The message repeats the
  // centre with the digits that were typed.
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

TEST_F(Cli, RenderRefusesBadColouringsAndOverlayOptionsNamingTheOption) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::string tail = "\nTry 'chromaplane-cli --help' for more information.\n";
  const std::string kinds =
      "colouring must be classic, phase-portrait, perceptual, colour-blind or grid";
  // Names are matched in lower case only, so Grid is refused. Phase lines are tried one step
  // outside their range, at -1 and 361. Given alone they are refused, because the default
  // colouring, classic, has none. --axes takes no value, so the form with an equals sign is an
  // option the tool does not know.
  const Case cases[] = {
      {{"--colouring", "sepia"}, kinds + ", not 'sepia'"},
      {{"--coloring=Grid"}, kinds + ", not 'Grid'"},
      {{"--colouring", ""}, kinds + ", not ''"},
      {{"--colouring", "phase-portrait", "--phase-lines", "x"},
       "phase-lines must be a whole number from 0 to 360, not 'x'"},
      {{"--colouring", "phase-portrait", "--phase-lines=361"},
       "phase-lines must be a whole number from 0 to 360, not '361'"},
      {{"--colouring", "phase-portrait", "--phase-lines", "-1"},
       "phase-lines must be a whole number from 0 to 360, not '-1'"},
      {{"--phase-lines", "8"}, "phase-lines is for --colouring phase-portrait only"},
      {{"--axes=1"}, "unknown option '--axes=1'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"render", "--width", "8"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("z");
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, "chromaplane-cli: " + c.message + tail);
    EXPECT_FALSE(Exists("Chromaplane.png")) << c.message;
  }
}

// Each colouring and overlay: the file holds the model's picture in that colouring with the
// overlays drawn over it, and its text says so; the classic picture without overlays says
// nothing new.
TEST_F(Cli, ColouringsAndOverlaysReachThePictureAndItsText) {
  struct Case {
    std::vector<std::string> options;
    Colouring kind;
    // 12 where the row does not give --phase-lines, which is the tool's default.
    int32_t lines;
    bool axes, legend;
    // The texts expected beyond formula, centre, extent and software, in the order in which they
    // stand in the file.
    std::vector<std::pair<std::string, std::string>> text;
  };
  const Case cases[] = {
      {{}, Colouring::Classic, 12, false, false, {}},
      {{"--colouring", "phase-portrait"},
       Colouring::PhasePortrait,
       12,
       false,
       false,
       {{"ChromaplaneColouring", "phase-portrait"}, {"ChromaplanePhaseLines", "12"}}},
      {{"--coloring=phase-portrait", "--phase-lines", "7", "--axes"},
       Colouring::PhasePortrait,
       7,
       true,
       false,
       {{"ChromaplaneColouring", "phase-portrait"},
        {"ChromaplanePhaseLines", "7"},
        {"ChromaplaneAxes", "1"}}},
      {{"--colouring", "perceptual", "--legend"},
       Colouring::Perceptual,
       12,
       false,
       true,
       {{"ChromaplaneColouring", "perceptual"}, {"ChromaplaneLegend", "1"}}},
      {{"--colouring", "color-blind"},
       Colouring::ColourBlind,
       12,
       false,
       false,
       {{"ChromaplaneColouring", "colour-blind"}}},
      {{"--colouring", "grid", "--axes", "--legend"},
       Colouring::Grid,
       12,
       true,
       true,
       {{"ChromaplaneColouring", "grid"}, {"ChromaplaneAxes", "1"}, {"ChromaplaneLegend", "1"}}},
      {{"--axes"}, Colouring::Classic, 12, true, false, {{"ChromaplaneAxes", "1"}}},
  };
  // Wide enough for the legend. In a smaller picture it would be left out, and the row with
  // --legend alone would then cover no pixel and fail the last check.
  constexpr int W = 300;
  MaskFloatingPointExceptions();
  for (const Case& c : cases) {
    std::vector<std::string> args{"render", "--width", std::to_string(W)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("(z^2-1)/(z-i)");
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const PngImage image = ReadPng(Path("Chromaplane.png"));
    ASSERT_EQ(image.Error, "");
    std::vector<std::pair<std::string, std::string>> extra;
    // Drops the four texts that do not depend on the look, so an entry that should not be there,
    // such as phase lines for the classic colouring, remains and fails the comparison.
    for (const auto& chunk : image.Text)
      if (chunk.first != "ChromaplaneFormula" && chunk.first != "ChromaplaneCenter" &&
          chunk.first != "ChromaplaneExtent" && chunk.first != "Software")
        extra.push_back(chunk);
    EXPECT_EQ(extra, c.text);

    // One look describes both steps: its colours go to the model before rendering, its axes and
    // legend to DrawOverlay afterwards. The order matters, as the overlay is painted onto finished
    // pixels.
    PictureLook look;
    look.Colours.Kind = c.kind;
    look.Colours.PhaseLines = c.lines;
    look.Axes = c.axes;
    look.Legend = c.legend;
    Chromaplane model;
    model.SetFormula(u"(z^2-1)/(z-i)");
    model.SetColours(look.Colours);
    std::vector<uint32_t> pixels(W * W);
    model.RenderPixels(pixels.data(), W, W);
    // Copied before the overlay is drawn, so the loop can count the pixels it changed.
    const std::vector<uint32_t> plain = pixels;
    DrawOverlay(pixels.data(), W, model.Region(), look);
    size_t covered = 0;
    for (int y = 0; y < W; ++y) {
      for (int x = 0; x < W; ++x) {
        ASSERT_EQ(image.Pixel(x, y), pixels[size_t(y) * W + x]) << x << "," << y;
        covered += pixels[size_t(y) * W + x] != plain[size_t(y) * W + x];
      }
    }
    // Equal pictures alone would also pass if the overlay drew nothing in the tool and in the test
    // alike; this asks that it changes pixels exactly when axes or legend were requested.
    EXPECT_EQ(covered > 0, c.axes || c.legend);
  }
}

// A picture too small for a readable legend gets none, and the tool says so and why; one
// pixel wider gets it without a word; the axes alone say nothing. The narrowest width depends
// on the legend's text, so each colouring has its own.
TEST_F(Cli, ALegendLeftOutOfASmallPictureIsReported) {
  const struct {
    const char* name;
    Colouring kind;
  } cases[] = {{"classic", Colouring::Classic}, {"grid", Colouring::Grid}};
  for (const auto& c : cases) {
    PictureLook look;
    look.Colours.Kind = c.kind;
    look.Legend = true;
    const PlaneRegion region;
    // The width is computed from region and look and not written down, since it depends on the
    // legend's text. The loop then tries both sides of it: one pixel less must go without a
    // legend, the width itself must have one.
    const int32_t smallest = SmallestLegendWidth(region, look);
    EXPECT_GT(smallest, 100) << c.name;
    // Below the default width of 512, so a picture with default settings has room for its legend.
    EXPECT_LT(smallest, 512) << c.name;
    for (const int32_t width : {smallest - 1, smallest}) {
      const bool fits = width == smallest;
      // Checks that the layout function agrees with SmallestLegendWidth before the tool is asked
      // for the same width.
      EXPECT_EQ(LayOutOverlay(region, width, look).Legend, fits) << c.name << " " << width;
      const Result r =
          Run({"render", "--width", std::to_string(width), "--colouring", c.name, "--legend", "z"});
      // Leaving the legend out is not a failure: the picture is written, the status is 0 and only
      // stderr tells of it.
      EXPECT_EQ(r.status, 0) << c.name << " " << width;
      EXPECT_EQ(r.err, fits ? ""
                            : "chromaplane-cli: the legend was left out: the picture is too small "
                              "for it (" +
                                  std::to_string(width) + " pixels; at least " +
                                  std::to_string(smallest) + ")\n")
          << c.name;
      EXPECT_EQ(Names(), std::vector<std::string>{"Chromaplane.png"}) << c.name << " " << width;
      // Removed so that the next round finds only the file of its own run.
      ASSERT_EQ(unlink(Path("Chromaplane.png").c_str()), 0);
    }
    // At 64 pixels no legend would fit, as the smallest width is above 100, but none was asked
    // for, so nothing is reported.
    const Result axes = Run({"render", "--width", "64", "--colouring", c.name, "--axes", "z"});
    EXPECT_EQ(axes.status, 0);
    EXPECT_EQ(axes.err, "") << c.name;
  }
}

TEST_F(Cli, RenderedFilesSayWhatTheyShow) {
  struct Case {
    std::vector<std::string> args;
    std::string formula, center, extent;
  };
  // The formula is kept as typed, spaces included, while numbers are written anew: -1e-3,+2.50
  // comes back as -0.001,2.5. A preset's file carries the formula's text and not its number. In
  // the last row 38 typed digits come back as 32, rounded at the end from ...2096980786 to
  // ...2097.
  const Case cases[] = {
      {{"--center", "0.03,0", "--extent", "0.08", "sin(1/z)"}, "sin(1/z)", "0.03,0", "0.08"},
      {{"--preset", "16"}, "(z^2)-0.75-(0.2*i)", "0,0", "3"},
      {{"--center=-1e-3,+2.50", "--", "-z \xE2\x88\x99"}, "-z \xE2\x88\x99", "-0.001,2.5", "3"},
      // A deep centre keeps the digits that read back to its two pairs of doubles.
      {{"--center", "1.4142135623730950488016887242096980786,-0.1", "--extent", "1e-25", "z"},
       "z",
       "1.4142135623730950488016887242097,-0.1",
       "1e-25"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"render", "--width", "8"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const PngImage image = ReadPng(Path("Chromaplane.png"));
    ASSERT_EQ(image.Error, "");
    EXPECT_EQ(image.TextOf("ChromaplaneFormula"), c.formula);
    EXPECT_EQ(image.TextOf("ChromaplaneCenter"), c.center);
    EXPECT_EQ(image.TextOf("ChromaplaneExtent"), c.extent);
    // The version is a string literal, joined to the name when the test is compiled.
    EXPECT_EQ(image.TextOf("Software"), "Chromaplane " CHROMAPLANE_VERSION);
  }
}

// Axes over a picture deeper than doubles resolve are drawn, with their ticks, not hung on.
TEST_F(Cli, DeepPicturesHaveTheirAxes) {
  // At a half-width of 1e-25 the pixels are about 3.3e-28 apart, while doubles near 1.41 are
  // 2.2e-16 apart. A tick position stepped in plain doubles would not move at all.
  const std::vector<std::string> deep{
      "render",   "--width", "600",        "--center", "1.4142135623730950488016887242097,0",
      "--extent", "1e-25",   "sqrt(z^2-2)"};
  std::vector<std::string> withAxes = deep;
  withAxes.insert(withAxes.end(), {"--axes", "--output", "axes.png"});
  const Result r = Run(withAxes);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> plain = deep;
  plain.insert(plain.end(), {"--output", "plain.png"});
  ASSERT_EQ(Run(plain).status, 0);
  const PngImage axes = ReadPng(Path("axes.png")), bare = ReadPng(Path("plain.png"));
  ASSERT_EQ(axes.Error, "");
  ASSERT_EQ(bare.Error, "");
  // The real axis runs through the middle row; above it, only the imaginary axis's ticks and
  // labels (5e-26i, 1e-25i) change pixels.
  size_t differing = 0;
  // Stops ten rows above the middle of the 600, which keeps the line of the real axis out of the
  // count. The 1000 pixels asked for are a floor among the 174000 compared, not an exact number.
  for (int32_t y = 0; y < 290; ++y)
    for (int32_t x = 0; x < 600; ++x) differing += axes.Pixel(x, y) != bare.Pixel(x, y);
  EXPECT_GT(differing, 1000u);
}

// auto draws double's bytes above the switch; a deep picture is the same on every engine, and
// forcing double there gives the blocks that double-double avoids.
TEST_F(Cli, PrecisionChoosesTheArithmetic) {
  const std::vector<std::string> shallow{"render", "--width", "64", "--preset", "1"};
  // Runs the tool with its own output name and returns the file's bytes. It checks with EXPECT
  // because ASSERT needs a function that returns nothing.
  auto bytes = [&](std::vector<std::string> args, const std::string& file) {
    args.insert(args.end(), {"--output", file});
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadFile(Path(file));
  };
  std::vector<std::string> asDouble = shallow;
  asDouble.insert(asDouble.end(), {"--precision", "double"});
  // The files are compared as bytes, so their texts must agree as well: a shallow picture does not
  // say which precision was asked for.
  EXPECT_EQ(bytes(shallow, "auto.png"), bytes(asDouble, "double.png"));
  const std::vector<std::string> deep{
      "render",   "--width", "48",    "--center", "3.14159265358979323846264338327950288,0",
      "--extent", "1e-25",   "sin(z)"};
  // The scalar engine on one thread gives the reference that the other engines, with the default
  // number of threads, must match.
  const std::string scalar = bytes(
      [&] {
        std::vector<std::string> a = deep;
        a.insert(a.end(), {"--engine", "scalar", "--threads", "1"});
        return a;
      }(),
      "scalar.png");
  for (const char* engine : {"auto", "avx2", "avx512"}) {
    // The tool refuses an engine that the processor lacks, so such names are passed over rather
    // than counted as failures.
    if (!EngineSupported(ParseEngineOrScalar(engine))) continue;
    std::vector<std::string> a = deep;
    a.insert(a.end(), {"--engine", engine});
    EXPECT_EQ(bytes(a, std::string(engine) + ".png"), scalar) << engine;
  }
  std::vector<std::string> forced = deep;
  forced.insert(forced.end(), {"--precision", "double-double"});
  // Asking for double-double by name gives the file that auto gave, so auto had already switched
  // to it at this depth.
  EXPECT_EQ(bytes(forced, "dd.png"), scalar);
  const PngImage picture = ReadPng(Path("scalar.png"));
  ASSERT_EQ(picture.Error, "");
  // One neighbour to the right and one below, so that neither coordinate may have lost its steps.
  EXPECT_NE(picture.Pixel(0, 0), picture.Pixel(1, 0));
  EXPECT_NE(picture.Pixel(0, 0), picture.Pixel(0, 1));
  // The same square in double is refused: its pixels would share coordinates.
  std::vector<std::string> plain = deep;
  plain.insert(plain.end(), {"--precision", "double"});
  const Result refused = Run(plain);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("neighbouring pixels would get the same coordinates"),
            std::string::npos)
      << refused.err;
}

TEST_F(Cli, SpherePicturesAreTheModelsSphereWithTheirText) {
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SetFormula(u"1/z");
  struct Case {
    std::vector<std::string> options;
    // A view is square; a map is half as high as it is wide, rounded down, so the odd width 65
    // gives 32 rows just as 64 does.
    int32_t width, height;
    std::string projection, view;
    // Left empty in the table and filled by the loop, which is why the cases are not const.
    std::vector<uint32_t> want;
  };
  Case cases[] = {
      {{"--sphere"}, 48, 48, "orthographic", "30,90", {}},
      {{"--sphere", "--view", "-90,90"}, 48, 48, "orthographic", "-90,90", {}},
      {{"--sphere", "--view=12.5,-400e-1"}, 31, 31, "orthographic", "12.5,-40", {}},
      {{"--sphere-map"}, 64, 32, "equirectangular", "", {}},
      {{"--sphere-map"}, 65, 32, "equirectangular", "", {}},
  };
  RenderControl control;
  // The tool runs with its default engine while the test renders with the scalar one, so equal
  // pixels also show that the engines agree on the sphere.
  control.Engine = RenderEngine::Scalar;
  for (Case& c : cases) {
    c.want.resize(size_t(c.width) * c.height);
    if (c.projection == "equirectangular") {
      ASSERT_TRUE(RenderSphereMap(model, c.want.data(), c.width, c.height, control));
    } else {
      Complex view;
      // The row's view text is read as the pair of latitude and longitude, so the expected picture
      // and the expected text come from one string. For the option -400e-1 that string says -40,
      // the form in which the file has to store it.
      ASSERT_TRUE(ReadPoint(c.view, &view));
      ASSERT_TRUE(
          RenderSphereView(model, ViewFrom(view.re, view.im), c.want.data(), c.width, control));
    }
    std::vector<std::string> args{"render", "--width", std::to_string(c.width)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("1/z");
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Render time: ", 0), 0u);
    const PngImage image = ReadPng(Path("Chromaplane.png"));
    ASSERT_EQ(image.Error, "");
    ASSERT_EQ(image.Width, c.width);
    ASSERT_EQ(image.Height, c.height);
    EXPECT_TRUE(image.Pixels == c.want) << c.options.back();
    EXPECT_EQ(image.TextOf("ChromaplaneFormula"), "1/z");
    EXPECT_EQ(image.TextOf(SphereProjectionKeyword), c.projection);
    EXPECT_EQ(image.TextOf(SphereViewKeyword), c.view);
  }
}

TEST_F(Cli, SphereOptionsRefuseBadValuesNamingTheOption) {
  const std::string tail = "\nTry 'chromaplane-cli --help' for more information.\n";
  const std::string view =
      "view must be LAT,LON in degrees, latitude from -90 to 90 and longitude from -360 to "
      "360, not '";
  // Latitude and longitude are tried just outside their ranges, at 91, -90.5 and 361. A view
  // without --sphere is refused, also beside --sphere-map, which shows the whole sphere. A map one
  // pixel wide would have half a row, rounded down to none, hence its minimum width of 2.
  const struct {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--sphere", "--view", "91,0"}, view + "91,0'"},
      {{"--sphere", "--view", "-90.5,0"}, view + "-90.5,0'"},
      {{"--sphere", "--view", "0,361"}, view + "0,361'"},
      {{"--sphere", "--view", "nan,0"}, view + "nan,0'"},
      {{"--sphere", "--view", "0,inf"}, view + "0,inf'"},
      {{"--sphere", "--view", "30"}, view + "30'"},
      {{"--sphere", "--view", "30;90"}, view + "30;90'"},
      {{"--sphere", "--view", ""}, view + "'"},
      {{"--sphere", "--view"}, "option '--view' needs a value"},
      {{"--view", "0,0"}, "view needs --sphere"},
      {{"--sphere-map", "--view", "0,0"}, "view needs --sphere"},
      {{"--sphere", "--sphere-map"}, "choose one of --sphere and --sphere-map"},
      {{"--sphere", "--extent", "1"},
       "center and extent choose a square of the plane; the sphere shows it all"},
      {{"--sphere-map", "--center", "1,0"},
       "center and extent choose a square of the plane; the sphere shows it all"},
      {{"--sphere-map", "--width", "1"},
       "width must be at least 2 for --sphere-map (the map is W x W/2)"},
      {{"--sphere=1"}, "unknown option '--sphere=1'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"render"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // In the row that ends with --view a formula after it would be taken as the option's value,
    // and the missing value would go unnoticed.
    if (c.options.back() != "--view") args.push_back("z");
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, "chromaplane-cli: " + c.message + tail);
    EXPECT_FALSE(Exists("Chromaplane.png")) << c.message;
  }
}

TEST_F(Cli, RenderShowsTheRegionAskedFor) {
  // With 5 pixels across, the outermost pixels lie exactly on the edge of the square and the steps
  // are 1.0 / 4 = 0.25, so the corner values can be written down by hand.
  const Result r = Run({"render", "--width", "5", "--center", "+1e-3,-2", "--extent", "0.5", "z"});
  ASSERT_EQ(r.status, 0) << r.err;
  const PngImage image = ReadPng(Path("Chromaplane.png"));
  ASSERT_EQ(image.Error, "");
  ASSERT_EQ(image.Width, 5);
  ASSERT_EQ(image.Height, 5);
  // Columns from 0.501 to -0.499 in steps of 0.25, rows from -1.5 to -2.5.
  const Complex corners[4] = {{0.501, -1.5}, {-0.499, -1.5}, {0.501, -2.5}, {-0.499, -2.5}};
  // Pairs of column and row. Column 0 holds the largest real part and row 0 the largest imaginary
  // part, so the real axis runs from right to left in the picture.
  const int at[4][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(image.Pixel(at[k][0], at[k][1]), PixelColor(corners[k])) << k;
  // The defaults are the square -3..3.
  ASSERT_EQ(Run({"render", "--width", "64", "--output", "a.png", "--preset", "3"}).status, 0);
  ASSERT_EQ(Run({"render", "--width", "64", "--output", "b.png", "--center", "0,0", "--extent", "3",
                 "--preset", "3"})
                .status,
            0);
  // Equal bytes mean that the stated region and the default one agree in their texts as well as in
  // their pixels.
  EXPECT_EQ(ReadFile(Path("a.png")), ReadFile(Path("b.png")));
}

TEST_F(Cli, RenderTakesFormulaTextAndOutputName) {
  // The formula -z needs no -- in front: a word with a dash that compiles is taken as the formula,
  // whereas -w in UsageErrorsExitWithStatus2AndSayWhy is refused as an option. This run also uses
  // the form of the options with an equals sign.
  Result r = Run({"render", "--width=3", "--output=odd.png", "-z"});
  ASSERT_EQ(r.status, 0) << r.err;
  const PngImage image = ReadPng(Path("odd.png"));
  ASSERT_EQ(image.Error, "");
  ASSERT_EQ(image.Width, 3);
  ASSERT_EQ(image.Height, 3);
  // The centre of an odd width is z = 0 exactly: the colour of zero.
  EXPECT_EQ(image.Pixel(1, 1), PackedRgb(255, 251, 153));
  // Here the formula begins with two dashes as an option does, so -- has to come before it.
  r = Run({"render", "--width", "1", "--output", "one.png", "--", "--z"});
  ASSERT_EQ(r.status, 0) << r.err;
  const PngImage one = ReadPng(Path("one.png"));
  ASSERT_EQ(one.Error, "");
  EXPECT_EQ(one.Pixel(0, 0), PackedRgb(0, 0, 0));
}

// Three threads do not divide 200 rows evenly, and the last run leaves the number to the machine.
// Whole files are compared, so neither the pixels nor the way they are packed may depend on how
// the work was shared out.
TEST_F(Cli, AnyThreadCountWritesTheSameBytes) {
  ASSERT_EQ(
      Run({"render", "--width", "200", "--threads", "1", "--output", "one.png", "--preset", "0"})
          .status,
      0);
  ASSERT_EQ(
      Run({"render", "--width", "200", "--threads", "3", "--output", "three.png", "--preset", "0"})
          .status,
      0);
  ASSERT_EQ(Run({"render", "--width", "200", "--output", "all.png", "--preset", "0"}).status, 0);
  const std::string one = ReadFile(Path("one.png"));
  // Two files that could not be read might compare as equal; this makes sure that there is
  // something to compare.
  EXPECT_FALSE(one.empty());
  EXPECT_EQ(one, ReadFile(Path("three.png")));
  EXPECT_EQ(one, ReadFile(Path("all.png")));
}

TEST_F(Cli, EveryEngineWritesTheScalarPicture) {
  // 300 pixels are a multiple of 4 but not of 8, so a row does not come out even for an engine
  // that takes eight values at a time and its remainder is tested too.
  ASSERT_EQ(Run({"render", "--width", "300", "--engine", "scalar", "--output", "scalar.png",
                 "--preset", "3"})
                .status,
            0);
  const std::string scalar = ReadFile(Path("scalar.png"));
  ASSERT_FALSE(scalar.empty());
  for (const char* engine : {"auto", "avx2", "avx512"}) {
    if (!EngineSupported(ParseEngineOrScalar(engine))) continue;
    const std::string file = std::string(engine) + ".png";
    const Result r = Run({"render", "--width=300", "--engine=" + std::string(engine), "--output",
                          file, "--preset", "3"});
    ASSERT_EQ(r.status, 0) << engine << ": " << r.err;
    EXPECT_EQ(ReadFile(Path(file)), scalar) << engine;
  }
}

TEST_F(Cli, RenderRefusesAnEngineTheProcessorLacks) {
  // Takes the first engine that this processor cannot run, avx2 before avx512. Where both run
  // there is nothing to refuse, and the test is skipped.
  const char* lacking = !EngineSupported(RenderEngine::Avx2)     ? "avx2"
                        : !EngineSupported(RenderEngine::Avx512) ? "avx512"
                                                                 : nullptr;
  if (lacking == nullptr) GTEST_SKIP() << "this processor runs every engine";
  const Result r = Run({"render", "--engine", lacking, "z"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "chromaplane-cli: this processor cannot run the " + std::string(lacking) +
                       " engine\nTry 'chromaplane-cli --help' for more information.\n");
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

// A signal during the render ends the tool with 128 + the signal's number and leaves no file.
// The tool's stderr is a terminal whose output the test has stopped, so the tool's first
// progress bar (or, for a render quicker than a tick, the bar's clearing) blocks it before it
// can start the save. The signal arrives while it waits, however fast the machine; output
// resumes only after the signal is pending.
TEST_F(Cli, InterruptOrTerminateLeavesNoFileBehind) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    // O_NOCTTY, here and for the other end, keeps the new terminal from becoming the controlling
    // one of the test's process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(terminal, &raw), 0);
    cfmakeraw(&raw);  // the tool's bytes as written, without "\r\n" for "\n"
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
    // From here on a write to the terminal blocks until the matching TCOON, which holds the tool
    // at its first output to stderr.
    ASSERT_EQ(tcflow(terminal, TCOOFF), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      // The child leaves with _exit, so a failed start does not run the test program's own cleanup
      // a second time. Status 127 cannot be confused with the expected 130 or 143.
      if (chdir(dir_.c_str()) != 0 || dup2(terminal, STDERR_FILENO) < 0) _exit(127);
      // The tool must keep the terminal only as its stderr. A spare copy of the master in it would
      // keep that end open after the test has closed its own.
      close(master);
      close(terminal);
      execl(CHROMAPLANE_CLI, CHROMAPLANE_CLI, "render", "--width", "1000", "--preset", "0",
            nullptr);
      _exit(127);
    }
    // The signal must find the tool's handler in place, set just before the render.
    const std::string status_file = "/proc/" + std::to_string(pid) + "/status";
    bool catching = false;
    // Waits at most 2000 times 10 ms, about 20 seconds, for the tool to install its handler.
    for (int i = 0; i < 2000 && !catching; ++i) {
      std::istringstream lines(ReadFile(status_file));
      std::string line;
      // SigCgt is a hexadecimal mask of the signals that a process catches, with bit n - 1 for
      // signal n. SIGINT, number 2, shows as 0x2 and SIGTERM, number 15, as 0x4000. The label is 7
      // characters long, and stoull skips the white space after it.
      while (std::getline(lines, line))
        if (line.rfind("SigCgt:", 0) == 0)
          catching = (std::stoull(line.substr(7), nullptr, 16) >> (c.signal - 1)) & 1;
      if (!catching) usleep(10 * 1000);
    }
    // Only an EXPECT, so that the child is still signalled and collected when the handler did not
    // appear in time.
    EXPECT_TRUE(catching);
    kill(pid, c.signal);
    ASSERT_EQ(tcflow(terminal, TCOON), 0);
    // The test's own copy has to go before the loop below: read on the master fails only when
    // nobody holds the terminal any more, and that failure is what ends the loop.
    close(terminal);
    std::string err;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) err.append(buffer, size_t(n));
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // The tool has to exit by itself with 128 plus the number, 130 for SIGINT and 143 for SIGTERM;
    // a process killed by the signal would not count as exited.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    // What follows the progress bar's last carriage return.
    EXPECT_EQ(err.substr(err.rfind('\r') + 1), "chromaplane-cli: interrupted; nothing written\n")
        << err;
    EXPECT_EQ(Names(), std::vector<std::string>{}) << "files left behind";
  }
}

// Every refused output: exit status 1, a message naming the file and the reason, the earlier
// file (or whatever the name was) untouched, no temporary file left.
TEST_F(Cli, UnwritableOutputsAreRefusedWithTheReason) {
  // One entry for each kind of target: a folder, a pipe, a link into a folder that does not exist
  // and a link to the pipe. The links are relative and are resolved from the folder in which they
  // lie.
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("nowhere/x.png", Path("dangling").c_str()), 0);
  ASSERT_EQ(symlink("pipe", Path("to-pipe").c_str()), 0);
  {
    // The block closes the file, so its text is on disk before the first run.
    std::ofstream file(Path("file"));
    file << "a file";
  }
  struct Case {
    std::string output;
    std::string reason;
  };
  // The reason is the one for the target and not for the link: to-pipe is refused as the pipe
  // itself is. A plain file in the middle of a path gives "Not a directory", a missing folder "No
  // such file or directory".
  std::vector<Case> cases = {
      {"folder", "Is a directory"},
      {"folder/", "Is a directory"},
      // A pipe stands for every device: a run as root must never put /dev/null itself at risk.
      {"pipe", "not a regular file"},
      {"to-pipe", "not a regular file"},
      {"dangling", "No such file or directory"},
      {"no/such/dir/p.png", "No such file or directory"},
      {"file/x.png", "Not a directory"},
  };
  // /proc takes no new files, not even from root; others may not write its files at all.
  cases.push_back({"/proc/version", geteuid() == 0 ? "the folder \"/proc\" does not take new files"
                                                   : "Permission denied"});
  for (const Case& c : cases) {
    const Result r = Run({"render", "--width", "8", "--output", c.output, "z"});
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.out, "") << c.output;
    // The message quotes the name as it was given, so a link shows up under its own name.
    EXPECT_EQ(r.err, "chromaplane-cli: Cannot write \"" + c.output + "\": " + c.reason + "\n");
  }
  struct stat st {};
  ASSERT_EQ(stat(Path("pipe").c_str(), &st), 0);
  // A tool that renamed its finished file over the target would have turned the pipe into a
  // regular file.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(ReadFile(Path("file")), "a file");
  // Also shows that neither of the missing folders, nowhere and no, was created on the way.
  EXPECT_EQ(Names(), (std::vector<std::string>{"dangling", "file", "folder", "pipe", "to-pipe"}));
  EXPECT_EQ(Names("folder"), std::vector<std::string>{});
}

TEST_F(Cli, AReadOnlyFolderKeepsTheEarlierFile) {
  ASSERT_EQ(mkdir(Path("locked").c_str(), 0700), 0);
  {
    std::ofstream earlier(Path("locked/Chromaplane.png"));
    earlier << "earlier";
  }
  // Reading and searching stay allowed, writing does not. Putting a new file in the place of an
  // old one changes the folder, so the folder's rights count here and not those of the file.
  ASSERT_EQ(chmod(Path("locked").c_str(), 0500), 0);
  // access answers for the current user, and root passes in spite of the mode, so the refusal
  // cannot be tested then.
  if (access(Path("locked").c_str(), W_OK) == 0)
    GTEST_SKIP() << "root writes into read-only folders";
  const Result r = Run({"render", "--width", "8", "--output", "locked/Chromaplane.png", "z"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "chromaplane-cli: Cannot write \"locked/Chromaplane.png\": Permission denied\n");
  EXPECT_EQ(ReadFile(Path("locked/Chromaplane.png")), "earlier");
}

// A disk that fills while the file is written: every write is checked, so the tool fails
// with the reason, and the earlier file stays whole.
TEST_F(Cli, AWriteThatFailsMidwayKeepsTheEarlierFile) {
  {
    std::ofstream earlier(Path("Chromaplane.png"));
    earlier << "earlier";
  }
  RunOptions limited;
  // The limit and the ignored signal both survive exec, so what is set here in the child holds for
  // the tool and leaves the test's own process as it was.
  limited.inChild = [] {
    // Writes beyond 64 KiB fail with EFBIG instead of killing the process.
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
  };
  const Result r = Run({"render", "--width", "400", "--preset", "1"}, limited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "chromaplane-cli: Cannot write \"Chromaplane.png\": File too large\n");
  EXPECT_EQ(ReadFile(Path("Chromaplane.png")), "earlier");
  // One name only: the file begun for the new picture must be gone as well.
  EXPECT_EQ(Names(), std::vector<std::string>{"Chromaplane.png"});
}

// The tool's own operator new hands large blocks out on huge pages; a block that cannot be
// had at all must still come back as the memory message, not as a crash or a hang, and a
// picture that fits must still be made under the same limit.
TEST_F(Cli, APictureTooLargeForTheMemoryIsRefusedWithTheReason) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot start under a limit on the address space";
#endif
  RunOptions limited;
  limited.inChild = [] {
    // 512 MiB of address space. A picture of 16384 x 16384 pixels at 4 bytes each needs 1 GiB and
    // cannot fit, while the 2048 x 2048 of the second run need 16 MiB.
    const rlimit limit{512L << 20, 512L << 20};
    setrlimit(RLIMIT_AS, &limit);
  };
  // A single thread keeps the stacks of others from using up address space under the limit.
  Result r = Run({"render", "--width", "16384", "--threads", "1", "z"}, limited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "chromaplane-cli: not enough memory for 16384 x 16384 pixels; nothing written\n");
  EXPECT_TRUE(Names().empty());
  r = Run({"render", "--width", "2048", "--threads", "1", "z"}, limited);
  EXPECT_EQ(r.status, 0) << r.err;
  const PngImage image = ReadPng(Path("Chromaplane.png"));
  EXPECT_EQ(image.Error, "");
  EXPECT_EQ(image.Width, 2048);
  EXPECT_EQ(image.Height, 2048);
}

// Under a limit on processes neither the render nor the encoder can start a thread: the tool
// renders and writes on its own thread, the same picture, and leaves nothing else behind.
TEST_F(Cli, ThreadsThatCannotStartLeaveTheWorkToTheToolsOwnThread) {
  // Asked before anything is rendered, as the test means nothing where the limit cannot be set.
  if (!CanForbidNewThreads()) GTEST_SKIP() << "no limit on processes can be set here";
  const std::vector<std::string> args{"render", "--width", "700", "--threads", "4", "sin(1/z)"};
  // The first run, without a limit, makes the reference. Its file is then removed, so the picture
  // found at the end can only come from the limited run.
  ASSERT_EQ(Run(args).status, 0);
  const std::string expected = ReadFile(Path("Chromaplane.png"));
  ASSERT_EQ(unlink(Path("Chromaplane.png").c_str()), 0);
  // The child gives up root for the limit to bind: it must reach the tool, and the folder must
  // take its file.
  const CopyForAnyUser tool(CHROMAPLANE_CLI);
  ASSERT_NE(tool.Path(), "");
  // The tool runs as another user in this test, who must be able to create a file in the folder.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  RunOptions limited;
  limited.program = tool.Path();
  limited.inChild = [] {
    // Status 126 tells a limit that could not be set from an answer of the tool, which uses 0, 1
    // and 2.
    if (!ForbidNewThreads()) _exit(126);
    // LeakSanitizer's check at exit needs a thread of its own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The setting is added after a colon, which separates the options in this variable, so what
    // was there before is kept.
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
  };
  const Result r = Run(args, limited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Names(), std::vector<std::string>{"Chromaplane.png"});
  // Compared inside EXPECT_TRUE, which does not print two whole pictures when they differ.
  EXPECT_TRUE(ReadFile(Path("Chromaplane.png")) == expected);
}

TEST_F(Cli, ADeletedWorkingFolderSaysSo) {
  ASSERT_EQ(mkdir(Path("gone").c_str(), 0700), 0);
  RunOptions inGone;
  const std::string gone = Path("gone");
  // Copies the path, so the function depends on nothing outside itself when it runs in the child.
  inGone.inChild = [gone] {
    // The order matters: the child first enters the folder and then removes it. Linux lets a
    // process stay in a deleted folder, but no file can be created there, and the tool has to find
    // words for that.
    if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) _exit(126);
  };
  const Result r = Run({"render", "--width", "8", "z"}, inGone);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "chromaplane-cli: Cannot write \"Chromaplane.png\": the working folder has been deleted\n");
}

// File names are bytes: neither UTF-8 nor printable is required, and "\x01" is a name like
// any other, not a missing value.
TEST_F(Cli, OutputNamesReachTheFileSystemByteForByte) {
  for (const std::string& name :
       {std::string("\xff\xfe.png"), std::string("\x01x"), std::string("-z")}) {
    // The word after --output is its value even when it starts with a dash, so -z names a file
    // here and is not read as a formula.
    const Result r = Run({"render", "--width", "4", "--output", name, "z"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(), std::vector<std::string>{name});
    // Removed so that the next name is again the only one in the folder.
    ASSERT_EQ(unlink(Path(name).c_str()), 0);
  }
}

// A link to a file is written through: the link stays and names the new picture.
TEST_F(Cli, ALinkToAFileIsWrittenThrough) {
  {
    std::ofstream earlier(Path("target.png"));
    earlier << "earlier";
  }
  ASSERT_EQ(symlink("target.png", Path("link.png").c_str()), 0);
  const Result r = Run({"render", "--width", "5", "--output", "link.png", "z"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and see a regular file in either case.
  ASSERT_EQ(lstat(Path("link.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The width of 5 shows that the new picture replaced the earlier text in the link's target.
  EXPECT_EQ(ReadPng(Path("target.png")).Width, 5);
  EXPECT_EQ(Names(), (std::vector<std::string>{"link.png", "target.png"}));
}

// A replaced file keeps its permissions; a new one gets those of any new file under the umask.
TEST_F(Cli, PermissionsAreKeptOrFollowTheUmask) {
  {
    std::ofstream earlier(Path("kept.png"));
    earlier << "earlier";
  }
  ASSERT_EQ(chmod(Path("kept.png").c_str(), 0640), 0);
  RunOptions umask027;
  // A new file asks for 0666 and loses the bits of the mask: 027 leaves 0640, and 002 further down
  // leaves 0664.
  umask027.inChild = [] { umask(027); };
  ASSERT_EQ(Run({"render", "--width", "4", "--output", "kept.png", "z"}, umask027).status, 0);
  ASSERT_EQ(Run({"render", "--width", "4", "--output", "new.png", "z"}, umask027).status, 0);
  struct stat st {};
  ASSERT_EQ(stat(Path("kept.png").c_str(), &st), 0);
  // The mask 07777 cuts off the file type and keeps the permissions together with the set-id and
  // sticky bits, so one of those turning up would fail as well.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(stat(Path("new.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  RunOptions umask002;
  umask002.inChild = [] { umask(002); };
  ASSERT_EQ(Run({"render", "--width", "4", "--output", "open.png", "z"}, umask002).status, 0);
  ASSERT_EQ(stat(Path("open.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// The file names the program that wrote it, and a reader with its own inflater agrees with
// the stream.
TEST_F(Cli, TheFileCarriesTheSoftwareTextAndPassesPngcheck) {
  ASSERT_EQ(Run({"render", "--width", "300", "--preset", "1"}).status, 0);
  const std::string bytes = ReadFile(Path("Chromaplane.png"));
  // The length is given because the text contains a zero byte, at which a plain literal would end.
  // It is 12 for the chunk type and keyword, 1 for the zero that PNG puts between keyword and
  // text, and 12 for the name with its space.
  const std::string software = std::string("tEXtSoftware\0Chromaplane ", 25) + CHROMAPLANE_VERSION;
  EXPECT_NE(bytes.find(software), std::string::npos);
  // pngcheck has to be installed; its exit status is 0 only if it finds no error in the file.
  EXPECT_EQ(std::system(("pngcheck -q '" + Path("Chromaplane.png") + "' > /dev/null").c_str()), 0);
}

}  // namespace

namespace {

// The 64-bit FNV-1a hash. The steps must stay in this order, first the exclusive or and then the
// product, which wraps at 64 bits; any other order would match none of the hashes in
// original_pictures.txt.
uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3u;
  }
  return h;
}

}  // namespace

// Every formula of the original language compiles to what it compiled to before the language
// gained functions: the presets and a table of texts, unknown symbols among them.
TEST_F(Cli, TheOriginalLanguageCompilesAsBefore) {
  std::ifstream in(CHROMAPLANE_CLI_FIXTURES "/original_language.txt");
  ASSERT_TRUE(in) << "fixture missing";
  std::string line, formula, want;
  int formulas = 0;
  // Compares one finished entry of the file. The exit status is appended to the output as a last
  // line, since the file stores it in that form. An entry with an empty formula is still run if it
  // has expected lines.
  auto check = [&] {
    if (formula.empty() && want.empty()) return;
    const Result r = Run({"compile", formula});
    EXPECT_EQ(r.out + "exit " + std::to_string(r.status) + "\n", want) << formula;
    ++formulas;
  };
  // False until the first formula line, so that lines before it do not count as an entry.
  bool open = false;
  while (std::getline(in, line)) {
    // A line starting with "> " holds a formula, and the lines after it, indented by two spaces,
    // hold the expected output without the indent. The next formula line completes the entry
    // before it, so the last entry is completed only by the call after the loop.
    if (line.rfind("> ", 0) == 0) {
      if (open) check();
      formula = line.substr(2);
      want.clear();
      open = true;
    } else if (line.rfind("  ", 0) == 0) {
      want += line.substr(2) + "\n";
    }
  }
  if (open) check();
  // Keeps a shortened or misread file from passing with few or no comparisons.
  EXPECT_GE(formulas, 75);
}

// The pictures of the presets, and of the functions that now share their formulas with the
// new ones, are the files they were, byte for byte, on every engine this processor runs.
TEST_F(Cli, TheOriginalPicturesAreUnchanged) {
  std::ifstream in(CHROMAPLANE_CLI_FIXTURES "/original_pictures.txt");
  ASSERT_TRUE(in) << "fixture missing";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Each line has the engine, the width and either --preset K or a formula, then a tab and the
    // hash of the picture's file.
    const size_t tab = line.find('\t');
    std::istringstream fields(line.substr(0, tab));
    std::string engine, width;
    fields >> engine >> width;
    std::string rest;
    // Takes the remainder as one piece, since a formula may contain spaces. The space that still
    // stands after the width is its first character and is dropped in the next line.
    std::getline(fields, rest);
    rest = rest.substr(1);
    if (!EngineSupported(ParseEngineOrScalar(engine))) continue;
    std::vector<std::string> args = {"render", "--width",  width,  "--engine",
                                     engine,   "--output", "p.png"};
    // The prefix has 9 characters with its space, so substr(9) leaves the preset's number.
    // Anything else is handed over as a formula.
    if (rest.rfind("--preset ", 0) == 0) {
      args.push_back("--preset");
      args.push_back(rest.substr(9));
    } else {
      args.push_back(rest);
    }
    ASSERT_EQ(Run(args).status, 0) << line;
    // 16 hexadecimal digits and the closing zero. The format fills up with zeros on the left, so a
    // small hash still has the length that the file uses.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(Fnv1a(ReadFile(Path("p.png")))));
    EXPECT_EQ(hash, line.substr(tab + 1)) << line;
    ++checked;
  }
  // Lines for engines that this processor lacks are skipped, so the exact number depends on the
  // machine and only a lower bound can be asked for.
  EXPECT_GE(checked, 17);
}

TEST_F(Cli, FunctionsListsEveryFunctionWithItsCut) {
  const Result r = Run({"functions"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::istringstream lines(r.out);
  std::string line;
  std::vector<std::string> names;
  while (std::getline(lines, line)) {
    // Four tabs make five fields per function, which is the number the README test splits into as
    // well.
    ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
    names.push_back(line.substr(0, line.find('\t')));
  }
  const std::vector<std::string> want = {
      "sin",  "cos",  "tan",  "exp",   "log",   "sqrt",  "asin", "acos", "atan",
      "sinh", "cosh", "tanh", "asinh", "acosh", "atanh", "sec",  "csc",  "cot",
      "re",   "im",   "conj", "arg",   "mod",   "gamma", "zeta", "erf",  "lambertw"};
  // The order counts too: a new function has to be entered here at the place where the tool lists
  // it.
  EXPECT_EQ(names, want);
  EXPECT_NE(r.out.find("lambertw\tprincipal branch W0 of w e^w = z\t(-inf, -1/e): "),
            std::string::npos);
  const Result extra = Run({"functions", "x"});
  EXPECT_EQ(extra.status, 2);
  EXPECT_EQ(extra.err, UsageMessage("functions takes no arguments"));
}

// The README's table of functions is the tool's own list (scripts/readme-functions.sh writes
// it): a function added to the language or a changed description fails here until the README
// follows.
TEST_F(Cli, TheReadmeListsTheFunctionsAsTheToolDoes) {
  const std::string readme = ReadFile(CHROMAPLANE_CLI_FIXTURES "/../../README.md");
  const size_t begin = readme.find("<!-- functions: begin");
  const size_t end = readme.find("<!-- functions: end");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // The table starts on the line after the opening mark and ends where the closing mark begins, so
  // neither mark is part of the comparison.
  const size_t first = readme.find('\n', begin) + 1;
  const std::string table = readme.substr(first, end - first);
  std::string want =
      "| Name | Meaning | Branch cuts | Poles, infinities, accuracy | Where the accuracy holds "
      "|\n|---|---|---|---|---|\n";
  std::istringstream lines(Run({"functions"}).out);
  std::string line;
  while (std::getline(lines, line)) {
    std::string escaped;
    // A bar inside a field would start a new column in Markdown, so it is written with a backslash
    // in front, as the README has it.
    for (char c : line) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
    std::vector<std::string> fields;
    std::istringstream split(escaped);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    // Checked before the fields are used by index in the next statement.
    ASSERT_EQ(fields.size(), 5u) << line;
    want += "| `" + fields[0] + "` | " + fields[1] + " | " + fields[2] + " | " + fields[3] + " | " +
            fields[4] + " |\n";
  }
  EXPECT_EQ(table, want) << "run scripts/readme-functions.sh";
}

// Saving ends on every path: a signal while the file is written, and overlays under a limit
// on memory.

namespace {

// Reads what the terminal's far end has to say into *seen for up to ms milliseconds; false
// once the far end is closed.
bool ReadTerminal(int master, std::string* seen, int ms) {
  pollfd ready{master, POLLIN, 0};
  // A wait without any output counts as still open, so callers can tell silence from the end. They
  // bound the waiting themselves by the number of calls they make.
  if (poll(&ready, 1, ms) <= 0) return true;
  char buffer[4096];
  const ssize_t n = read(master, buffer, sizeof buffer);
  // On Linux the read fails once the last process has closed the terminal, and a failure or an end
  // of data both mean that no more will come.
  if (n <= 0) return false;
  seen->append(buffer, size_t(n));
  return true;
}

}  // namespace

// A signal once the writing has begun (the progress bar on a terminal says so after the first
// rows reach the file): the tool ends at once with 128 + the signal's number, as it does
// during the render, and leaves no file, not even a temporary one.
TEST_F(Cli, InterruptOrTerminateWhileWritingLeavesNoFileBehind) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    int master = -1, terminal = -1;
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      // The tool's stdout goes to .stdout, which Names leaves out, so the check for files left
      // behind is not disturbed by it.
      if (chdir(dir_.c_str()) != 0 || !freopen(".stdout", "w", stdout) ||
          dup2(terminal, STDERR_FILENO) < 0)
        _exit(127);
      close(master);
      close(terminal);
      // 12 bands of rows: the writing is far from over when its bar first shows.
      execl(CHROMAPLANE_CLI, CHROMAPLANE_CLI, "render", "--width", "4096", "z", nullptr);
      _exit(127);
    }
    // With the test's copy closed, the tool alone holds the terminal, and its end can be seen on
    // the master.
    close(terminal);
    std::string seen;
    bool open = true;
    // Up to 1200 waits of 100 ms, two minutes, for the word that the progress bar shows during the
    // writing. The loop also stops when the tool has closed the terminal.
    for (int i = 0; i < 1200 && open && seen.find("Writing") == std::string::npos; ++i)
      open = ReadTerminal(master, &seen, 100);
    if (seen.find("Writing") == std::string::npos) {
      // The child is stopped and collected before FAIL leaves the function, so no process goes on
      // working in a folder that TearDown removes.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      close(master);
      FAIL() << "no progress of the writing: " << seen;
    }
    kill(pid, c.signal);
    int status = 0;
    pid_t ended = 0;
    // The terminal is read on while waiting, because a tool that writes into a full terminal
    // buffer would block and not reach its exit. WNOHANG gives 0 while the tool still runs; 600
    // rounds of 100 ms make the minute that the message below speaks of.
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
    // Searched for and not compared whole, since the progress bar's text comes before it.
    EXPECT_NE(seen.find("chromaplane-cli: interrupted; nothing written"), std::string::npos)
        << seen;
    EXPECT_EQ(Names(), std::vector<std::string>{}) << "files left behind";
  }
}

// Overlays under a limit on the address space: drawn a few hundred pixels at a time, they fit
// where the picture fits (the output's folder is missing, so the tool ends with that reason
// right after them, sparing the test the writing); what does not fit gives the memory message.
// A second picture of 8192 x 8192 (256 MiB) would not fit in 528 MiB beside the first.
TEST_F(Cli, OverlaysUnderALimitOnMemoryNeedNoSecondPicture) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot start under a limit on the address space";
#endif
  // This message means success for the overlays: the tool got past the drawing and stopped only at
  // the missing folder.
  const std::string drawn =
      "chromaplane-cli: Cannot write \"nowhere/o.png\": No such file or directory\n";
  const struct {
    std::vector<std::string> overlays;
    // 528 MiB hold one picture of 256 MiB with room for the program and the overlay's pieces. A
    // limit of 256 MiB would be filled by the picture alone, so there the memory runs out before
    // anything can be drawn.
    long limitMiB;
    std::string err;
  } cases[] = {
      {{"--axes"}, 528, drawn},
      {{"--legend"}, 528, drawn},
      {{"--axes", "--legend"}, 528, drawn},
      {{"--axes"},
       256,
       "chromaplane-cli: not enough memory for 8192 x 8192 pixels; nothing written\n"},
  };
  for (const auto& c : cases) {
    RunOptions limited;
    const rlim_t bytes = rlim_t(c.limitMiB) << 20;
    // The limit is captured by value, so each case's run gets its own number.
    limited.inChild = [bytes] {
      const rlimit limit{bytes, bytes};
      setrlimit(RLIMIT_AS, &limit);
      // Pango's font threads each take a malloc arena of 64 MiB of address space, or reuse one
      // that an ended thread left, as the timing falls; one arena leaves only the pictures to
      // count.
      setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=1", 1);
    };
    std::vector<std::string> args{"render", "--width",  "8192",         "--threads",
                                  "1",      "--output", "nowhere/o.png"};
    args.insert(args.end(), c.overlays.begin(), c.overlays.end());
    args.push_back("z");
    const Result r = Run(args, limited);
    EXPECT_EQ(r.status, 1) << c.overlays[0] << " in " << c.limitMiB << " MiB";
    EXPECT_EQ(r.err, c.err) << c.overlays.size() << " in " << c.limitMiB << " MiB";
    // A refused run must not leave an unfinished file in either kind of case.
    EXPECT_TRUE(Names().empty());
  }
}

namespace {

// Declared parameters reach the compiler, the evaluator and the picture; a bad one is a usage
// error that names the option.
TEST_F(Cli, ParametersAreDeclaredWithTheirValues) {
  const std::string usage = "Try 'chromaplane-cli --help' for more information.\n";
  // In the code 111 0 and 111 1 load the declared parameters by their position. Undeclared, the a
  // of z^3-a is an unknown symbol and its operand is missing. Case does not matter: a finds the
  // parameter declared as A, and declaring both is refused. For a = 1-2i, z*z*z-a gives 8-(1-2i) =
  // 7+2i at 2 and -1+2i at 0. The options may stand before or after the formula.
  ExpectRuns({
      {{"compile", "--param", "a=0.5,0.25", "z^3-a"},
       0,
       "error: 0\nmessage: \ncode: 113 112 0 12 111 0 6\nconsts: 3\nparams: a=0.5,0.25\n",
       ""},
      {{"compile", "--param=A=1", "a*b", "--param", "b=-0"},
       0,
       "error: 0\nmessage: \ncode: 111 0 111 1 7\nconsts:\nparams: A=1;b=-0\n",
       ""},
      {{"compile", "z^3-a"},
       0,
       "error: 1\nmessage: unknown symbol:A\ncode: 113 112 0 12 6\nconsts: 3\n",
       ""},
      {{"eval", "--param", "a=1,-2", "z*z*z-a", "2", "0", "0", "0"}, 0, "7 2\n-1 2\n", ""},
      {{"eval", "z-a", "1", "1", "--param", "a=0.1"}, 0, "0.90000000000000002 1\n", ""},
      {{"compile", "--param", "sin=1", "z"},
       2,
       "",
       "chromaplane-cli: param 'sin=1': 'sin' is a function of the formula language\n" + usage},
      {{"eval", "--param", "a", "z", "1", "1"},
       2,
       "",
       "chromaplane-cli: param must be NAME=VALUE, not 'a'\n" + usage},
      {{"compile", "--param", "a=1", "--param", "A=2", "z"},
       2,
       "",
       "chromaplane-cli: param 'A=2': 'A' is declared already as parameter 'a'\n" + usage},
      {{"render", "--param", "a=nan", "z-a"},
       2,
       "",
       "chromaplane-cli: param value must be RE or RE,IM (finite numbers), not 'nan'\n" + usage},
      {{"render", "z-a", "--param"},
       2,
       "",
       "chromaplane-cli: option '--param' needs a value\n" + usage},
      {{"render", "--param", "z1=1", "z"},
       2,
       "",
       "chromaplane-cli: param 'z1=1': parameter name 'z1' may hold only the letters A to Z\n" +
           usage},
  });
  EXPECT_EQ(Names(), std::vector<std::string>{}) << "a refused render writes nothing";
}

// The picture carries its parameters exactly: rendering again from its texts alone gives the
// same file, and without parameters there is no such text.
TEST_F(Cli, APictureRendersAgainFromItsTextsWithItsParameters) {
  ASSERT_EQ(Run({"render", "--width", "33", "--center", "0.5,-0.25", "--extent", "1.5", "--param",
                 "a=0.1,1e-17", "--param", "Bee=0.3333333333333333", "--output", "first.png",
                 "z^3-a*Bee+sin(bee*z)"})
                .status,
            0);
  const PngImage first = ReadPng(Path("first.png"));
  ASSERT_EQ(first.Error, "");
  const std::string list = first.TextOf("ChromaplaneParameters");
  // The values must come back in the shortest form that reads as the same number, with the names
  // spelled as declared, although the formula writes bee for Bee.
  EXPECT_EQ(list, "a=0.1,1e-17;Bee=0.3333333333333333");
  std::vector<std::string> again{"render", "--width", "33", "--output", "second.png"};
  again.push_back("--center=" + first.TextOf("ChromaplaneCenter"));
  again.push_back("--extent=" + first.TextOf("ChromaplaneExtent"));
  // Splits the list at its semicolons into one --param each. The first ends at index 11, so the
  // second starts at 12. For the last one find gives npos, which min turns into the length; start
  // then lies past the end and the loop stops.
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find(';', start), list.size());
    again.push_back("--param=" + list.substr(start, end - start));
    start = end + 1;
  }
  again.push_back(first.TextOf("ChromaplaneFormula"));
  const Result r = Run(again);
  ASSERT_EQ(r.status, 0) << r.err;
  // Whole files are compared, so the second picture must carry the same texts as well as the same
  // pixels.
  EXPECT_EQ(ReadFile(Path("second.png")), ReadFile(Path("first.png")));

  // Another value is another picture; no parameters, no text of them.
  ASSERT_EQ(Run({"render", "--width", "33", "--center", "0.5,-0.25", "--extent", "1.5", "--param",
                 "a=0.7", "--param", "Bee=0.3333333333333333", "--output", "third.png",
                 "z^3-a*Bee+sin(bee*z)"})
                .status,
            0);
  EXPECT_NE(ReadPng(Path("third.png")).Pixels, first.Pixels);
  ASSERT_EQ(Run({"render", "--width", "8", "--output", "plain.png", "z"}).status, 0);
  const PngImage plain = ReadPng(Path("plain.png"));
  for (const auto& [keyword, text] : plain.Text) EXPECT_NE(keyword, "ChromaplaneParameters");
  // Deep in double-double a parameter is the constant it stands for, on every engine.
  const std::vector<std::string> deep{"render",      "--width",       "37",
                                      "--precision", "double-double", "--center",
                                      "0.7,0.1",     "--extent",      "1e-20"};
  std::vector<std::string> constant = deep;
  // 0.5 and 0.25 are exact in binary, so the constant and the parameter hold the same number
  // whatever the arithmetic, and each pixel must agree.
  constant.insert(constant.end(), {"--output", "constant.png", "sqrt(z^2-c(0.5,0.25))"});
  ASSERT_EQ(Run(constant).status, 0);
  const PngImage want = ReadPng(Path("constant.png"));
  for (const char* engine : {"scalar", "avx2", "avx512"}) {
    if (!EngineSupported(ParseEngineOrScalar(engine))) continue;
    std::vector<std::string> withParameter = deep;
    withParameter.insert(withParameter.end(), {"--engine", engine, "--param", "a=0.5,0.25",
                                               "--output", "deep.png", "sqrt(z^2-a)"});
    ASSERT_EQ(Run(withParameter).status, 0) << engine;
    // Only the pixels are compared, because the two files differ in their formula and parameter
    // texts.
    EXPECT_EQ(ReadPng(Path("deep.png")).Pixels, want.Pixels) << engine;
  }
  // A formula with a leading minus is a formula once its parameters are declared.
  const Result negated =
      Run({"render", "--width", "8", "--param", "a=1", "--output", "neg.png", "-a"});
  EXPECT_EQ(negated.status, 0) << negated.err;
  EXPECT_EQ(ReadPng(Path("neg.png")).TextOf("ChromaplaneFormula"), "-a");
}

}  // namespace
