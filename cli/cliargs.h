#ifndef CHROMAPLANE_CLI_CLIARGS_H
#define CHROMAPLANE_CLI_CLIARGS_H

// What the tool's commands share in reading their words and reporting: one usage error, one
// reading of numbers and options, the checks of the options that render, animate and roots
// have in common, and the interrupt flag, so that an option means and says the same everywhere.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "formula/parameters.h"
#include "model/colouring.h"
#include "model/renderengine.h"

class Chromaplane;

namespace cli {

constexpr const char* Program = "chromaplane-cli";
constexpr int ExitUsage = 2;
constexpr int ExitFailure = 1;

// Set by Ctrl+C (SIGINT) or SIGTERM once CatchInterrupts has run: the work stops at its next
// row, band or frame and nothing is written. Signal keeps which one came, for the exit status.
extern std::atomic<bool> Interrupted;
extern std::atomic<int> Signal;
void CatchInterrupts();
// The exit status after a render or a save was stopped by a signal: 128 + its number.
int Stopped();

// Prints message and the pointer to --help on stderr; returns the usage error's exit status.
int UsageError(const std::string& message);

// A whole decimal number, nothing before or after it; false when it does not fit an int.
bool ParseInt(const std::string& text, long* value);
// strtod's own syntax, so "nan", "inf", "-inf" and "-0" are points like any other.
bool ParseDouble(const char* text, double* value);

// A whole number from low to high read from text (defaultText when absent) into *value; -1, or
// the status of the usage error naming option, with extra said after the range.
int ReadCount(const std::optional<std::string>& text, const char* defaultText, long low, long high,
              const std::string& option, const std::string& extra, int32_t* value);

// A word that starts with a dash is a formula when it compiles cleanly ("-z", "-z^2", "-1")
// and otherwise an option that the command does not know ("-w", "-o"): no formula that fails
// to compile is worth more than a clear word about a mistyped option. "--" puts any formula
// beyond doubt. The parameters declared before the word count ("-a" after --param a=1).
bool LooksLikeOption(const char* arg, const ParameterSet& declared = {});

// Whether arg is option as "--name" or "--name=value" (the value then goes to *value).
bool NamesOption(const std::string& arg, const char* option, std::optional<std::string>* value);

// A command's options that take a value: one row each, into a field of its Args.
template <class Args>
struct ValueOption {
  const char* Name;
  std::optional<std::string> Args::*Field;
};

// The row of table that arg names (see NamesOption); null when it names none.
template <class Args, size_t N>
const ValueOption<Args>* FindOption(const ValueOption<Args> (&table)[N], const std::string& arg,
                                    std::optional<std::string>* value) {
  for (const ValueOption<Args>& row : table)
    if (NamesOption(arg, row.Name, value)) return &row;
  return nullptr;
}

// --engine: one the processor runs. -1, or the status of its usage error.
int ReadEngine(const std::optional<std::string>& text, RenderEngine* engine);
// --colouring and --phase-lines. -1, or the status of its usage error.
int ReadColouring(const std::optional<std::string>& colouring,
                  const std::optional<std::string>& phaseLines, ColourOptions* colours);
// --sphere and --sphere-map against the options of the flat picture (axesOrLegend: either was
// given). -1, or the status of its usage error.
int CheckSphereChoice(bool sphere, bool sphereMap, bool view, bool centerOrExtent,
                      bool axesOrLegend);
// --view with --sphere: LAT,LON in degrees. -1, or the status of its usage error.
int ReadSphereView(const std::string& view, double* latitude, double* longitude);
// --preset K made current in *model. -1, or the status of its usage error.
int ChoosePreset(const std::string& text, Chromaplane* model);
// A formula that does not compile is still used as far as it was compiled; the reason goes to
// stderr so that stdout keeps its exact form.
void WarnIfFailed(const Chromaplane& model);

// A bar on stderr, redrawn in place, with "done/total" after it when counts; only for a
// terminal, so logs and pipes stay clean.
void DrawProgress(const char* label, int32_t done, int32_t total, bool counts = false);

}  // namespace cli

#endif
