/*
 * Builds a landscape surface in the background from a copy of the model: height grid, then meshes,
 * then picture. The same steps may run twice, first small and then at full size, and each finished
 * surface is posted back as a Finished signal. A step that does not complete ends its pass with
 * nothing posted.
 */
#include "app/landscapejob.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "model/picturerender.h"

LandscapeJob::LandscapeJob(QObject* parent) : WorkerJob(parent) {}

LandscapeJob::~LandscapeJob() {
  Stop();
}

void LandscapeJob::Request(const Chromaplane& model, HeightScaling scaling, int32_t gridSize,
                           int32_t textureWidth) {
  // The earlier request is stopped before the new one is given.
  Stop();
  auto copy = std::make_shared<Chromaplane>(model);
  const bool coarseFirst = CoarseFirst();
  Give(0, gridSize, false,
       [this, copy, scaling, gridSize, textureWidth, coarseFirst](uint64_t serial) {
         const auto started = std::chrono::steady_clock::now();
         const RenderControl control = Control();
         const auto make = [&](int32_t size, int32_t width, bool coarse) {
           auto surface = std::make_shared<LandscapeSurface>();
           if (ComputeHeightGrid(*copy, size, scaling, control, &surface->Grid) !=
               RenderOutcome::Complete)
             return;
           BuildLandscapeMesh(surface->Grid, &surface->Mesh);
           BuildOrbitMesh(surface->Grid, &surface->OrbitMesh);
           std::unique_ptr<uint32_t[]> pixels;
           std::string error;
           // Without memory for the picture the view keeps the surface it has.
           if (RenderSquare(*copy, width, control, {}, &pixels, &error) != PictureResult::Done)
             return;
           surface->Texture = std::shared_ptr<const uint32_t[]>(std::move(pixels));
           surface->TextureWidth = width;
           const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count();
           // The surface turns const here: the work no longer changes it once it is handed over.
           Post(serial, [this, ms, coarse,
                         surface = std::shared_ptr<const LandscapeSurface>(std::move(surface))] {
             // Coarse times are not passed to Took. The clock starts once for both passes, so the
             // full surface's time includes the coarse one before it.
             if (!coarse) Took(ms);
             emit Finished(surface, ms, coarse);
           });
         };
         // The lower bounds matter for small sizes: a texture narrower than CoarseStep would
         // divide to 0 and is made 1 wide.
         if (coarseFirst)
           make(std::max(gridSize / CoarseStep, MinLandscapeGrid),
                std::max(textureWidth / CoarseStep, 1), true);
         // A cancel during the coarse pass skips the full one.
         if (!CancelFlag()->load()) make(gridSize, textureWidth, false);
       });
}
