// chromaplane-cli animate: a formula's declared parameters swept from one value to another,
// each frame rendered as render renders a still and written as video, GIF or PNG frames by
// WriteAnimation, the same function as the window's "Save animation…". The options of render
// mean the same here and are checked with the same words.

#include "cli/animate.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/colouring.h"
#include "model/parametertext.h"
#include "model/planeregion.h"
#include "model/renderengine.h"
#include "model/renderpool.h"
#include "model/riemannsphere.h"
#include "overlay/overlay.h"
#include "picture/utf8.h"
#include "video/animation.h"
#include "video/animationwriter.h"

const char* const AnimateUsage =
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
    "                                --phase-lines --axes --legend as for render\n";

namespace {

constexpr const char* Program = "chromaplane-cli";
constexpr int ExitUsage = 2;
constexpr int ExitFailure = 1;

// Set by Ctrl+C (SIGINT) or SIGTERM: the frame being rendered or written stops, and the
// animation is discarded, an earlier file untouched.
std::atomic<bool> Interrupted{false};
std::atomic<int> Signal{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

extern "C" void OnAnimateInterrupt(int signal) {
  Signal.store(signal);
  Interrupted.store(true);
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", Program, message.c_str(),
               Program);
  return ExitUsage;
}

// A whole decimal number, nothing before or after it; false when it does not fit an int.
bool ParseInt(const std::string& text, long* value) {
  if (text.empty() || std::strchr("0123456789+-", text[0]) == nullptr) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *value = v;
  return true;
}

// A whole number from low to high read from text (default when absent) into *value; -1, or the
// status of the usage error naming option.
int ReadCount(const std::optional<std::string>& text, const char* defaultText, long low, long high,
              const std::string& option, const std::string& extra, int32_t* value) {
  const std::string given = text.value_or(defaultText);
  long v = 0;
  if (!ParseInt(given, &v) || v < low || v > high)
    return UsageError(option + " must be a whole number from " + std::to_string(low) + " to " +
                      std::to_string(high) + extra + ", not '" + given + "'");
  *value = int32_t(v);
  return -1;
}

// A bar on stderr, redrawn in place; only for a terminal, so logs and pipes stay clean.
void DrawProgress(int32_t done, int32_t frames) {
  constexpr int Cells = 40;
  const int filled = frames > 0 ? int(int64_t(done) * Cells / frames) : Cells;
  char bar[Cells + 1];
  for (int i = 0; i < Cells; ++i) bar[i] = i < filled ? '#' : '.';
  bar[Cells] = '\0';
  std::fprintf(stderr, "\rAnimating [%s] %3d%% %d/%d", bar,
               frames > 0 ? int(int64_t(done) * 100 / frames) : 100, int(done), int(frames));
  std::fflush(stderr);
}

struct AnimateArgs {
  std::optional<std::string> Width, Output, Threads, Preset, Engine, Center, Extent, View;
  std::optional<std::string> Colouring, PhaseLines, Frames, Fps;
  std::vector<std::string> Params;  // each --param as given
  bool Axes = false, Legend = false, Sphere = false, SphereMap = false, Bounce = false;
  bool Help = false;
  std::optional<std::string> Formula;
};

struct ValueOption {
  const char* Name;
  std::optional<std::string> AnimateArgs::*Field;
};
// clang-format off
const ValueOption AnimateOptions[] = {
    {"--width",   &AnimateArgs::Width},
    {"--output",  &AnimateArgs::Output},
    {"--threads", &AnimateArgs::Threads},
    {"--engine",  &AnimateArgs::Engine},
    {"--preset",  &AnimateArgs::Preset},
    {"--center",  &AnimateArgs::Center},
    {"--extent",  &AnimateArgs::Extent},
    {"--colouring",   &AnimateArgs::Colouring},
    {"--coloring",    &AnimateArgs::Colouring},
    {"--phase-lines", &AnimateArgs::PhaseLines},
    {"--view",    &AnimateArgs::View},
    {"--frames",  &AnimateArgs::Frames},
    {"--fps",     &AnimateArgs::Fps},
};
struct FlagOption {
  const char* Name;
  bool AnimateArgs::*Field;
};
const FlagOption AnimateFlags[] = {
    {"--axes",       &AnimateArgs::Axes},
    {"--legend",     &AnimateArgs::Legend},
    {"--sphere",     &AnimateArgs::Sphere},
    {"--sphere-map", &AnimateArgs::SphereMap},
    {"--bounce",     &AnimateArgs::Bounce},
    {"--help",       &AnimateArgs::Help},
    {"-h",           &AnimateArgs::Help},
};
// clang-format on

// As render: a word that starts with a dash is a formula when it compiles cleanly, with the
// parameters declared before it ("-a" after --param a=0:1).
bool LooksLikeOption(const char* arg, const std::vector<std::string>& params) {
  if (arg[0] != '-' || arg[1] == '\0') return arg[0] == '-';
  zCompiler compiler;
  for (const std::string& param : params) {
    std::string name, value;
    if (SplitParameterAssignment(param, &name, &value)) compiler.Parameters.Declare(name);
  }
  compiler.Compile(FromUtf8(arg));
  return compiler.Error;
}

// Whether arg is option as "--name" or "--name=value" (the value then goes to *value).
bool Names(const std::string& arg, const char* option, std::optional<std::string>* value) {
  const size_t n = std::strlen(option);
  if (arg.compare(0, n, option) != 0 || (arg.size() != n && arg[n] != '=')) return false;
  if (arg.size() > n) *value = arg.substr(n + 1);
  return true;
}

int ParseAnimateArgs(int argc, char** argv, AnimateArgs* args) {
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded) {
      bool matched = false;
      for (const FlagOption& flag : AnimateFlags)
        if (arg == flag.Name) matched = args->*(flag.Field) = true;
      if (matched) continue;
      std::optional<std::string> value;
      std::optional<std::string>* target = nullptr;
      for (const ValueOption& row : AnimateOptions)
        if (Names(arg, row.Name, &value)) target = &(args->*(row.Field));
      std::optional<std::string> param;
      const bool isParam = Names(arg, "--param", &param);
      if (target != nullptr || isParam) {
        std::optional<std::string>& into = isParam ? param : value;
        if (!into) {
          if (i + 1 >= argc) return UsageError("option '" + arg + "' needs a value");
          into = argv[++i];
        }
        if (isParam)
          args->Params.push_back(*into);
        else
          *target = into;
        continue;
      }
      if (arg.rfind("--", 0) == 0 || LooksLikeOption(argv[i], args->Params))
        return UsageError("unknown option '" + arg + "'");
    }
    if (args->Formula) return UsageError("animate takes one FORMULA");
    args->Formula = arg;
  }
  return -1;
}

struct AnimateJob {
  AnimationPicture Picture;
  AnimationSweep Sweep;
  ParameterSet Parameters;  // declared, with the first frame's values
  PlaneRegion Region;
  PictureLook Look;
  int32_t Threads = 0;
  RenderEngine Engine = RenderEngine::Auto;
  std::string Output = "Chromaplane.mp4";
};

// One --param: NAME=FROM:TO sweeps, NAME=VALUE stays. -1, or the usage error's status.
int ReadParam(const std::string& text, AnimateJob* job) {
  std::string name, value;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    const std::string problem = DeclareParameterAssignment(text, &job->Parameters);
    return problem.empty() ? -1 : UsageError(problem);
  }
  ParameterSweep sweep;
  if (!SplitParameterAssignment(text, &name, &value) || value.find('=') != std::string::npos)
    return UsageError("param must be NAME=FROM:TO or NAME=VALUE, not '" + text + "'");
  const size_t split = value.find(':');
  if (!ReadParameterValue(value.substr(0, split), &sweep.From) ||
      !ReadParameterValue(value.substr(split + 1), &sweep.To))
    return UsageError("param values must be RE or RE,IM (finite numbers), as FROM:TO, not '" +
                      value + "'");
  const std::string problem = job->Parameters.Declare(name, sweep.From);
  if (!problem.empty()) return UsageError("param '" + name + "': " + problem);
  sweep.Name = name;
  job->Sweep.Sweeps.push_back(sweep);
  return -1;
}

int CheckSphereArgs(const AnimateArgs& args, AnimateJob* job) {
  if (args.Sphere && args.SphereMap) return UsageError("choose one of --sphere and --sphere-map");
  if (args.View && !args.Sphere) return UsageError("view needs --sphere");
  if ((args.Sphere || args.SphereMap) && (args.Center || args.Extent))
    return UsageError("center and extent choose a square of the plane; the sphere shows it all");
  if ((args.Sphere || args.SphereMap) && (args.Axes || args.Legend))
    return UsageError("axes and legend are drawn on the flat picture, not on the sphere");
  if (args.SphereMap) {
    job->Picture.Picture = AnimationPicture::Kind::SphereMap;
    if (job->Picture.Width < 2)
      return UsageError("width must be at least 2 for --sphere-map (the map is W x W/2)");
  }
  job->Picture.ViewLatitude = DefaultViewLatitude;
  job->Picture.ViewLongitude = DefaultViewLongitude;
  if (!args.Sphere) return -1;
  job->Picture.Picture = AnimationPicture::Kind::Sphere;
  if (!args.View) return -1;
  Complex view;
  if (!ReadPoint(*args.View, &view) || !(std::fabs(view.re) <= 90.0) ||
      !(std::fabs(view.im) <= 360.0))
    return UsageError(
        "view must be LAT,LON in degrees, latitude from -90 to 90 and longitude "
        "from -360 to 360, not '" +
        *args.View + "'");
  job->Picture.ViewLatitude = view.re;
  job->Picture.ViewLongitude = view.im;
  return -1;
}

int CheckAnimateArgs(const AnimateArgs& args, AnimateJob* job) {
  if (args.Preset.has_value() == args.Formula.has_value())
    return UsageError("animate takes either --preset K or a FORMULA");
  for (const std::string& param : args.Params)
    if (const int status = ReadParam(param, job); status >= 0) return status;
  if (job->Sweep.Sweeps.empty())
    return UsageError("animate needs at least one --param NAME=FROM:TO to sweep");
  int status =
      ReadCount(args.Width, "512", 1, Chromaplane::MaxWidth, "width", "", &job->Picture.Width);
  if (status < 0)
    status = ReadCount(args.Threads, "0", 0, Chromaplane::MaxThreads, "threads",
                       " (0: one per core)", &job->Threads);
  if (status < 0)
    status = ReadCount(args.Frames, "120", 1, MaxAnimationFrames, "frames", "", &job->Sweep.Frames);
  if (status < 0)
    status = ReadCount(args.Fps, "30", 1, MaxAnimationFps, "fps", "", &job->Sweep.Fps);
  if (status >= 0) return status;
  job->Sweep.Bounce = args.Bounce;
  job->Output = args.Output.value_or("Chromaplane.mp4");
  if (job->Output.empty()) return UsageError("the output file name is empty");
  AnimationFormat format;
  std::string message;
  if (!AnimationFormatOf(job->Output, &format, &message)) return UsageError(message);
  const std::string engineText = args.Engine.value_or("auto");
  if (!ParseEngine(engineText, &job->Engine))
    return UsageError("engine must be scalar, avx2, avx512 or auto, not '" + engineText + "'");
  if (!EngineSupported(job->Engine))
    return UsageError(std::string("this processor cannot run the ") + EngineName(job->Engine) +
                      " engine");
  const std::string colouringText = args.Colouring.value_or("classic");
  if (!ParseColouring(colouringText, &job->Look.Colours.Kind))
    return UsageError(
        "colouring must be classic, phase-portrait, perceptual, colour-blind or grid, not '" +
        colouringText + "'");
  if (args.PhaseLines) {
    if (const int lines = ReadCount(args.PhaseLines, "", 0, MaxPhaseLines, "phase-lines", "",
                                    &job->Look.Colours.PhaseLines);
        lines >= 0)
      return lines;
    if (job->Look.Colours.Kind != Colouring::PhasePortrait)
      return UsageError("phase-lines is for --colouring phase-portrait only");
  }
  job->Look.Axes = args.Axes;
  job->Look.Legend = args.Legend;
  if (!ReadRegionText(args.Center.value_or("0,0"), args.Extent.value_or("3"), job->Picture.Width,
                      &job->Region, &message))
    return UsageError(message);
  if (const int sphere = CheckSphereArgs(args, job); sphere >= 0) return sphere;
  // 4:2:0 video keeps one colour sample for each 2 x 2 pixels.
  const int32_t width = job->Picture.Width;
  if (NeedsEvenSize(format)) {
    if (job->Picture.Picture == AnimationPicture::Kind::SphereMap && width % 4 != 0)
      return UsageError(
          "width must be a multiple of 4 for a video of --sphere-map (W x W/2, both even), "
          "not '" +
          std::to_string(width) + "'");
    if (width % 2 != 0)
      return UsageError("width must be even for a video (.mp4, .webm), not '" +
                        std::to_string(width) + "'");
  }
  return -1;
}

int Stopped() {
  std::fprintf(stderr, "%s: interrupted; nothing written\n", Program);
  return 128 + Signal.load();
}

int Run(const AnimateArgs& args, const AnimateJob& job) {
  RenderPool::Instance().Start(job.Threads > 0 ? job.Threads : Chromaplane::DefaultThreads());
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SetRegion(job.Region);
  model.SetColours(job.Look.Colours);
  model.SetParameters(job.Parameters);
  if (args.Formula) {
    model.SetFormula(FromUtf8(args.Formula->c_str()));
  } else {
    long preset = 0;
    if (!ParseInt(*args.Preset, &preset) || preset < 0 || preset >= model.PresetCount)
      return UsageError("preset must be a whole number from 0 to " +
                        std::to_string(model.PresetCount - 1) + ", not '" + *args.Preset + "'");
    model.SelectPreset(static_cast<int32_t>(preset));
  }
  if (model.Compiler.Error)
    std::fprintf(stderr, "%s: warning: %s\n", Program, ToUtf8(model.Compiler.ErrorMessage).c_str());

  const bool showProgress = isatty(STDERR_FILENO) == 1;
  AnimationControl control;
  control.Threads = job.Threads;
  control.Engine = job.Engine;
  control.Cancel = &Interrupted;
  if (showProgress) control.Progress = DrawProgress;
  double renderSeconds = 0.0, encodeSeconds = 0.0;
  control.RenderSeconds = &renderSeconds;
  control.EncodeSeconds = &encodeSeconds;
  std::signal(SIGINT, OnAnimateInterrupt);
  std::signal(SIGTERM, OnAnimateInterrupt);
  if (job.Picture.Picture == AnimationPicture::Kind::Square && job.Look.Legend &&
      !LegendFits(job.Region, job.Picture.Width, job.Look))
    std::fprintf(stderr,
                 "%s: the legend was left out: the picture is too small for it (%d pixels; at "
                 "least %d)\n",
                 Program, int(job.Picture.Width), int(SmallestLegendWidth(job.Region, job.Look)));
  std::string error;
  const PictureResult written =
      WriteAnimation(model, job.Look, job.Picture, job.Sweep, job.Output, control, &error);
  if (showProgress) std::fprintf(stderr, "\r%70s\r", "");
  if (written == PictureResult::Cancelled) return Stopped();
  if (written == PictureResult::Failed) {
    // A write's message says itself that the file was not written.
    const bool writing = error.rfind("Cannot write", 0) == 0;
    std::fprintf(stderr, "%s: %s%s\n", Program, error.c_str(), writing ? "" : "; nothing written");
    return ExitFailure;
  }
  std::printf("Frames: %d\nRender time: %d ms\nEncoding time: %d ms\n",
              int(AnimationLength(job.Sweep)), int(std::lround(renderSeconds * 1000.0)),
              int(std::lround(encodeSeconds * 1000.0)));
  return 0;
}

}  // namespace

int Animate(int argc, char** argv) {
  AnimateArgs args;
  if (const int status = ParseAnimateArgs(argc, argv, &args); status >= 0) return status;
  if (args.Help) {
    std::printf("Usage: %s animate [OPTIONS] (--preset K | FORMULA)\n%s", Program, AnimateUsage);
    return 0;
  }
  AnimateJob job;
  if (const int status = CheckAnimateArgs(args, &job); status >= 0) return status;
  try {
    return Run(args, job);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: not enough memory; nothing written\n", Program);
    return ExitFailure;
  }
}
