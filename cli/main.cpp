// chromaplane-cli: checks formulas and renders pictures from scripts, on the same core and
// the same picture code as the window. Needs no display.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <QImage>
#include <QString>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/pictureimage.h"
#include "model/planeregion.h"

namespace {

constexpr const char* Program = "chromaplane-cli";
constexpr int ExitUsage = 2;
constexpr int ExitFailure = 1;

// Set by Ctrl+C (SIGINT) or SIGTERM; the render stops at the next row and nothing is written.
std::atomic<bool> Interrupted{false};

extern "C" void OnInterrupt(int) { Interrupted.store(true); }

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "Usage: %s COMMAND [ARGUMENTS]\n"
               "Compile, evaluate and render formulas in one complex variable z.\n"
               "\n"
               "Commands:\n"
               "  compile FORMULA               print the error flag, the message, the code\n"
               "                                bytes and the constants of FORMULA\n"
               "  eval FORMULA RE IM [RE IM...] print f(z) at each point z = RE + i*IM\n"
               "  render [--width W] [--output FILE] [--threads N] [--center RE,IM]\n"
               "         [--extent HALF_WIDTH] (--preset K | FORMULA)\n"
               "                                render the square centred on RE + i*IM\n"
               "                                (default 0,0) reaching HALF_WIDTH to each\n"
               "                                side (default 3, at most %g) at W x W\n"
               "                                pixels (default 512, at most %d) on N\n"
               "                                threads (default: one per core) and write\n"
               "                                FILE (default Chromaplane.png) as PNG\n"
               "  presets                       list the preset formulas: index, tab, text\n"
               "\n"
               "Options:\n"
               "  --help     show this help and exit\n"
               "  --version  show the version and exit\n",
               Program, PlaneRegion::MaxHalfWidth, Chromaplane::MaxWidth);
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", Program,
               message.c_str(), Program);
  return ExitUsage;
}

std::u16string FromUtf8(const char* text) { return QString::fromUtf8(text).toStdU16String(); }

std::string ToUtf8(const std::u16string& text) {
  return QString::fromStdU16String(text).toUtf8().toStdString();
}

// A whole decimal number, nothing before or after it; false when it does not fit an int.
bool ParseInt(const char* text, long* value) {
  if (*text == '\0' || std::strchr("0123456789+-", *text) == nullptr) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *value = v;
  return true;
}

// strtod's own syntax, so "nan", "inf", "-inf" and "-0" are points like any other.
bool ParseDouble(const char* text, double* value) {
  if (*text == '\0') return false;
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return *end == '\0';
}

void PrintDouble(double v) { std::printf("%.17g", v); }

// A formula that does not compile is still used as far as it was compiled; the reason goes to
// stderr so that stdout keeps its exact form.
void WarnIfFailed(const Chromaplane& model) {
  if (model.Compiler.Error)
    std::fprintf(stderr, "%s: warning: %s\n", Program, ToUtf8(model.Compiler.ErrorMessage).c_str());
}

int Compile(int argc, char** argv) {
  if (argc != 1) return UsageError("compile takes exactly one FORMULA");
  zCompiler compiler;
  compiler.Compile(FromUtf8(argv[0]));
  std::printf("error: %d\n", compiler.Error ? 1 : 0);
  std::printf("message: %s\n", ToUtf8(compiler.ErrorMessage).c_str());
  std::printf("code:");
  for (int32_t i = 0; i < compiler.ProgramLen; ++i) std::printf(" %u", unsigned(compiler.Code[i]));
  std::printf("\nconsts:");
  for (int32_t i = 0; i < compiler.ConstCount; ++i) {
    std::printf(" ");
    PrintDouble(compiler.Consts[i]);
  }
  std::printf("\n");
  return 0;
}

int Eval(int argc, char** argv) {
  if (argc < 3 || (argc - 1) % 2 != 0)
    return UsageError("eval takes a FORMULA and one or more pairs RE IM");
  std::vector<Complex> points;
  for (int i = 1; i < argc; i += 2) {
    Complex z;
    if (!ParseDouble(argv[i], &z.re) || !ParseDouble(argv[i + 1], &z.im))
      return UsageError(std::string("not a number: '") +
                        (ParseDouble(argv[i], &z.re) ? argv[i + 1] : argv[i]) + "'");
    points.push_back(z);
  }
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SetFormula(FromUtf8(argv[0]));
  WarnIfFailed(model);
  for (const Complex& z : points) {
    const Complex w = (model.*model.CurrentFunction)(z);
    PrintDouble(w.re);
    std::printf(" ");
    PrintDouble(w.im);
    std::printf("\n");
  }
  return 0;
}

int Presets(int argc) {
  if (argc != 0) return UsageError("presets takes no arguments");
  Chromaplane model;
  for (int32_t i = 0; i < model.PresetCount; ++i) std::printf("%d\t%s\n", i, model.Presets[i]);
  return 0;
}

// Splits "--name=value" or takes the value from the next argument.
bool OptionValue(int argc, char** argv, int* i, const char* name, std::string* value) {
  const size_t n = std::strlen(name);
  const char* arg = argv[*i];
  if (std::strncmp(arg, name, n) != 0) return false;
  if (arg[n] == '=') {
    *value = arg + n + 1;
    return true;
  }
  if (arg[n] != '\0') return false;
  if (*i + 1 >= argc) {
    *value = "\x01missing";
    return true;
  }
  *value = argv[++*i];
  return true;
}

// The region of --center and --extent, within the window's limits; false with a message that
// names the option.
bool ReadRegion(const std::string& center, const std::string& extent, int32_t width,
                PlaneRegion* region, std::string* message) {
  PlaneRegion read;
  if (!ReadPoint(center, &read.Center) || !std::isfinite(read.Center.re) ||
      !std::isfinite(read.Center.im)) {
    *message = "center must be two finite numbers RE,IM, not '" + center + "'";
    return false;
  }
  if (!ReadNumber(extent, &read.HalfWidth) || !std::isfinite(read.HalfWidth)) {
    *message = "extent must be a finite number, not '" + extent + "'";
    return false;
  }
  switch (CheckRegion(read, width)) {
    case RegionProblem::None: *region = read; return true;
    case RegionProblem::NotFinite: break;
    case RegionProblem::NotPositive:
      *message = "extent must be above 0, not '" + extent + "'";
      return false;
    case RegionProblem::TooWide:
      *message = "extent must be at most " + RoundedNumber(PlaneRegion::MaxHalfWidth, 17) +
                 ", not '" + extent + "'";
      return false;
    case RegionProblem::TooFar:
      *message = "center must lie within " + RoundedNumber(PlaneRegion::MaxCenter, 17) +
                 " of 0 in both parts, not '" + center + "'";
      return false;
    case RegionProblem::TooNarrow:
      *message = "extent '" + extent + "' is too small around '" + center + "' for " +
                 std::to_string(width) +
                 " pixels: neighbouring pixels would get the same coordinates";
      return false;
  }
  *message = "center and extent must be finite";
  return false;
}

// A bar on stderr, redrawn in place; only for a terminal, so logs and pipes stay clean.
void DrawProgress(int32_t done, int32_t rows) {
  constexpr int Cells = 40;
  const int filled = rows > 0 ? int(int64_t(done) * Cells / rows) : Cells;
  char bar[Cells + 1];
  for (int i = 0; i < Cells; ++i) bar[i] = i < filled ? '#' : '.';
  bar[Cells] = '\0';
  std::fprintf(stderr, "\rRendering [%s] %3d%%", bar, rows > 0 ? int(int64_t(done) * 100 / rows) : 100);
  std::fflush(stderr);
}

int Render(int argc, char** argv) {
  std::string widthText = "512", output = "Chromaplane.png", presetText, threadsText = "0";
  std::string centerText = "0,0", extentText = "3";
  const char* formula = nullptr;
  bool havePreset = false, optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    std::string value;
    if (!optionsEnded && std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
    } else if (!optionsEnded && OptionValue(argc, argv, &i, "--width", &value)) {
      widthText = value;
    } else if (!optionsEnded && OptionValue(argc, argv, &i, "--output", &value)) {
      output = value;
    } else if (!optionsEnded && OptionValue(argc, argv, &i, "--threads", &value)) {
      threadsText = value;
    } else if (!optionsEnded && OptionValue(argc, argv, &i, "--center", &value)) {
      centerText = value;
    } else if (!optionsEnded && OptionValue(argc, argv, &i, "--extent", &value)) {
      extentText = value;
    } else if (!optionsEnded && OptionValue(argc, argv, &i, "--preset", &value)) {
      presetText = value;
      havePreset = true;
    } else if (!optionsEnded && std::strncmp(arg, "--", 2) == 0) {
      return UsageError(std::string("unknown option '") + arg + "'");
    } else if (formula == nullptr) {
      formula = arg;  // a lone "-z^2" is a formula, not an option
    } else {
      return UsageError("render takes one FORMULA");
    }
    if (value.rfind("\x01", 0) == 0) return UsageError(std::string("option '") + arg + "' needs a value");
  }
  if (havePreset == (formula != nullptr))
    return UsageError("render takes either --preset K or a FORMULA");
  long width = 0;
  if (!ParseInt(widthText.c_str(), &width) || width < 1 || width > Chromaplane::MaxWidth)
    return UsageError("width must be a whole number from 1 to " +
                      std::to_string(Chromaplane::MaxWidth) + ", not '" + widthText + "'");
  if (output.empty()) return UsageError("the output file name is empty");
  long threads = 0;
  if (!ParseInt(threadsText.c_str(), &threads) || threads < 0 || threads > Chromaplane::MaxThreads)
    return UsageError("threads must be a whole number from 1 to " +
                      std::to_string(Chromaplane::MaxThreads) + " (0: one per core), not '" +
                      threadsText + "'");

  PlaneRegion region;
  std::string message;
  if (!ReadRegion(centerText, extentText, static_cast<int32_t>(width), &region, &message))
    return UsageError(message);

  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SetRegion(region);
  if (havePreset) {
    long preset = 0;
    if (!ParseInt(presetText.c_str(), &preset) || preset < 0 || preset >= model.PresetCount)
      return UsageError("preset must be a whole number from 0 to " +
                        std::to_string(model.PresetCount - 1) + ", not '" + presetText + "'");
    model.SelectPreset(static_cast<int32_t>(preset));
  } else {
    model.SetFormula(FromUtf8(formula));
    WarnIfFailed(model);
  }

  const auto w = static_cast<int32_t>(width);
  const auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[size_t(w) * size_t(w)]);
  if (!pixels) {
    std::fprintf(stderr, "%s: not enough memory for %d x %d pixels\n", Program, w, w);
    return ExitFailure;
  }
  RenderControl control;
  control.Threads = static_cast<int32_t>(threads);
  control.Cancel = &Interrupted;
  const bool showProgress = isatty(STDERR_FILENO) == 1;
  if (showProgress) control.Progress = DrawProgress;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  const bool complete = model.RenderPixels(pixels.get(), w, w, control);
  if (showProgress) std::fprintf(stderr, "\r%60s\r", "");
  if (!complete) {
    std::fprintf(stderr, "%s: %s; nothing written\n", Program,
                 Interrupted ? "interrupted" : "the render ended early");
    return Interrupted ? 128 + SIGINT : ExitFailure;
  }
  QImage picture = PixelsToPicture(pixels.get(), w, w);
  pixels.reset();
  if (picture.isNull()) {
    std::fprintf(stderr, "%s: not enough memory for a %d x %d picture\n", Program, w, w);
    return ExitFailure;
  }
  const auto t1 = std::chrono::steady_clock::now();
  QString error;
  if (!SavePicturePng(picture, QString::fromLocal8Bit(output.c_str()), &error)) {
    std::fprintf(stderr, "%s: %s\n", Program, error.toLocal8Bit().constData());
    return ExitFailure;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count();
  std::printf("Render time: %d ms\n", static_cast<int>(ms));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return ExitUsage;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    PrintUsage(stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("%s %s\n", Program, CHROMAPLANE_VERSION);
    return 0;
  }
  if (command == "compile") return Compile(argc - 2, argv + 2);
  if (command == "eval") return Eval(argc - 2, argv + 2);
  if (command == "render") return Render(argc - 2, argv + 2);
  if (command == "presets") return Presets(argc - 2);
  return UsageError("unknown command '" + command + "'");
}
