#include "model/chromaplane.h"

#include <string>

namespace {

constexpr int32_t PresetTableSize = 17;

// Shown in this order in the window's list; entries 5 and 15 stand as the user typed them
// (an unclosed parenthesis, "2i" without "*") and compile by the language's own rules.
const char* const PresetTable[PresetTableSize] = {
    "acos((1+i)*log(sin(z^3-1)/z))",
    "(1+i)*log(sin(z^3-1)/z)",
    "(1+i)*sin(z)",
    "z + z^2/sin(z^4-1)",
    "log(sin(z))",
    "cos(z)/(sin(z^4-1)",
    "(z^2-1) * (z-2-i)^2 / (z^2+2*i)",
    "sin(z)*c(1,2)",
    "sin(1/z)",
    "sin(z)*sin(1/z)",
    "1/sin(1/sin(z))",
    "z",
    "(z^2+1)/(z^2-1)",
    "(z^2+1)/z",
    "(z+3)*(z+1)^2",
    "(z/2)^2*(z+1-2i)*(z+2+2i)/z^3",
    "(z^2)-0.75-(0.2*i)",
};

}  // namespace

Chromaplane::Chromaplane()
    : CurrentFunction(&Chromaplane::CompiledFormula),
      PresetIndex(0 % PresetTableSize),
      CurrentPoint{0.0, 0.0},
      CurrentValue{0.0, 0.0},
      Presets(PresetTable),
      PresetCount(PresetTableSize),
      PixelCount(0),
      Compiler() {}

Complex Chromaplane::CompiledFormula(Complex z) {
  return Compiler.Evaluate(z);
}

bool Chromaplane::SetFormula(const std::u16string& text) {
  const bool failed = Compiler.Compile(text);
  CurrentFunction = &Chromaplane::CompiledFormula;
  return failed;
}

void Chromaplane::SelectPreset(int32_t index) {
  // The list only passes selected lines; a negative index counts back from the end instead
  // of addressing no preset.
  int32_t i = index % PresetCount;
  if (i < 0) i += PresetCount;
  PresetIndex = i;
  Compiler.Compile(PresetText(i));
  CurrentFunction = &Chromaplane::CompiledFormula;
}

std::string Chromaplane::DeclareParameter(const std::string& name, Complex value) {
  std::string problem = Compiler.Parameters.Declare(name, value);
  if (problem.empty()) SetFormula(std::u16string(Compiler.Source));
  return problem;
}

bool Chromaplane::RemoveParameter(int32_t index) {
  if (!Compiler.Parameters.Remove(index)) return false;
  SetFormula(std::u16string(Compiler.Source));
  return true;
}

void Chromaplane::SetParameters(const ParameterSet& parameters) {
  Compiler.Parameters = parameters;
  SetFormula(std::u16string(Compiler.Source));
}

std::u16string Chromaplane::PresetText(int32_t index) const {
  if (index < 0 || index >= PresetCount) return {};
  const char* text = Presets[index];
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

void Chromaplane::SetRegion(const PlaneRegion& region) {
  Region_ = region;
}

double Chromaplane::ColumnX(int32_t c, int32_t W) const {
  // The span is multiplied by the column first, then divided: pixel centres land exactly on
  // both bounds. A single column divides 0 by 0 and samples at NaN.
  return GridCoordinate(Region_.Right(), Region_.Left(), c, W);
}

double Chromaplane::RowY(int32_t r, int32_t H) const {
  return GridCoordinate(Region_.Top(), Region_.Bottom(), r, H);
}

int32_t Chromaplane::DefaultThreads() {
  return DefaultThreadCount();
}

ColourOptions Chromaplane::RenderColours() const {
  ColourOptions colours = Colours_;
  colours.GridStep = GridStepFor(Region_);
  return colours;
}
