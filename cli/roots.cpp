// chromaplane-cli roots: the zeros and poles of a formula in a square, with their orders, as
// lines of text or as JSON (model/zerospoles.h finds them).

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/cliargs.h"
#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/planeregion.h"
#include "model/renderengine.h"
#include "model/zerospoles.h"
#include "picture/utf8.h"

int Roots(int argc, char** argv);
void PrintCliUsage(FILE* out);  // cli/main.cpp

using namespace cli;

namespace {

// Fewer pixels have no cell inside the square.
constexpr int32_t SmallestRootsWidth = 3;

struct RootsArgs {
  std::optional<std::string> Center, Extent, Width, Preset, Engine, Threads, Formula;
  bool Json = false;
  bool Help = false;
};

// The options that take a value: one row each, "--name VALUE" or "--name=VALUE".
// clang-format off
const ValueOption<RootsArgs> RootsOptions[] = {
    {"--center",  &RootsArgs::Center},
    {"--extent",  &RootsArgs::Extent},
    {"--width",   &RootsArgs::Width},
    {"--preset",  &RootsArgs::Preset},
    {"--engine",  &RootsArgs::Engine},
    {"--threads", &RootsArgs::Threads},
};
// clang-format on

// A dash word is a formula when it compiles ("-z"), else an unknown option ("-w"); a lone "-"
// is a formula here.
bool IsOption(const std::string& word) {
  return word != "-" && LooksLikeOption(word.c_str());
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
    std::optional<std::string> value;
    const ValueOption<RootsArgs>* option = ended ? nullptr : FindOption(RootsOptions, arg, &value);
    if (option != nullptr) {
      if (!value) {
        if (i + 1 >= argc) return UsageError("option '" + arg + "' needs a value");
        value = argv[++i];
      }
      args->*(option->Field) = value;
    } else if (!ended && (arg.rfind("--", 0) == 0 || IsOption(arg))) {
      return UsageError("unknown option '" + arg + "'");
    } else if (args->Formula) {
      return UsageError("roots takes one FORMULA");
    } else {
      args->Formula = arg;
    }
  }
  if (!args->Help && args->Preset.has_value() == args->Formula.has_value())
    return UsageError("roots takes either --preset K or a FORMULA");
  return -1;
}

struct RootsJob {
  PlaneRegion Region;
  int32_t Width = 512;
  RenderControl Control;
};

int CheckRootsArgs(const RootsArgs& args, RootsJob* job) {
  if (const int status = ReadCount(args.Width, "512", SmallestRootsWidth, Chromaplane::MaxWidth,
                                   "width", "", &job->Width);
      status >= 0)
    return status;
  if (const int status = ReadCount(args.Threads, "0", 0, Chromaplane::MaxThreads, "threads",
                                   " (0: one per core)", &job->Control.Threads);
      status >= 0)
    return status;
  if (const int status = ReadEngine(args.Engine, &job->Control.Engine); status >= 0) return status;
  std::string message;
  if (!ReadRegionText(args.Center.value_or("0,0"), args.Extent.value_or("3"), job->Width,
                      &job->Region, &message))
    return UsageError(message);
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
  } else if (const int status = ChoosePreset(*args.Preset, &model); status >= 0) {
    return status;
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
