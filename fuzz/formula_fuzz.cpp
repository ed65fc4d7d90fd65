// Feeds arbitrary UTF-16 text to the compiler and evaluates whatever it compiled at points
// that reach the special cases of the arithmetic; the sanitizers report any fault.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "formula/matherror.h"
#include "formula/zcompiler.h"
#include "model/pixelcolor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool masked = (MaskFloatingPointExceptions(), true);
  (void)masked;
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(&text[0], data, text.size() * 2);

  static zCompiler compiler;  // reused, as the model reuses its one compiler
  compiler.Compile(text);
  if (compiler.ProgramLen < 0 || compiler.ProgramLen > zCompiler::MaxCode ||
      compiler.ConstCount < 0 || compiler.ConstCount > zCompiler::MaxConsts)
    __builtin_trap();

  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const Complex points[] = {
      {0, 0},          {-0.0, -0.0},       {1, 1},  {inf, 0},   {0, -inf}, {nan, nan}, {nan, 1},
      {1e308, -1e308}, {4.9e-324, 2e-310}, {-3, 3}, {2.5, -0.5}};
  uint32_t sink = 0;
  for (const Complex& z : points) sink += PixelColor(compiler.Evaluate(z));
  return sink == 1 ? 0 : 0;
}
