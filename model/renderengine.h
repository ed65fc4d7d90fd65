#ifndef CHROMAPLANE_MODEL_RENDERENGINE_H
#define CHROMAPLANE_MODEL_RENDERENGINE_H

#include <string>

struct VectorKernel;

// Which code evaluates and colours the pixels of a render. All give the same picture; they
// differ in speed and in the processors they need.
enum class RenderEngine {
  Auto,    // the fastest kernel this processor runs, else the scalar loop
  Scalar,  // one point at a time through the formula's own evaluator: the reference
  Avx2,    // blocks of points, 4 lanes (AVX2 and FMA)
  Avx512,  // blocks of points, 8 lanes (AVX-512 F and DQ)
};

// "auto", "scalar", "avx2", "avx512".
const char* EngineName(RenderEngine engine);
// The engine named by text (one of the names above); false, engine unchanged, for any other.
bool ParseEngine(const std::string& text, RenderEngine* engine);
// Whether this processor runs the engine; Auto and Scalar always.
bool EngineSupported(RenderEngine engine);
// The engine that Auto stands for on this processor; any other engine unchanged.
RenderEngine ResolveEngine(RenderEngine engine);
// The kernel of a vector engine this processor runs (Auto resolved first); nullptr for the
// scalar engine and for an engine the processor lacks.
const VectorKernel* KernelFor(RenderEngine engine);

#endif
