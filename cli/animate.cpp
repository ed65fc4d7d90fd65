// chromaplane-cli animate: a formula's declared parameters swept from one value to another,
// each frame rendered as render renders a still and written as video, GIF or PNG frames by
// WriteAnimation, the same function as the window's "Save animation…". The options of render
// mean the same here and are checked with the same words.

#include "cli/animate.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/cliargs.h"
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

// Turns the words after animate into a finished animation in three stages. ParseAnimateArgs
// collects the options as raw text, CheckAnimateArgs converts them into an AnimateJob and refuses
// bad combinations, and Run sets up the model and hands it to WriteAnimation. The parsing and
// checking steps return -1 to go on, while zero or more is an exit status that the caller must
// return at once. Rendering starts only after both stages have passed, so a mistyped option costs
// no rendering time. The order inside the checks matters too, because the region, sphere and video
// rules all use the width read before them.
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

using namespace cli;

namespace {

// The command line as text, with nothing converted. An empty optional means the option was not
// given, so defaults are filled in later and an explicitly empty value can still be told apart and
// refused. A repeated option keeps its last value, whereas Params keeps every --param in order.
struct AnimateArgs {
  std::optional<std::string> Width, Output, Threads, Preset, Engine, Center, Extent, View;
  std::optional<std::string> Colouring, PhaseLines, Frames, Fps;
  std::vector<std::string> Params;  // each --param as given
  bool Axes = false, Legend = false, Sphere = false, SphereMap = false, Bounce = false;
  bool Help = false;
  std::optional<std::string> Formula;
};

// clang-format off
const ValueOption<AnimateArgs> AnimateOptions[] = {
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
// An option that takes no value. The member pointer lets two spellings, such as --help and -h, set
// the same field.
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

// As render, with the names of the parameters declared before the word ("-a" after
// --param a=0:1), whatever their values.
ParameterSet Declared(const std::vector<std::string>& params) {
  // A --param that cannot be split is skipped without a message here; ReadParam reports it once
  // the whole line has been parsed.
  ParameterSet declared;
  for (const std::string& param : params) {
    std::string name, value;
    if (SplitParameterAssignment(param, &name, &value)) declared.Declare(name);
  }
  return declared;
}

// Treats argv[0] as the first argument, so the caller must already have stepped past the program
// and the animate word.
int ParseAnimateArgs(int argc, char** argv, AnimateArgs* args) {
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the first -- is swallowed. A second one is taken as the formula, like any other word
    // after it.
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
      const ValueOption<AnimateArgs>* row = FindOption(AnimateOptions, arg, &value);
      std::optional<std::string>* target = row != nullptr ? &(args->*(row->Field)) : nullptr;
      std::optional<std::string> param;
      const bool isParam = NamesOption(arg, "--param", &param);
      if (target != nullptr || isParam) {
        std::optional<std::string>& into = isParam ? param : value;
        if (!into) {
          if (i + 1 >= argc) return UsageError("option '" + arg + "' needs a value");
          // Without an attached value the next word is taken whatever it looks like, so "--center
          // -1,0" reads -1,0 as the centre and not as an option. Advancing i keeps that word from
          // being read again as the formula.
          into = argv[++i];
        }
        if (isParam)
          args->Params.push_back(*into);
        else
          *target = into;
        continue;
      }
      // A formula that itself begins with two dashes is refused here and needs -- in front of it.
      // For a single dash the parameters seen so far decide, so the order of the words matters.
      if (arg.rfind("--", 0) == 0 || LooksLikeOption(argv[i], Declared(args->Params)))
        return UsageError("unknown option '" + arg + "'");
    }
    // The test is for presence, not content: an empty word counts as a formula, and a second word
    // after it is an error.
    if (args->Formula) return UsageError("animate takes one FORMULA");
    args->Formula = arg;
  }
  return -1;
}

// The checked form of the arguments, which Run uses without testing again. A swept parameter is in
// both Sweep and Parameters, a constant one in Parameters only.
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
  // Splits at the first colon: "1,0:2,5" gives "1,0" and "2,5". With "0:1:2" the second part is
  // "1:2", which must then pass as a value by itself.
  const size_t split = value.find(':');
  if (!ReadParameterValue(value.substr(0, split), &sweep.From) ||
      !ReadParameterValue(value.substr(split + 1), &sweep.To))
    return UsageError("param values must be RE or RE,IM (finite numbers), as FROM:TO, not '" +
                      value + "'");
  // Declaring comes before adding the sweep, so a name the set refuses never reaches the sweep
  // list.
  const std::string problem = job->Parameters.Declare(name, sweep.From);
  if (!problem.empty()) return UsageError("param '" + name + "': " + problem);
  sweep.Name = name;
  job->Sweep.Sweeps.push_back(sweep);
  return -1;
}

// Needs Picture.Width to be read already. Returns -1 for a plain square picture too, leaving its
// kind as it was.
int CheckSphereArgs(const AnimateArgs& args, AnimateJob* job) {
  if (const int status = CheckSphereChoice(args.Sphere, args.SphereMap, args.View.has_value(),
                                           args.Center || args.Extent, args.Axes || args.Legend);
      status >= 0)
    return status;
  // The map is half as high as it is wide, so a width of 1 would give 1 / 2 = 0 rows.
  if (args.SphereMap) {
    job->Picture.Picture = AnimationPicture::Kind::SphereMap;
    if (job->Picture.Width < 2)
      return UsageError("width must be at least 2 for --sphere-map (the map is W x W/2)");
  }
  // The default view is stored first, so --sphere without --view has a direction; --view then
  // overwrites both angles.
  job->Picture.ViewLatitude = DefaultViewLatitude;
  job->Picture.ViewLongitude = DefaultViewLongitude;
  if (!args.Sphere) return -1;
  job->Picture.Picture = AnimationPicture::Kind::Sphere;
  if (!args.View) return -1;
  return ReadSphereView(*args.View, &job->Picture.ViewLatitude, &job->Picture.ViewLongitude);
}

int CheckAnimateArgs(const AnimateArgs& args, AnimateJob* job) {
  // Equal means both or neither was given, and either is an error.
  if (args.Preset.has_value() == args.Formula.has_value())
    return UsageError("animate takes either --preset K or a FORMULA");
  for (const std::string& param : args.Params)
    if (const int status = ReadParam(param, job); status >= 0) return status;
  // Constant parameters add no sweep, so "--param a=1" alone ends here.
  if (job->Sweep.Sweeps.empty())
    return UsageError("animate needs at least one --param NAME=FROM:TO to sweep");
  // From here to the frame rate, status below zero means no error so far. The first bad number
  // stops the later reads, so one message is printed.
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
  // The format follows from the output name, so an unusable ending is refused before anything is
  // rendered.
  if (!AnimationFormatOf(job->Output, &format, &message)) return UsageError(message);
  if (const int engine = ReadEngine(args.Engine, &job->Engine); engine >= 0) return engine;
  if (const int colouring = ReadColouring(args.Colouring, args.PhaseLines, &job->Look.Colours);
      colouring >= 0)
    return colouring;
  job->Look.Axes = args.Axes;
  job->Look.Legend = args.Legend;
  // The defaults pass through the same reader as typed text.
  if (!ReadRegionText(args.Center.value_or("0,0"), args.Extent.value_or("3"), job->Picture.Width,
                      &job->Region, &message))
    return UsageError(message);
  if (const int sphere = CheckSphereArgs(args, job); sphere >= 0) return sphere;
  // 4:2:0 video keeps one colour sample for each 2 x 2 pixels.
  const int32_t width = job->Picture.Width;
  if (NeedsEvenSize(format)) {
    // This test must come before the plain even one: a map 514 wide is 257 high, so its width is
    // even but its height is not, while 516 gives 258.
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

int Run(const AnimateArgs& args, const AnimateJob& job) {
  // The pool needs an actual number of threads, so 0 is replaced here; the control below still
  // receives the 0.
  RenderPool::Instance().Start(job.Threads > 0 ? job.Threads : Chromaplane::DefaultThreads());
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SetRegion(job.Region);
  model.SetColours(job.Look.Colours);
  // Set before the formula, so that a formula using a declared name finds it.
  model.SetParameters(job.Parameters);
  if (args.Formula) {
    model.SetFormula(FromUtf8(args.Formula->c_str()));
  } else if (const int status = ChoosePreset(*args.Preset, &model); status >= 0) {
    // A bad preset is found only here, still before any output is begun.
    return status;
  }
  // A failed formula brings a warning, not an exit: the animation is still attempted.
  WarnIfFailed(model);

  // Progress is drawn only on a terminal, so a redirected error stream holds no carriage returns
  // from it.
  const bool showProgress = isatty(STDERR_FILENO) == 1;
  AnimationControl control;
  control.Threads = job.Threads;
  control.Engine = job.Engine;
  control.Cancel = &Interrupted;
  if (showProgress)
    control.Progress = [](int32_t done, int32_t frames) {
      DrawProgress("Animating", done, frames, true);
    };
  double renderSeconds = 0.0, encodeSeconds = 0.0;
  // WriteAnimation fills these through pointers to locals, which live until the closing report.
  control.RenderSeconds = &renderSeconds;
  control.EncodeSeconds = &encodeSeconds;
  // Ctrl+C (SIGINT) or SIGTERM stops the frame being rendered or written, and the animation is
  // discarded, an earlier file untouched.
  CatchInterrupts();
  if (job.Picture.Picture == AnimationPicture::Kind::Square && job.Look.Legend &&
      !LegendFits(job.Region, job.Picture.Width, job.Look))
    std::fprintf(stderr,
                 "%s: the legend was left out: the picture is too small for it (%d pixels; at "
                 "least %d)\n",
                 Program, int(job.Picture.Width), int(SmallestLegendWidth(job.Region, job.Look)));
  std::string error;
  const PictureResult written =
      WriteAnimation(model, job.Look, job.Picture, job.Sweep, job.Output, control, &error);
  // Blanks the progress line before any outcome is reported, so no message is printed over its
  // remains.
  if (showProgress) std::fprintf(stderr, "\r%70s\r", "");
  if (written == PictureResult::Cancelled) return Stopped();
  if (written == PictureResult::Failed) {
    // A write's message says itself that the file was not written.
    const bool writing = error.rfind("Cannot write", 0) == 0;
    std::fprintf(stderr, "%s: %s%s\n", Program, error.c_str(), writing ? "" : "; nothing written");
    return ExitFailure;
  }
  // Counts the frames of the whole sweep, not N: the default 120 with --bounce gives 2 x 120 - 2 =
  // 238.
  std::printf("Frames: %d\nRender time: %d ms\nEncoding time: %d ms\n",
              int(AnimationLength(job.Sweep)), int(std::lround(renderSeconds * 1000.0)),
              int(std::lround(encodeSeconds * 1000.0)));
  return 0;
}

}  // namespace

int Animate(int argc, char** argv) {
  AnimateArgs args;
  if (const int status = ParseAnimateArgs(argc, argv, &args); status >= 0) return status;
  // Help is answered after parsing but before checking, so it needs no formula, yet an unknown
  // option beside it is still an error.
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
