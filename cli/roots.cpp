// chromaplane-cli roots: the zeros and poles of a formula in a square, with their orders, as
// lines of text or as JSON (model/zerospoles.h finds them).

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/planeregion.h"
#include "model/renderengine.h"
#include "model/zerospoles.h"
#include "picture/utf8.h"

int Roots(int argc, char** argv);
void PrintCliUsage(FILE* out);  // cli/main.cpp

namespace {

constexpr const char* Program = "chromaplane-cli";
constexpr int ExitUsage = 2;
constexpr int ExitFailure = 1;
// Fewer pixels have no cell inside the square.
constexpr int32_t SmallestRootsWidth = 3;

int RootsUsage(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", Program, message.c_str(),
               Program);
  return ExitUsage;
}

bool WholeNumber(const std::string& text, long* value) {
  if (text.empty() || std::strchr("0123456789+-", text[0]) == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *value = v;
  return true;
}

struct RootsArgs {
  std::optional<std::string> Center, Extent, Width, Preset, Engine, Threads, Formula;
  bool Json = false;
  bool Help = false;
};

// The options that take a value: one row each, "--name VALUE" or "--name=VALUE".
struct RootsOption {
  const char* Name;
  std::optional<std::string> RootsArgs::*Field;
};
// clang-format off
const RootsOption RootsOptions[] = {
    {"--center",  &RootsArgs::Center},
    {"--extent",  &RootsArgs::Extent},
    {"--width",   &RootsArgs::Width},
    {"--preset",  &RootsArgs::Preset},
    {"--engine",  &RootsArgs::Engine},
    {"--threads", &RootsArgs::Threads},
};
// clang-format on

// A dash word is a formula when it compiles ("-z"), else an unknown option ("-w").
bool IsOption(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return false;
  zCompiler compiler;
  compiler.Compile(FromUtf8(word.c_str()));
  return compiler.Error;
}

// Returns -1 when the words are usable, else the status of the usage error it printed.
int ParseRootsArgs(int argc, char** argv, RootsArgs* args) {
  bool ended = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!ended && arg == "--") {
      ended = true;
      continue;
    }
    if (!ended && arg == "--json") {
      args->Json = true;
      continue;
    }
    if (!ended && (arg == "--help" || arg == "-h")) {
      args->Help = true;
      continue;
    }
    const RootsOption* option = nullptr;
    std::optional<std::string> value;
    for (const RootsOption& row : RootsOptions) {
      const size_t n = std::strlen(row.Name);
      if (ended || arg.compare(0, n, row.Name) != 0 || (arg.size() != n && arg[n] != '=')) continue;
      option = &row;
      if (arg.size() > n) value = arg.substr(n + 1);
    }
    if (option != nullptr) {
      if (!value) {
        if (i + 1 >= argc) return RootsUsage("option '" + arg + "' needs a value");
        value = argv[++i];
      }
      args->*(option->Field) = value;
    } else if (!ended && (arg.rfind("--", 0) == 0 || IsOption(arg))) {
      return RootsUsage("unknown option '" + arg + "'");
    } else if (args->Formula) {
      return RootsUsage("roots takes one FORMULA");
    } else {
      args->Formula = arg;
    }
  }
  if (!args->Help && args->Preset.has_value() == args->Formula.has_value())
    return RootsUsage("roots takes either --preset K or a FORMULA");
  return -1;
}

struct RootsJob {
  PlaneRegion Region;
  int32_t Width = 512;
  RenderControl Control;
};

int CheckRootsArgs(const RootsArgs& args, RootsJob* job) {
  const std::string widthText = args.Width.value_or("512");
  long width = 0;
  if (!WholeNumber(widthText, &width) || width < SmallestRootsWidth ||
      width > Chromaplane::MaxWidth)
    return RootsUsage("width must be a whole number from " + std::to_string(SmallestRootsWidth) +
                      " to " + std::to_string(Chromaplane::MaxWidth) + ", not '" + widthText + "'");
  job->Width = int32_t(width);
  const std::string threadsText = args.Threads.value_or("0");
  long threads = 0;
  if (!WholeNumber(threadsText, &threads) || threads < 0 || threads > Chromaplane::MaxThreads)
    return RootsUsage("threads must be a whole number from 0 to " +
                      std::to_string(Chromaplane::MaxThreads) + " (0: one per core), not '" +
                      threadsText + "'");
  job->Control.Threads = int32_t(threads);
  const std::string engineText = args.Engine.value_or("auto");
  if (!ParseEngine(engineText, &job->Control.Engine))
    return RootsUsage("engine must be scalar, avx2, avx512 or auto, not '" + engineText + "'");
  if (!EngineSupported(job->Control.Engine))
    return RootsUsage(std::string("this processor cannot run the ") +
                      EngineName(job->Control.Engine) + " engine");
  std::string message;
  if (!ReadRegionText(args.Center.value_or("0,0"), args.Extent.value_or("3"), job->Width,
                      &job->Region, &message))
    return RootsUsage(message);
  return -1;
}

const char* KindName(FeatureKind kind) {
  return kind == FeatureKind::Zero ? "zero" : "pole";
}

// One line a feature: kind, order, Re, Im (17 digits) and the error estimate, split by tabs;
// one line an undecided box: "undecided", its smallest Re and Im, its largest Re and Im.
void PrintText(const ZerosAndPoles& found) {
  for (const ZeroOrPole& f : found.Features)
    std::printf("%s\t%d\t%.17g\t%.17g\t%.2g\n", KindName(f.Kind), int(f.Order), f.Position.re,
                f.Position.im, f.Error);
  for (const UndecidedRegion& u : found.Undecided)
    std::printf("undecided\t%.17g\t%.17g\t%.17g\t%.17g\n", u.Low.re, u.Low.im, u.High.re,
                u.High.im);
}

// {"features": [{"kind": "zero", "order": 2, "re": ..., "im": ..., "error": ...}, ...],
//  "undecided": [{"low": [re, im], "high": [re, im]}, ...]}: every number finite.
void PrintJson(const ZerosAndPoles& found) {
  std::printf("{\"features\": [");
  for (size_t i = 0; i < found.Features.size(); ++i) {
    const ZeroOrPole& f = found.Features[i];
    std::printf(
        "%s\n  {\"kind\": \"%s\", \"order\": %d, \"re\": %.17g, \"im\": %.17g, "
        "\"error\": %.2g}",
        i > 0 ? "," : "", KindName(f.Kind), int(f.Order), f.Position.re, f.Position.im, f.Error);
  }
  std::printf("%s],\n \"undecided\": [", found.Features.empty() ? "" : "\n");
  for (size_t i = 0; i < found.Undecided.size(); ++i) {
    const UndecidedRegion& u = found.Undecided[i];
    std::printf("%s\n  {\"low\": [%.17g, %.17g], \"high\": [%.17g, %.17g]}", i > 0 ? "," : "",
                u.Low.re, u.Low.im, u.High.re, u.High.im);
  }
  std::printf("%s]}\n", found.Undecided.empty() ? "" : "\n");
}

}  // namespace

int Roots(int argc, char** argv) {
  RootsArgs args;
  if (const int status = ParseRootsArgs(argc, argv, &args); status >= 0) return status;
  if (args.Help) {
    PrintCliUsage(stdout);
    return 0;
  }
  RootsJob job;
  if (const int status = CheckRootsArgs(args, &job); status >= 0) return status;
  MaskFloatingPointExceptions();
  Chromaplane model;
  if (args.Formula) {
    // A formula compiled only in part has other zeros than the one written: none are listed.
    if (model.SetFormula(FromUtf8(args.Formula->c_str()))) {
      std::fprintf(stderr, "%s: %s\n", Program, ToUtf8(model.Compiler.ErrorMessage).c_str());
      return ExitFailure;
    }
  } else {
    long preset = 0;
    if (!WholeNumber(*args.Preset, &preset) || preset < 0 || preset >= model.PresetCount)
      return RootsUsage("preset must be a whole number from 0 to " +
                        std::to_string(model.PresetCount - 1) + ", not '" + *args.Preset + "'");
    model.SelectPreset(int32_t(preset));
  }
  ZerosAndPoles found;
  const RenderOutcome outcome =
      FindZerosAndPoles(model, job.Region, job.Width, job.Control, &found);
  if (outcome != RenderOutcome::Complete) {
    std::fprintf(stderr, "%s: %s\n", Program,
                 outcome == RenderOutcome::NoMemory ? "not enough memory to find the zeros"
                                                    : "the search ended early");
    return ExitFailure;
  }
  if (args.Json)
    PrintJson(found);
  else
    PrintText(found);
  return 0;
}
