/*
 * Translates engines to and from their names through one table, and matches them to what the
 * processor reports at run time. KernelFor resolves Auto first and then checks support, so callers
 * get either a kernel that can run here or nullptr.
 */
#include "model/renderengine.h"

#include "model/vectorkernel.h"

namespace {

struct EngineRow {
  RenderEngine engine;
  const char* name;
};

constexpr EngineRow EngineTable[] = {
    {RenderEngine::Auto, "auto"},
    {RenderEngine::Scalar, "scalar"},
    {RenderEngine::Avx2, "avx2"},
    {RenderEngine::Avx512, "avx512"},
};

// FMA has a feature bit of its own, so AVX2 alone does not prove it.
bool HasAvx2() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// The 8-lane kernel is built for x86-64-v4, whose instructions include these four sets.
bool HasAvx512() {
  return HasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

}  // namespace

const char* EngineName(RenderEngine engine) {
  for (const EngineRow& row : EngineTable)
    if (row.engine == engine) return row.name;
  return "?";
}

bool ParseEngine(const std::string& text, RenderEngine* engine) {
  for (const EngineRow& row : EngineTable) {
    // The match is exact and case-sensitive: "AVX2" is refused.
    if (text == row.name) {
      *engine = row.engine;
      return true;
    }
  }
  return false;
}

bool EngineSupported(RenderEngine engine) {
  switch (engine) {
    case RenderEngine::Avx2: return HasAvx2();
    case RenderEngine::Avx512: return HasAvx512();
    default: return true;
  }
}

RenderEngine ResolveEngine(RenderEngine engine) {
  if (engine != RenderEngine::Auto) return engine;
  // Widest first: a processor that passes HasAvx512 passes HasAvx2 too, so the reverse order would
  // never choose 8 lanes.
  if (HasAvx512()) return RenderEngine::Avx512;
  if (HasAvx2()) return RenderEngine::Avx2;
  return RenderEngine::Scalar;
}

const VectorKernel* KernelFor(RenderEngine engine) {
  const RenderEngine resolved = ResolveEngine(engine);
  // An engine named explicitly comes through ResolveEngine unchecked; Avx512 on an AVX2-only
  // processor ends here, with no fallback to Avx2Kernel.
  if (!EngineSupported(resolved)) return nullptr;
  switch (resolved) {
    case RenderEngine::Avx2: return &Avx2Kernel;
    case RenderEngine::Avx512: return &Avx512Kernel;
    default: return nullptr;
  }
}
