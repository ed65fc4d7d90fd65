#include "app/landscapeview.h"

#include <QAction>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "app/landscapejob.h"
#include "app/statusfields.h"
#include "view3d/tlandscapeview.h"

LandscapeView::LandscapeView(QWidget* panel, QWidget* window, int32_t textureWidth)
    : QObject(window),
      View(new TLandscapeView(panel)),
      LandscapeAction(new QAction(QStringLiteral("&Landscape"), window)),
      Job(new LandscapeJob(this)),
      TextureWidth(textureWidth) {
  View->hide();
  LandscapeAction->setCheckable(true);
  LandscapeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  LandscapeAction->setShortcutContext(Qt::WindowShortcut);
  window->addAction(LandscapeAction);
  connect(Job, &LandscapeJob::Finished, this,
          [this](std::shared_ptr<const LandscapeSurface> surface, qint64 ms, bool coarse) {
            View->SetSurface(std::move(surface));
            if (!coarse) emit SurfaceShown(ms);
          });
}

void LandscapeView::SetShown(bool shown) {
  View->setVisible(shown);
  if (LandscapeAction->isChecked() != shown) LandscapeAction->setChecked(shown);
  // The formula may change while the view is off; its surface is made when the view comes
  // back.
  if (!shown) {
    // A surface stopped half-way is made again when the view comes back.
    if (Job->Busy()) HaveSource = false;
    Job->Stop();
  }
}

void LandscapeView::Update(const Chromaplane& model) {
  const ColourOptions colours = model.RenderColours();
  if (HaveSource && model.Compiler.Source == Source && model.Region() == Region &&
      Scaling == SourceScaling && colours.Kind == Colours.Kind &&
      colours.PhaseLines == Colours.PhaseLines && colours.GridStep == Colours.GridStep)
    return;
  Source = model.Compiler.Source;
  Colours = colours;
  Region = model.Region();
  SourceScaling = Scaling;
  HaveSource = true;
  Job->Request(model, Scaling, GridSize, TextureWidth);
}

void LandscapeView::ShowReadout(const zCompiler& program, StatusFields* status) const {
  const QPointF at = View->MouseAt();
  LandscapeHit hit;
  if (!View->isVisible() || at.x() < 0 || !View->PointAt(at, &hit)) {
    status->ClearReadout();
    return;
  }
  // A copy evaluates, so that the model's error flag stays the compiler's.
  zCompiler probe = program;
  const Complex f = probe.Evaluate(hit.Z);
  // As many digits as tell the points of the picture's neighbouring texels apart.
  status->ShowReadout(hit.Z, f, View->Surface()->Grid.Region, TextureWidth);
}

bool LandscapeView::Shown(const std::string& fileName, std::shared_ptr<const uint32_t[]>* pixels,
                          int32_t* width, std::string* error) {
  // The whole mesh, also in the middle of a turn.
  View->Settle();
  const QImage shown = View->grabFramebuffer().convertToFormat(QImage::Format_RGBX8888);
  *width = shown.width();
  if (!View->HasSurface() || *width < 1 || shown.height() != *width) {
    *error = "Cannot write \"" + fileName + "\": the view has no picture";
    return false;
  }
  std::shared_ptr<uint32_t[]> copy(new uint32_t[size_t(*width) * size_t(*width)]);
  // RGBX bytes in memory are red, green, blue, 255: packed pixels as they are.
  for (int32_t r = 0; r < *width; ++r)
    std::copy_n(reinterpret_cast<const uint32_t*>(shown.constScanLine(r)), *width,
                copy.get() + size_t(r) * size_t(*width));
  *pixels = std::move(copy);
  return true;
}

void LandscapeView::DescribeView(PictureDescription* picture) const {
  picture->Landscape =
      WriteLandscapeView(View->Camera().Elevation, View->Camera().Azimuth, SourceScaling);
}

void LandscapeView::OpenView(double elevation, double azimuth, HeightScaling scaling) {
  View->SetView(elevation, azimuth);
  Scaling = scaling;
}
