// chromaplane-cli: checks formulas and renders pictures from scripts, on the same core and
// the same picture code as the window. Needs no display.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/animate.h"
#include "cli/cliargs.h"
#include "formula/functiontable.h"
#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/colouring.h"
#include "model/landscape.h"
#include "model/landscapecamera.h"
#include "model/landscaperaster.h"
#include "model/parametertext.h"
#include "model/picturerender.h"
#include "model/planeregion.h"
#include "model/renderengine.h"
#include "model/renderpool.h"
#include "model/spheremap.h"
#include "model/zerospoles.h"
#include "overlay/overlay.h"
#include "overlay/rootmarkers.h"
#include "picture/picturefile.h"
#include "picture/picturetext.h"
#include "picture/utf8.h"

// The commands in files of their own.
int Roots(int argc, char** argv);  // cli/roots.cpp

using namespace cli;

namespace {

// The arguments must keep the order of the conversions in the text: program name, largest
// half-width, largest width, most phase lines, animate's lines. A literal percent sign added to
// the text has to be doubled; one in AnimateUsage does not, as that string is printed through %s.
void PrintUsage(FILE* out) {
  std::fprintf(out,
               "Usage: %s COMMAND [ARGUMENTS]\n"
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
               "                                side (default 3, at most %s) at W x W\n"
               "                                pixels (default 512, at most %d) on N\n"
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
               "                                0 to %d, 0: none); --axes draws the axes\n"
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
               "%s"
               "  presets                       list the preset formulas: index, tab, text\n"
               "  functions                     list the functions of the formula language:\n"
               "                                name, meaning, branch cuts, values at\n"
               "                                poles and infinities and accuracy, split by\n"
               "                                tabs\n"
               "\n"
               "Options:\n"
               "  --help     show this help and exit\n"
               "  --version  show the version and exit\n",
               Program, RoundedNumber(PlaneRegion::MaxHalfWidth, 17).c_str(), Chromaplane::MaxWidth,
               MaxPhaseLines, AnimateUsage);
}

// Ignores its words, so it can stand in the command table for --help and -h and can be called by
// Render with none.
int Help(int, char**) {
  PrintUsage(stdout);
  return 0;
}

int Version(int, char**) {
  std::printf("%s %s\n", Program, CHROMAPLANE_VERSION);
  return 0;
}

// Seventeen significant digits are enough to read back exactly the same double.
void PrintDouble(double v) {
  std::printf("%.17g", v);
}

// Takes every "--param NAME=VALUE" (or "--param=NAME=VALUE") out of the words of compile and
// eval, declaring each into *parameters; the other words stay in *rest in their order. Returns
// -1, or the status of its usage error.
int TakeParameters(int argc, char** argv, std::vector<char*>* rest, ParameterSet* parameters) {
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // The words are sorted here without regard to position, so --param may stand before or after
    // the formula, and negative numbers reach eval untouched.
    if (arg != "--param" && arg.rfind("--param=", 0) != 0) {
      rest->push_back(argv[i]);
      continue;
    }
    // "--param" takes the next word and so needs one; "--param=a=1" carries its own, and substr(8)
    // cuts off "--param=" to leave "a=1".
    if (arg == "--param" && i + 1 >= argc) return UsageError("option '--param' needs a value");
    const std::string problem = DeclareParameterAssignment(
        arg == "--param" ? std::string(argv[++i]) : arg.substr(8), parameters);
    if (!problem.empty()) return UsageError(problem);
  }
  return -1;
}

// A formula that does not compile is a valid answer here: the flag and the message are printed on
// stdout and the status is still 0. Only wrong usage gives another status.
int Compile(int argc, char** argv) {
  std::vector<char*> words;
  ParameterSet parameters;
  if (const int status = TakeParameters(argc, argv, &words, &parameters); status >= 0)
    return status;
  // From here on argc and argv mean the words left after the parameters. argv points into the
  // vector, which therefore must not change while argv is in use.
  argc = static_cast<int>(words.size());
  argv = words.data();
  if (argc != 1) return UsageError("compile takes exactly one FORMULA");
  zCompiler compiler;
  // The parameters have to be in place before Compile runs, or their names would be unknown to it.
  compiler.Parameters = parameters;
  compiler.Compile(FromUtf8(argv[0]));
  std::printf("error: %d\n", compiler.Error ? 1 : 0);
  std::printf("message: %s\n", ToUtf8(compiler.ErrorMessage).c_str());
  std::printf("code:");
  // The cast makes each code byte print as a number rather than a character.
  for (int32_t i = 0; i < compiler.ProgramLen; ++i) std::printf(" %u", unsigned(compiler.Code[i]));
  std::printf("\nconsts:");
  for (int32_t i = 0; i < compiler.ConstCount; ++i) {
    std::printf(" ");
    PrintDouble(compiler.Consts[i]);
  }
  std::printf("\n");
  // The values of the parameters that the code's PUSHPARAM indexes name, in index order.
  if (!parameters.Empty()) std::printf("params: %s\n", WriteParameterList(parameters).c_str());
  return 0;
}

// Prints one line per point, RE and IM split by a space, in the order given. A formula that fails
// to compile gives a warning on stderr and is still evaluated, with status 0.
int Eval(int argc, char** argv) {
  std::vector<char*> words;
  ParameterSet parameters;
  if (const int status = TakeParameters(argc, argv, &words, &parameters); status >= 0)
    return status;
  argc = static_cast<int>(words.size());
  argv = words.data();
  // One formula and whole pairs make an odd count: "z 1 2" is 3 words and "z 1 2 3 4" is 5, while
  // "z 1 2 3" is refused.
  if (argc < 3 || (argc - 1) % 2 != 0)
    return UsageError("eval takes a FORMULA and one or more pairs RE IM");
  // All points are read before the first is evaluated, so a bad number late in the line leaves no
  // partial output on stdout.
  std::vector<Complex> points;
  for (int i = 1; i < argc; i += 2) {
    Complex z;
    // The first word of the pair is parsed again for the message: if it reads as a number, the
    // second one must be the culprit.
    if (!ParseDouble(argv[i], &z.re) || !ParseDouble(argv[i + 1], &z.im))
      return UsageError(std::string("not a number: '") +
                        (ParseDouble(argv[i], &z.re) ? argv[i + 1] : argv[i]) + "'");
    points.push_back(z);
  }
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SetParameters(parameters);
  model.SetFormula(FromUtf8(argv[0]));
  WarnIfFailed(model);
  for (const Complex& z : points) {
    // CurrentFunction is a pointer to a member function, so it is called on the same model that
    // holds it.
    const Complex w = (model.*model.CurrentFunction)(z);
    PrintDouble(w.re);
    std::printf(" ");
    PrintDouble(w.im);
    std::printf("\n");
  }
  return 0;
}

int Presets(int argc, char**) {
  if (argc != 0) return UsageError("presets takes no arguments");
  Chromaplane model;
  // The index printed is the number that --preset takes, from 0 to PresetCount - 1.
  for (int32_t i = 0; i < model.PresetCount; ++i) std::printf("%d\t%s\n", i, model.Presets[i]);
  return 0;
}

int Functions(int argc, char**) {
  if (argc != 0) return UsageError("functions takes no arguments");
  for (const FunctionInfo& f : FunctionTable)
    std::printf("%s\t%s\t%s\t%s\t%s\n", f.Name, f.Meaning, f.Cut, f.Values, f.Range);
  return 0;
}

// What the render command was asked, as text; checked once the whole line is read.
struct RenderArgs {
  // An empty optional means that the option was not given, which differs from being given its
  // default value: --extent 3 clashes with --sphere although 3 is the default.
  std::optional<std::string> Width, Output, Threads, Preset, Engine, Center, Extent, View;
  std::optional<std::string> Colouring, PhaseLines;
  std::optional<std::string> Precision;
  bool Axes = false, Legend = false;
  std::vector<std::string> Params;  // --param, repeatable
  bool Roots = false;               // --roots
  // Holds the word as typed; it is converted and compiled only once the other settings have been
  // checked.
  std::optional<std::string> Formula;
  // Acted on after the whole line has been read, so an unknown option is still reported even when
  // --help is there too.
  bool Help = false;
  bool Sphere = false;     // --sphere
  bool SphereMap = false;  // --sphere-map
  bool Landscape = false;  // --landscape
  std::optional<std::string> Height;
};

// The render command's options that take a value: one row each.
// clang-format off
const ValueOption<RenderArgs> RenderOptions[] = {
    {"--width",   &RenderArgs::Width},
    {"--output",  &RenderArgs::Output},
    {"--threads", &RenderArgs::Threads},
    {"--engine",  &RenderArgs::Engine},
    {"--preset",  &RenderArgs::Preset},
    {"--center",  &RenderArgs::Center},
    {"--extent",  &RenderArgs::Extent},
    {"--colouring",   &RenderArgs::Colouring},
    {"--coloring",    &RenderArgs::Colouring},
    {"--phase-lines", &RenderArgs::PhaseLines},
    {"--view",    &RenderArgs::View},
    {"--height",  &RenderArgs::Height},
    {"--precision", &RenderArgs::Precision},
};
// clang-format on

// The parameters that the --param words before a formula declare, for LooksLikeOption.
ParameterSet Declared(const std::vector<std::string>& params) {
  ParameterSet declared;
  // A faulty assignment is passed over here. CheckRenderArgs declares the same words again and
  // reports the problem.
  for (const std::string& param : params) DeclareParameterAssignment(param, &declared);
  return declared;
}

// Reads the render command's words into *args. Returns -1 when they are usable, else the exit
// status of the usage error it has printed.
int ParseRenderArgs(int argc, char** argv, RenderArgs* args) {
  // Set by "--"; every later word is then taken as the formula, even one such as "--z" that would
  // otherwise be refused as an option.
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    std::optional<std::string> value;
    // Looked up before the chain below so that the branches can test it. For "--width=800" value
    // is already filled in here; for "--width" it stays empty and the next word is used.
    const ValueOption<RenderArgs>* option =
        optionsEnded ? nullptr : FindOption(RenderOptions, arg, &value);
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      args->Help = true;
    } else if (!optionsEnded && arg == "--axes") {
      args->Axes = true;
    } else if (!optionsEnded && arg == "--legend") {
      args->Legend = true;
    } else if (!optionsEnded && arg == "--roots") {
      args->Roots = true;
    } else if (!optionsEnded && arg == "--sphere") {
      args->Sphere = true;
    } else if (!optionsEnded && arg == "--sphere-map") {
      args->SphereMap = true;
    } else if (!optionsEnded && arg == "--landscape") {
      args->Landscape = true;
    } else if (!optionsEnded && (arg == "--param" || arg.rfind("--param=", 0) == 0)) {
      // The order on the line matters: a formula that starts with a dash is judged with only the
      // parameters declared before it, so "--param a=1 -a" is read as a formula and "-a --param
      // a=1" as an unknown option.
      if (arg == "--param" && i + 1 >= argc) return UsageError("option '--param' needs a value");
      args->Params.push_back(arg == "--param" ? std::string(argv[++i]) : arg.substr(8));
    } else if (option != nullptr) {
      // The next word is taken whatever it looks like, so "--center -1,0" works without the equals
      // sign.
      if (!value) {
        if (i + 1 >= argc) return UsageError("option '" + arg + "' needs a value");
        value = argv[++i];
      }
      // A repeated option replaces the earlier value. --colouring and --coloring share one field,
      // so the later of the two wins.
      args->*(option->Field) = value;
    } else if (!optionsEnded &&
               (arg.rfind("--", 0) == 0 || LooksLikeOption(argv[i], Declared(args->Params)))) {
      // A word with two dashes is refused without trying to compile it; one with a single dash is
      // refused only if it fails to compile.
      return UsageError("unknown option '" + arg + "'");
    } else if (args->Formula) {
      return UsageError("render takes one FORMULA");
    } else {
      // The text is kept even when it does not compile; ChooseFunction gives the warning later.
      args->Formula = arg;
    }
  }
  return -1;
}

// The settings of a render, checked.
struct RenderJob {
  // CheckRenderArgs overwrites width, threads, engine, output, region and precision on every run,
  // from default texts of its own such as "512". Changing an initial value here alone therefore
  // does not change what the command does.
  int32_t Width = 512;
  // Zero stands for one thread per core.
  int32_t Threads = 0;
  RenderEngine Engine = RenderEngine::Auto;
  std::string Output = "Chromaplane.png";
  PlaneRegion Region;
  PictureLook Look;
  ::Precision Precision = ::Precision::Auto;
  // Square is the flat picture and stays in force unless one of the checks below picks another
  // kind. The overlays and the root marks belong to it alone.
  enum class Kind { Square, Sphere, SphereMap, Landscape } Picture = Kind::Square;
  ParameterSet Parameters;
  // Used for Kind::Sphere only; --view replaces both values together.
  double ViewLatitude = DefaultViewLatitude, ViewLongitude = DefaultViewLongitude;
  LandscapeCamera Camera;  // of Kind::Landscape, with Scaling
  HeightScaling Scaling = DefaultHeightScaling;
};

// The landscape's options: --view is its eye's elevation and azimuth. Returns -1, or the status
// of its usage error.
int CheckLandscapeArgs(const RenderArgs& args, RenderJob* job) {
  // CheckRenderArgs comes here for --height even without --landscape, so that this message is
  // given instead of the option being ignored.
  if (args.Height && !args.Landscape) return UsageError("height needs --landscape");
  if (args.Sphere || args.SphereMap)
    return UsageError("choose one of --landscape, --sphere and --sphere-map");
  if (args.Axes || args.Legend)
    return UsageError("axes and legend are drawn on the flat picture, not on the landscape");
  if (args.Roots)
    return UsageError("the zeros and poles are marked on the flat picture, not on the landscape");
  job->Picture = RenderJob::Kind::Landscape;
  // The picture is square. job->Width must have been read by now, which CheckRenderArgs sees to.
  job->Camera.Width = job->Camera.Height = job->Width;
  const std::string heightText = args.Height.value_or("log");
  if (!ReadHeightScaling(heightText, &job->Scaling))
    return UsageError("height must be log, atan or abs, not '" + heightText + "'");
  // Without --view the camera keeps its own elevation and azimuth.
  if (!args.View) return -1;
  Complex view;
  // As in ReadSphereView, the negated comparisons refuse NaN. The message below spells out the
  // elevation limits that the test takes from LandscapeCamera, so the two have to change together.
  if (!ReadPoint(*args.View, &view) || !(view.re >= LandscapeCamera::MinElevation) ||
      !(view.re <= LandscapeCamera::MaxElevation) || !(std::fabs(view.im) <= 360.0))
    return UsageError(
        "view must be ELEVATION,AZIMUTH in degrees with --landscape, elevation from 5 to 90 and "
        "azimuth from -360 to 360, not '" +
        *args.View + "'");
  job->Camera.Elevation = view.re;
  job->Camera.Azimuth = view.im;
  return -1;
}

// The sphere's options: which picture, and --view's point in front. Returns -1, or the status
// of its usage error.
int CheckSphereArgs(const RenderArgs& args, RenderJob* job) {
  // This also serves the flat picture: with neither sphere option it still refuses a stray --view,
  // then leaves Picture as Square.
  if (const int status = CheckSphereChoice(args.Sphere, args.SphereMap, args.View.has_value(),
                                           args.Center || args.Extent, args.Axes || args.Legend);
      status >= 0)
    return status;
  if ((args.Sphere || args.SphereMap) && args.Roots)
    return UsageError("the zeros and poles are marked on the flat picture, not on the sphere");
  if (args.SphereMap) {
    job->Picture = RenderJob::Kind::SphereMap;
    // The map has Width / 2 rows, so a width of 1 would give a picture without any.
    if (job->Width < 2)
      return UsageError("width must be at least 2 for --sphere-map (the map is W x W/2)");
  }
  if (!args.Sphere) return -1;
  job->Picture = RenderJob::Kind::Sphere;
  // --sphere-map cannot get here with a view, because CheckSphereChoice accepts one only together
  // with --sphere.
  if (!args.View) return -1;
  return ReadSphereView(*args.View, &job->ViewLatitude, &job->ViewLongitude);
}

// Turns the texts into *job in a fixed order and stops at the first problem, so one message is
// printed per run. Width and precision have to be read before the region, which is checked against
// both, and width also before the landscape and sphere checks. On failure *job is partly filled
// and must not be used.
int CheckRenderArgs(const RenderArgs& args, RenderJob* job) {
  // The two flags are equal when both or neither were given, and both cases are wrong.
  // ChooseFunction relies on exactly one being present.
  if (args.Preset.has_value() == args.Formula.has_value())
    return UsageError("render takes either --preset K or a FORMULA");
  if (const int status =
          ReadCount(args.Width, "512", 1, Chromaplane::MaxWidth, "width", "", &job->Width);
      status >= 0)
    return status;
  job->Output = args.Output.value_or("Chromaplane.png");
  // Only an explicit "--output=" or an empty word gets here; without the option the name is the
  // default.
  if (job->Output.empty()) return UsageError("the output file name is empty");
  // 0 is a count like the others: one thread per core.
  if (const int status = ReadCount(args.Threads, "0", 0, Chromaplane::MaxThreads, "threads",
                                   " (0: one per core)", &job->Threads);
      status >= 0)
    return status;
  if (const int status = ReadEngine(args.Engine, &job->Engine); status >= 0) return status;
  if (const int status = ReadColouring(args.Colouring, args.PhaseLines, &job->Look.Colours);
      status >= 0)
    return status;
  job->Look.Axes = args.Axes;
  job->Look.Legend = args.Legend;
  for (const std::string& param : args.Params) {
    // Declared in the order of the line into one set, so each assignment is checked with the
    // earlier ones already there.
    const std::string problem = DeclareParameterAssignment(param, &job->Parameters);
    if (!problem.empty()) return UsageError(problem);
  }
  job->Look.Roots = args.Roots;
  const std::string precisionText = args.Precision.value_or("auto");
  if (!ParsePrecision(precisionText, &job->Precision))
    return UsageError("precision must be auto, double or double-double, not '" + precisionText +
                      "'");
  std::string message;
  // The same reading as a saved picture's region gets in the window.
  if (!ReadRegionText(args.Center.value_or("0,0"), args.Extent.value_or("3"), job->Width,
                      &job->Region, &message, job->Precision))
    return UsageError(message);
  if (args.Landscape || args.Height) return CheckLandscapeArgs(args, job);
  return CheckSphereArgs(args, job);
}

// Makes the preset or the formula current. Returns -1, or the status of its usage error.
int ChooseFunction(const RenderArgs& args, Chromaplane* model) {
  if (args.Formula) {
    // A formula that does not compile is no usage error: the warning is printed and the render
    // goes on. Only a bad preset number makes this function fail.
    model->SetFormula(FromUtf8(args.Formula->c_str()));
    WarnIfFailed(*model);
    return -1;
  }
  return ChoosePreset(*args.Preset, model);
}

// An odd width rounds down: a map 513 wide is 256 high. Buffer, render and saved file all take
// their height from here and so agree.
int32_t PictureHeight(const RenderJob& job) {
  return job.Picture == RenderJob::Kind::SphereMap ? job.Width / 2 : job.Width;
}

// The picture that job asks for, through the same road as the window's renders.
PictureResult RenderJobPicture(Chromaplane& model, const RenderJob& job,
                               const RenderControl& control, std::unique_ptr<uint32_t[]>* pixels,
                               std::string* error) {
  // The flat picture has its own renderer. The landscape and the sphere are wrapped as callbacks
  // that fill a buffer RenderIntoNewBuffer provides. The callbacks hold model and job by
  // reference, so they must not be kept beyond this call.
  if (job.Picture == RenderJob::Kind::Square)
    return RenderSquare(model, job.Width, control, {}, pixels, error);
  if (job.Picture == RenderJob::Kind::Landscape) {
    // told is the control handed to the callback; passing it on, rather than the outer control,
    // keeps cancelling and progress with whoever runs the callback.
    const PictureRender landscape = [&model, &job](uint32_t* buffer, const RenderControl& told) {
      DrawLandscape(model, job.Camera, job.Scaling, DefaultLandscapeGrid, buffer, told);
    };
    return RenderIntoNewBuffer(job.Width, job.Width, control, {}, landscape, pixels, error);
  }
  const PictureRender sphere = [&model, &job](uint32_t* buffer, const RenderControl& told) {
    if (job.Picture == RenderJob::Kind::SphereMap)
      RenderSphereMap(model, buffer, job.Width, PictureHeight(job), told);
    else
      RenderSphereView(model, ViewFrom(job.ViewLatitude, job.ViewLongitude), buffer, job.Width,
                       told);
  };
  return RenderIntoNewBuffer(job.Width, PictureHeight(job), control, {}, sphere, pixels, error);
}

// Takes a prepared model through render, root marks and save, then prints the time on stdout. Each
// stage can end in an interrupt or a failure, and each is checked before the next starts, so a
// half-made picture never goes on to be saved. Everything but the time goes to stderr.
int RenderAndSave(Chromaplane& model, const RenderJob& job) {
  // The bar is drawn only when stderr is a terminal, so a log gets no carriage returns.
  const bool showProgress = isatty(STDERR_FILENO) == 1;
  // Overwrites the line with 60 blanks. The bar takes 57 columns: 9 for the label, 2 for " [", 40
  // cells, 2 for "] " and 4 for the percentage. A longer label would need more blanks.
  auto clearProgress = [&] {
    if (showProgress) std::fprintf(stderr, "\r%60s\r", "");
  };
  RenderControl control;
  control.Threads = job.Threads;
  control.Engine = job.Engine;
  // The handler's own flag is what the render polls, so a signal needs no further passing on.
  control.Cancel = &Interrupted;
  if (showProgress)
    control.Progress = [](int32_t done, int32_t rows) { DrawProgress("Rendering", done, rows); };
  // From here on SIGINT and SIGTERM only set the flag, so any long work added below has to poll it
  // or the program cannot be stopped by them.
  CatchInterrupts();

  // The overlays' fonts and labels are made before the picture takes its memory: the text
  // library ends the process when it runs out (GLib), so it must not be the one to meet a limit.
  if (job.Picture == RenderJob::Kind::Square && HasOverlay(job.Look))
    LayOutOverlay(job.Region, job.Width, job.Look);

  // The clock starts after the overlays are laid out, which keeps loading fonts out of the
  // reported time.
  const auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<uint32_t[]> pixels;
  std::string error;
  // The marks' search reads the values the render colours.
  const bool marked = job.Picture == RenderJob::Kind::Square && job.Look.Roots;
  ZerosAndPoles found;
  RenderOutcome searched = RenderOutcome::Complete;
  // With --roots the search for zeros and poles runs as part of the render and reports separately
  // through searched, so the picture can be complete while the search is not. Its time counts as
  // render time.
  const PictureResult rendered = marked
                                     ? RenderSquareFindingRoots(model, job.Width, control, {},
                                                                &pixels, &error, &found, &searched)
                                     : RenderJobPicture(model, job, control, &pixels, &error);
  // Cleared before any message, which would otherwise run on from the bar.
  clearProgress();
  if (rendered == PictureResult::Cancelled) return Stopped();
  if (rendered == PictureResult::Failed) {
    std::fprintf(stderr, "%s: %s; nothing written\n", Program, error.c_str());
    return ExitFailure;
  }
  // Taken before marking and saving, so the printed time covers neither.
  const auto t1 = std::chrono::steady_clock::now();
  // The order of the tests matters: markers are drawn only when the search completed, since found
  // may otherwise be partial. They go straight into the pixels, so this has to happen before the
  // buffer is handed to SavePicture.
  if (marked &&
      (searched != RenderOutcome::Complete ||
       !DrawRootMarkers(pixels.get(), job.Width, PlaceRootMarkers(found, job.Region, job.Width)))) {
    // An unfinished search can also mean an interrupt; the flag tells that apart from a lack of
    // memory and selects the exit status.
    if (Interrupted.load()) return Stopped();
    std::fprintf(stderr, "%s: not enough memory to mark the zeros and poles; nothing written\n",
                 Program);
    return ExitFailure;
  }
  // A missing legend is only a warning: the picture is still saved and the status stays 0.
  if (job.Picture == RenderJob::Kind::Square && job.Look.Legend &&
      !LegendFits(job.Region, job.Width, job.Look))
    std::fprintf(stderr,
                 "%s: the legend was left out: the picture is too small for it (%d pixels; at "
                 "least %d)\n",
                 Program, int(job.Width), int(SmallestLegendWidth(job.Region, job.Look)));

  SaveControl save;
  save.Threads = job.Threads;
  save.Cancel = &Interrupted;
  // The label is padded to the nine characters of "Rendering" so that both bars start in the same
  // column.
  if (showProgress)
    save.Progress = [](int32_t done, int32_t rows) { DrawProgress("Writing  ", done, rows); };
  // The file remembers what it shows: the window opens it with its formula and region.
  PictureDescription picture;
  // The source is taken from the compiler, so a preset is recorded by its formula text rather than
  // by its number.
  picture.Formula = ToUtf8(model.Compiler.Source);
  picture.Region = job.Region;
  picture.Look = job.Look;
  picture.Parameters = model.Parameters();
  // The kind of picture decides which fields are set. A flat square sets neither Projection nor
  // Landscape, and only the sphere view records a point in front, as the map shows the whole
  // sphere.
  if (job.Picture == RenderJob::Kind::Sphere) {
    picture.Projection = "orthographic";
    // The Complex is used as a plain pair here: latitude in the real part, longitude in the
    // imaginary part.
    picture.ViewFront = Complex{job.ViewLatitude, job.ViewLongitude};
  } else if (job.Picture == RenderJob::Kind::SphereMap) {
    picture.Projection = "equirectangular";
  } else if (job.Picture == RenderJob::Kind::Landscape) {
    picture.Landscape = WriteLandscapeView(job.Camera.Elevation, job.Camera.Azimuth, job.Scaling);
  }
  // Starts as true, so it reads as a failure only if SavePicture clears it. It is tested before
  // the result because it has a message of its own.
  bool overlaysDrawn = true;
  // The buffer's ownership is moved into the call; pixels must not be used after it.
  const PictureResult saved =
      SavePicture(job.Output, std::move(pixels), job.Width, PictureHeight(job), picture, save,
                  &error, &overlaysDrawn);
  if (!overlaysDrawn) {
    std::fprintf(stderr, "%s: not enough memory to draw the overlays; nothing written\n", Program);
    return ExitFailure;
  }
  clearProgress();
  if (saved == PictureResult::Cancelled) return Stopped();
  if (saved == PictureResult::Failed) {
    std::fprintf(stderr, "%s: %s\n", Program, error.c_str());
    return ExitFailure;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count();
  std::printf("Render time: %d ms\n", static_cast<int>(ms));
  return 0;
}

// Runs in three steps: read the words, check them into a job, then set up a model and hand both
// over. A status of 0 or more from a step is final, and its message is already printed.
int Render(int argc, char** argv) {
  RenderArgs args;
  if (const int status = ParseRenderArgs(argc, argv, &args); status >= 0) return status;
  // Comes before the checks, so that "render --help" works without a formula or a preset.
  if (args.Help) return Help(0, nullptr);
  RenderJob job;
  if (const int status = CheckRenderArgs(args, &job); status >= 0) return status;
  // The render threads start while the formula compiles and the file opens, not on the
  // render's clock: the in-process renders that the tool is measured against find them ready.
  RenderPool::Instance().Start(job.Threads > 0 ? job.Threads : Chromaplane::DefaultThreads());
  MaskFloatingPointExceptions();
  Chromaplane model;
  // Region, precision, colours and parameters are set before the function is chosen, so a formula
  // that names a parameter is compiled with the parameter already declared.
  model.SetRegion(job.Region);
  model.SetPrecision(job.Precision);
  model.SetColours(job.Look.Colours);
  model.SetParameters(job.Parameters);
  // The preset number is checked this late because its upper limit, PresetCount, comes from the
  // model.
  if (const int status = ChooseFunction(args, &model); status >= 0) return status;
  try {
    return RenderAndSave(model, job);
  } catch (const std::bad_alloc&) {
    // The buffers say so themselves; this is for the small things between them (a name, a
    // text chunk). Unwinding has removed any temporary file.
    std::fprintf(stderr, "%s: not enough memory; nothing written\n", Program);
    return ExitFailure;
  }
}

// One row of the table that main searches from the top. Adding a command takes a function of this
// form and a row; its result becomes the exit status unless writing stdout fails.
struct Command {
  const char* Name;
  int (*Run)(int argc, char** argv);  // the words after the command's name
};
// clang-format off
const Command Commands[] = {
    {"compile",   Compile},
    {"eval",      Eval},
    {"render",    Render},
    {"roots",     Roots},
    {"animate",   Animate},
    {"presets",   Presets},
    {"functions", Functions},
    {"--help",    Help},
    {"-h",        Help},
    {"--version", Version},
};
// clang-format on

}  // namespace

// The help, for the commands in files of their own.
void PrintCliUsage(FILE* out) {
  // PrintUsage is local to this file, in the unnamed namespace, so other files can reach the help
  // only through this function.
  PrintUsage(out);
}

// Reports a failure to write standard output (a full disk, a closed pipe's EPIPE aside from
// the signal): the answer is the program's product, so losing it is an error.
int FinishOutput(int status) {
  // Output is buffered, so a full disk may show only when it is flushed. ferror also catches a
  // write that failed earlier, while the command was still printing.
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  // Saved now because fclose may change errno before the message is made.
  const int error = errno;
  // fclose stands first in the condition so that it runs even when the flush has failed; it can
  // also report an error of its own, and then the current errno is the right one.
  if (std::fclose(stdout) != 0 || failed) {
    std::fprintf(stderr, "%s: cannot write the output: %s\n", Program,
                 std::strerror(failed ? error : errno));
    // Replaces the command's own status, even a success.
    return ExitFailure;
  }
  return status;
}

// With no command the help goes to stderr and the status is that of a usage error; asked for with
// --help, the same text goes to stdout with status 0.
int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return ExitUsage;
  }
  const std::string name = argv[1];
  // The command gets only the words after its name: "chromaplane-cli eval z 1 2" has argc 5, and
  // Eval sees 3. Every command returns through FinishOutput, so none has to check its own writes
  // to stdout.
  for (const Command& command : Commands)
    if (name == command.Name) return FinishOutput(command.Run(argc - 2, argv + 2));
  return UsageError("unknown command '" + name + "'");
}
