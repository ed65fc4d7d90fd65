/*
 * Turns command-line words into checked values and gives the commands one way to report errors,
 * interrupts and progress. The readers that return int give -1 for a usable value and otherwise
 * the exit status of an error already printed, so a caller passes on whatever is not negative. The
 * plain parsers return bool and leave the message to their caller. The two atomics are the only
 * state kept: the signal handler writes them and the working code polls them.
 */
#include "cli/cliargs.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "formula/zcompiler.h"
#include "model/chromaplane.h"
#include "model/planeregion.h"
#include "picture/utf8.h"

namespace cli {

std::atomic<bool> Interrupted{false};
std::atomic<int> Signal{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

// Signal is stored first, so code that sees Interrupted set finds the number already there for
// Stopped.
extern "C" void OnInterrupt(int signal) {
  Signal.store(signal);
  Interrupted.store(true);
}

void CatchInterrupts() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

// SIGINT (2) gives 130 and SIGTERM (15) gives 143, the shell's convention for a process ended by a
// signal.
int Stopped() {
  std::fprintf(stderr, "%s: interrupted; nothing written\n", Program);
  return 128 + Signal.load();
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", Program, message.c_str(),
               Program);
  return ExitUsage;
}

bool ParseInt(const std::string& text, long* value) {
  // strtol skips leading blanks, so " 5" has to be refused here. A lone sign gets past this test
  // but converts nothing, and the end check then fails.
  if (text.empty() || std::strchr("0123456789+-", text[0]) == nullptr) return false;
  // strtol reports overflow through errno and never clears it, so a value left from an earlier
  // call would look like a failure.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *value = v;
  return true;
}

bool ParseDouble(const char* text, double* value) {
  // Without this test an empty text would pass as 0, because strtod leaves end on the terminator.
  if (*text == '\0') return false;
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return *end == '\0';
}

// The default goes through the same parsing and range check as a given text. ParseInt has already
// limited v to 32 bits, so the narrowing at the end loses nothing.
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

bool LooksLikeOption(const char* arg, const ParameterSet& declared) {
  // A lone "-" counts as an option; an empty word or one without a dash does not, and neither is
  // compiled.
  if (arg[0] != '-' || arg[1] == '\0') return arg[0] == '-';
  zCompiler compiler;
  compiler.Parameters = declared;
  compiler.Compile(FromUtf8(arg));
  return compiler.Error;
}

// With option "--width", "--width=800" gives the value "800" and "--width=" an empty one, while
// "--width" leaves *value alone. "--widths" is refused because its next character is not '='.
bool NamesOption(const std::string& arg, const char* option, std::optional<std::string>* value) {
  const size_t n = std::strlen(option);
  if (arg.compare(0, n, option) != 0 || (arg.size() != n && arg[n] != '=')) return false;
  if (arg.size() > n) *value = arg.substr(n + 1);
  return true;
}

int ReadEngine(const std::optional<std::string>& text, RenderEngine* engine) {
  const std::string engineText = text.value_or("auto");
  if (!ParseEngine(engineText, engine))
    return UsageError("engine must be scalar, avx2, avx512 or auto, not '" + engineText + "'");
  if (!EngineSupported(*engine))
    return UsageError(std::string("this processor cannot run the ") + EngineName(*engine) +
                      " engine");
  return -1;
}

int ReadColouring(const std::optional<std::string>& colouring,
                  const std::optional<std::string>& phaseLines, ColourOptions* colours) {
  const std::string colouringText = colouring.value_or("classic");
  if (!ParseColouring(colouringText, &colours->Kind))
    return UsageError(
        "colouring must be classic, phase-portrait, perceptual, colour-blind or grid, not '" +
        colouringText + "'");
  // Without --phase-lines the count already in *colours stands.
  if (!phaseLines) return -1;
  if (const int status =
          ReadCount(phaseLines, "", 0, MaxPhaseLines, "phase-lines", "", &colours->PhaseLines);
      status >= 0)
    return status;
  if (colours->Kind != Colouring::PhasePortrait)
    return UsageError("phase-lines is for --colouring phase-portrait only");
  return -1;
}

int CheckSphereChoice(bool sphere, bool sphereMap, bool view, bool centerOrExtent,
                      bool axesOrLegend) {
  if (sphere && sphereMap) return UsageError("choose one of --sphere and --sphere-map");
  if (view && !sphere) return UsageError("view needs --sphere");
  if ((sphere || sphereMap) && centerOrExtent)
    return UsageError("center and extent choose a square of the plane; the sphere shows it all");
  if ((sphere || sphereMap) && axesOrLegend)
    return UsageError("axes and legend are drawn on the flat picture, not on the sphere");
  return -1;
}

int ReadSphereView(const std::string& view, double* latitude, double* longitude) {
  Complex point;
  // The comparisons are negated so that NaN, which fails every <=, is refused as well.
  if (!ReadPoint(view, &point) || !(std::fabs(point.re) <= 90.0) || !(std::fabs(point.im) <= 360.0))
    return UsageError(
        "view must be LAT,LON in degrees, latitude from -90 to 90 and longitude "
        "from -360 to 360, not '" +
        view + "'");
  *latitude = point.re;
  *longitude = point.im;
  return -1;
}

int ChoosePreset(const std::string& text, Chromaplane* model) {
  long preset = 0;
  if (!ParseInt(text, &preset) || preset < 0 || preset >= model->PresetCount)
    return UsageError("preset must be a whole number from 0 to " +
                      std::to_string(model->PresetCount - 1) + ", not '" + text + "'");
  model->SelectPreset(static_cast<int32_t>(preset));
  return -1;
}

void WarnIfFailed(const Chromaplane& model) {
  if (model.Compiler.Error)
    std::fprintf(stderr, "%s: warning: %s\n", Program, ToUtf8(model.Compiler.ErrorMessage).c_str());
}

void DrawProgress(const char* label, int32_t done, int32_t total, bool counts) {
  constexpr int Cells = 40;
  // 256 of 512 rows fill 256 * 40 / 512 = 20 cells. The product is taken in 64 bits so that a
  // large count cannot overflow, and a total of zero shows a full bar.
  const int filled = total > 0 ? int(int64_t(done) * Cells / total) : Cells;
  char bar[Cells + 1];
  for (int i = 0; i < Cells; ++i) bar[i] = i < filled ? '#' : '.';
  bar[Cells] = '\0';
  std::fprintf(stderr, "\r%s [%s] %3d%%", label, bar,
               total > 0 ? int(int64_t(done) * 100 / total) : 100);
  if (counts) std::fprintf(stderr, " %d/%d", int(done), int(total));
  std::fflush(stderr);
}

}  // namespace cli
