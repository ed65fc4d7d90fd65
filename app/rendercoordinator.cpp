#include "app/rendercoordinator.h"

#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

#include "app/chromaplaneapplication.h"
#include "app/explorer.h"
#include "app/landscapeview.h"
#include "app/readout.h"
#include "app/renderjob.h"
#include "app/renderprogress.h"
#include "app/riemannview.h"
#include "app/statusfields.h"
#include "app/timage.h"
#include "app/tpanel.h"
#include "formula/ddevaluator.h"
#include "overlay/overlay.h"
#include "picture/picturetext.h"
#include "view3d/gltexture.h"
#include "view3d/tlandscapeview.h"
#include "view3d/topengl.h"
#include "view3d/tsphereview.h"

bool RenderCoordinator::RenderBusy = false;

RenderCoordinator::RenderCoordinator(const PanelParts& parts, int32_t screenWidth)
    : QObject(parts.Window),
      Jobs(new RenderJob(this)),
      Progress(new RenderProgress(parts.Window, Jobs)),
      Parts(parts),
      ScreenWidth(screenWidth) {
  connect(Jobs, &RenderJob::Finished, this, &RenderCoordinator::ShowPicture);
  connect(Jobs, &RenderJob::Failed, this, &RenderCoordinator::RenderFailed);
  connect(Jobs, &RenderJob::Saved, this,
          [this](PictureResult result, const QString& error) { emit Saved(result, error); });
  connect(Jobs, &RenderJob::Done, this, &RenderCoordinator::RenderDone);
  connect(Jobs, &RenderJob::RootsFound, this,
          [this](std::shared_ptr<const ZerosAndPoles> found, uint64_t ticket) {
            if (ticket != ShownTicket || !ShownRootsComing) return;
            ShownRootsComing = false;
            ShownRoots = found;
            emit RootsFound(Parts.PictureRegion, Parts.PixelsWidth, found);
          });
  RenderingNotice.setSingleShot(true);
  RenderingNotice.setInterval(100);
  connect(&RenderingNotice, &QTimer::timeout, this, [this] {
    if (!ViewIsPicture) Parts.Bar->showMessage(QStringLiteral("Rendering\u2026"));
  });

  // The animation runs from the start, where there is a view to run it.
  Parts.Animating = Parts.OpenGL != nullptr;
  Parts.Image->setVisible(!Parts.Animating);
  IdleTimer.setInterval(0);
  connect(&IdleTimer, &QTimer::timeout, this, [this] {
    bool done = false;
    if (Parts.OpenGL != nullptr) Parts.OpenGL->AppIdle(Parts.Window, done);
  });
  if (Parts.Animating) IdleTimer.start();
  if (Parts.OpenGL != nullptr) SetUpSphere();
  if (Parts.OpenGL != nullptr) SetUpLandscape();
}

RenderCoordinator::~RenderCoordinator() {
  IdleTimer.stop();
  Jobs->Stop();
  // The guard is the process's: a window that goes while its render runs must not leave it set.
  if (BusyIsMine) RenderBusy = false;
  if (BusyWaitCursor) QApplication::restoreOverrideCursor();
}

// The Riemann sphere shares the panel with the solids, and needs GL as they do.
void RenderCoordinator::SetUpSphere() {
  Sphere = new RiemannView(Parts.Panel, Parts.Window);
  connect(Sphere->SphereAction, &QAction::toggled, this, &RenderCoordinator::SetSphereView);
  connect(Sphere->View, &TSphereView::MouseMoved, this, &RenderCoordinator::ShowReadout);
  connect(Sphere->View, &TSphereView::ViewChanged, this, &RenderCoordinator::ShowReadout);
  connect(Sphere, &RiemannView::MapShown, this, [this](qint64 ms) {
    SphereMessage = QStringLiteral("Sphere render time: %1 ms").arg(ms);
    Parts.Bar->showMessage(SphereMessage);
    ShowReadout();
  });
}

bool RenderCoordinator::RenderPicture(int32_t W) {
  // The sphere follows the formula even when the flat render has to wait.
  if (SphereOn) Sphere->Update(Model());
  if (LandscapeOn) Landscape->Update(Model());
  return StartRender(W, QString());
}

bool RenderCoordinator::SavePicture(int32_t W, const QString& fileName) {
  if (!StartRender(W, fileName)) return false;
  WaitCursor();
  return true;
}

void RenderCoordinator::WaitCursor() {
  // Large widths take long; the cursor says the window is busy, not hung.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  BusyWaitCursor = true;
}

bool RenderCoordinator::SaveSphere(const QString& fileName) {
  return SaveView(fileName, false);
}

bool RenderCoordinator::SaveLandscape(const QString& fileName) {
  return SaveView(fileName, true);
}

bool RenderCoordinator::SaveShownView(const QString& fileName) {
  return SaveView(fileName, LandscapeOn);
}

bool RenderCoordinator::SaveView(const QString& fileName, bool landscape) {
  if (RenderBusy) return false;
  // The sphere and the landscape are saved as the user sees them, at the panel's size: no width
  // to ask. The pixels are taken here, where the view draws; the writing is the job's.
  RenderRequest request{Model(), 0};
  std::string error;
  const std::string name = fileName.toStdString();
  const bool shown = landscape ? Landscape->Shown(name, &request.Ready, &request.Width, &error)
                               : Sphere->Shown(name, &request.Ready, &request.Width, &error);
  if (!shown) {
    emit Saved(PictureResult::Failed, QString::fromStdString(error));
    return false;
  }
  request.SaveTo = fileName.toStdString();
  // The colours the view shows; the overlays belong to the flat view and are neither drawn
  // over the sphere or the landscape nor said of them.
  PictureLook colours;
  colours.Colours = Look_.Colours;
  request.Description = {QString::fromStdU16String(Model().Compiler.Source).toStdString(),
                         Model().Region(), colours};
  request.Description.Parameters = Model().Parameters();
  if (landscape)
    Landscape->DescribeView(&request.Description);
  else
    Sphere->DescribeView(&request.Description);
  Start(std::move(request), fileName);
  WaitCursor();
  return true;
}

bool RenderCoordinator::StartRender(int32_t W, const QString& saveTo) {
  if (RenderBusy) return false;
  if (W < 1 || W > Chromaplane::MaxWidth) {
    Parts.Pixels.reset();
    Parts.PixelsWidth = 0;
    throw std::length_error("A picture must be from 1 to " + std::to_string(Chromaplane::MaxWidth) +
                            " pixels wide; " + std::to_string(W) + " cannot be rendered.");
  }
  RenderRequest request{Model(), W};
  request.FindRoots = FindRoots && W == ScreenWidth;
  if (!saveTo.isEmpty()) {
    request.FindRoots = Look_.Roots;
    request.SaveTo = saveTo.toStdString();
    // The file remembers what it shows, so that opening it brings the formula and region back.
    request.Description = {QString::fromStdU16String(Model().Compiler.Source).toStdString(),
                           Model().Region(), Look_};
    request.Description.Parameters = Model().Parameters();
  }
  Start(std::move(request), saveTo);
  return true;
}

void RenderCoordinator::Start(RenderRequest request, const QString& saveTo) {
  // This request supersedes whatever exploring asked for: it shows the same region.
  Jobs->Stop();
  RenderBusy = true;
  BusyIsMine = true;
  BusyShown = false;
  IdleTimer.stop();
  // The formula must stay the one being rendered and saved until the render is over.
  Parts.Window->setAcceptDrops(false);
  const int32_t width = request.Width;
  request.Ticket = BusyTicket = ++Tickets;
  Jobs->Request(std::move(request));
  Progress->Begin(width, saveTo);
}

void RenderCoordinator::ShowPicture(const std::shared_ptr<RenderedPicture>& picture) {
  Parts.Image->SetPicture(picture->Picture);
  ShownRegion = picture->Region;
  ShownWidth = picture->Width;
  if (picture->Coarse) {
    ShowViewTransform();
    return;
  }
  Parts.Pixels = picture->Pixels;
  Parts.PixelsWidth = picture->Width;
  Parts.PictureRegion = picture->Region;
  ShownTicket = picture->Ticket;
  ShownRoots.reset();
  ShownRootsComing = picture->RootsComing;
  // A newer region may already be waiting: show this picture moved towards it meanwhile.
  ViewIsPicture = Parts.PictureRegion == Model().Region();
  if (!ViewIsPicture) ShowViewTransform();
  if (Parts.Animating) Parts.Texture->UpdateFromImage(Parts.Image->Picture(), 0);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - picture->Started)
                      .count();
  RenderingNotice.stop();
  FlatMessage = QStringLiteral("Render time: %1 ms").arg(ms) +
                QString::fromStdString(
                    PrecisionMarker(picture->Region, picture->Width, Model().RenderPrecision()));
  Parts.Bar->showMessage(FlatMessage);
  if (picture->Ticket == BusyTicket) {
    BusyShown = true;
    Model().CurrentPoint = picture->CurrentPoint;
    Model().CurrentValue = picture->CurrentValue;
    Model().PixelCount = picture->PixelCount;
    if (picture->EvaluationError) Model().Compiler.Error = true;
  } else {
    emit Rendered(Parts.PixelsWidth);
  }
  ShowStatusFields();
}

void RenderCoordinator::RenderFailed(PictureResult result, const QString& error, uint64_t ticket) {
  // Exploring drops what it cannot render; the next request tries again.
  if (ticket != BusyTicket) return;
  if (result == PictureResult::Cancelled) {
    Parts.Bar->showMessage(QStringLiteral("Render cancelled"));
    return;
  }
  ChromaplaneApplication::ShowException(
      QStringLiteral("The picture could not be rendered: %1.").arg(error));
}

void RenderCoordinator::RenderDone(uint64_t ticket) {
  if (ticket == BusyTicket && BusyIsMine) {
    RenderBusy = false;
    BusyIsMine = false;
    Progress->End();
    Parts.Window->setAcceptDrops(true);
    ResumeAnimation();
    if (BusyShown) emit Rendered(Parts.PixelsWidth);
    if (BusyWaitCursor) {
      BusyWaitCursor = false;
      QApplication::restoreOverrideCursor();
    }
  }
  if (!ViewIsPicture && !Jobs->Busy()) RequestView();
}

void RenderCoordinator::ResumeAnimation() {
  if (Parts.Animating && Parts.OpenGL != nullptr && !RenderBusy && !SphereOn && !LandscapeOn)
    IdleTimer.start();
}

void RenderCoordinator::SwitchView() {
  if (Parts.OpenGL == nullptr) {
    Parts.Bar->showMessage(Parts.NoViewMessage);
    return;
  }
  // Out of the sphere first, back to the view it replaced.
  if (SphereOn) {
    SetSphereView(false);
    return;
  }
  if (LandscapeOn) {
    SetLandscapeView(false);
    return;
  }
  Parts.Animating = !Parts.Animating;
  if (!Parts.Animating) {
    IdleTimer.stop();
    Parts.Image->show();
  } else {
    Parts.Image->hide();
    Parts.Texture->UpdateFromImage(Parts.Image->Picture(), 0);
    ResumeAnimation();
  }
  ShowStatusFields();
}

void RenderCoordinator::SetSphereView(bool on) {
  if (Sphere == nullptr || on == SphereOn) return;
  SphereOn = on;
  if (on) {
    PutLandscapeAway();
    // The animation stops where it is: its idle count and angle wait for the way back.
    IdleTimer.stop();
    Parts.OpenGL->hide();
    Parts.Image->hide();
    Sphere->ShowRegion(Model().Region());
    Sphere->Update(Model());
    Sphere->SetShown(true);
  } else {
    Sphere->SetShown(false);
    Parts.OpenGL->show();
    Parts.Image->setVisible(!Parts.Animating);
    ResumeAnimation();
    // The sphere's render time does not describe the picture that comes back.
    if (!SphereMessage.isEmpty() && Parts.Bar->currentMessage() == SphereMessage)
      Parts.Bar->showMessage(FlatMessage);
  }
  ShowStatusFields();
}

void RenderCoordinator::ShowLook(const PictureLook& look, bool recolour) {
  Look_ = look;
  Model().SetColours(Look_.Colours);
  ShowOverlay();
  if (!recolour || !Parts.Window->isVisible()) return;
  if (SphereOn) Sphere->Update(Model());
  if (LandscapeOn) Landscape->Update(Model());
  // As a new region does: the picture now shown waits for its new colours.
  ViewIsPicture = false;
  RequestView();
}

void RenderCoordinator::Redraw() {
  if (!Parts.Window->isVisible()) return;
  if (SphereOn) Sphere->Update(Model());
  ViewIsPicture = false;
  RequestView();
}

// The flat view's overlay for the region it shows; none when the look has none.
void RenderCoordinator::ShowOverlay() {
  if (!HasOverlay(Look_)) {
    if (!Parts.Image->Overlay().isNull()) Parts.Image->SetOverlay(QImage());
    return;
  }
  const std::vector<uint32_t> layer = OverlayLayer(ViewRegion(), ScreenWidth, Look_);
  const QImage overlay(reinterpret_cast<const uchar*>(layer.data()), ScreenWidth, ScreenWidth,
                       ScreenWidth * 4, QImage::Format_ARGB32_Premultiplied);
  Parts.Image->SetOverlay(overlay.copy());
}

std::shared_ptr<const ZerosAndPoles> RenderCoordinator::RootsOf(const PlaneRegion& region,
                                                                int32_t width, bool* coming) const {
  const bool shown = Parts.PixelsWidth == width && Parts.PictureRegion == region;
  *coming = shown && ShownRootsComing;
  return shown ? ShownRoots : nullptr;
}

PlaneRegion RenderCoordinator::ViewRegion() const {
  if (!ViewIsPicture || Parts.PixelsWidth < 2) return Model().Region();
  // A picture of another width is shown unscaled on the flat panel: it shows its top-left
  // part. The solids show all of it.
  if (!Parts.Animating && Parts.PixelsWidth != ScreenWidth)
    return TopLeftPart(Parts.PictureRegion, Parts.PixelsWidth, ScreenWidth);
  return Parts.PictureRegion;
}

void RenderCoordinator::ShowRegion(const PlaneRegion& region) {
  Model().SetRegion(region);
  if (LandscapeOn) Landscape->Update(Model());
  ViewIsPicture = false;
  ShowViewTransform();
  ShowStatusFields();
  RequestView();
}

void RenderCoordinator::OpenSphere(bool hasFront, Complex front) {
  OpenOnSphere = true;
  OpenHasFront = hasFront;
  OpenFront = front;
}

void RenderCoordinator::ShowOpened() {
  if (OpenOnSphere && Sphere != nullptr) {
    SetSphereView(true);
    if (OpenHasFront) Sphere->View->SetOrientation(ViewFrom(OpenFront.re, OpenFront.im));
  }
  OpenOnSphere = false;
  if (OpenOnLandscape && Landscape != nullptr) {
    Landscape->OpenView(OpenElevation, OpenAzimuth, OpenScaling);
    SetLandscapeView(true);
  }
  OpenOnLandscape = false;
  ViewIsPicture = false;
  ShowStatusFields();
  if (Parts.Window->isVisible()) RenderPicture(ScreenWidth);
}

void RenderCoordinator::RequestView() {
  RenderRequest request{Model(), ScreenWidth};
  request.Ticket = ++Tickets;
  request.Quick = true;
  request.FindRoots = FindRoots;
  Jobs->Request(std::move(request));
  RenderingNotice.start();
}

// Shows the picture in Image1 moved and scaled onto the region that the panel waits for.
void RenderCoordinator::ShowViewTransform() {
  Parts.Image->SetPictureTransform(
      Explorer::ViewTransform(ShownRegion, ShownWidth, Model().Region(), ScreenWidth));
}

void RenderCoordinator::ShowStatusFields() {
  ShowOverlay();
  if (SphereOn) Sphere->ShowRegion(Model().Region());
  Parts.Status->ShowRegion(ViewRegion(), ScreenWidth);
  if (Exploring != nullptr) Exploring->ShowView(ViewRegion());
  ShowReadout();
}

void RenderCoordinator::ShowReadout() {
  if (SphereOn) {
    Sphere->ShowReadout(Model().Compiler, Parts.Status);
    return;
  }
  if (LandscapeOn) {
    Landscape->ShowReadout(Model().Compiler, Parts.Status);
    return;
  }
  const PlaneRegion view = ViewRegion();
  const QPointF at = Exploring != nullptr ? Exploring->MouseAt() : QPointF(-1, -1);
  const int c = static_cast<int>(std::floor(at.x()));
  const int r = static_cast<int>(std::floor(at.y()));
  // A picture narrower than the panel leaves part of it empty.
  const int32_t shown = ViewIsPicture ? std::min(Parts.PixelsWidth, ScreenWidth) : ScreenWidth;
  if (!Parts.Pixels || !Parts.Image->isVisible() || c < 0 || r < 0 || c >= shown || r >= shown) {
    Parts.Status->ClearReadout();
    return;
  }
  if (DrawnInDoubleDouble(view, ScreenWidth, Model().RenderPrecision())) {
    DdComplex z;
    GridPointDd(view, c, r, ScreenWidth, &z.re, &z.im);
    Parts.Status->ShowReadout(z, DdToComplex(EvaluateDd(Model().Compiler, z)), view, ScreenWidth);
    return;
  }
  const Complex z = GridPoint(view, c, r, ScreenWidth);
  // A copy evaluates, so that the model's error flag stays the compiler's.
  zCompiler probe = Model().Compiler;
  Parts.Status->ShowReadout(z, probe.Evaluate(z), view, ScreenWidth);
}

// The landscape shares the panel with the solids and the sphere, and needs GL as they do.
void RenderCoordinator::SetUpLandscape() {
  Landscape = new LandscapeView(Parts.Panel, Parts.Window, ScreenWidth);
  connect(Landscape->LandscapeAction, &QAction::toggled, this,
          &RenderCoordinator::SetLandscapeView);
  connect(Landscape->View, &TLandscapeView::MouseMoved, this, &RenderCoordinator::ShowReadout);
  connect(Landscape->View, &TLandscapeView::ViewChanged, this, &RenderCoordinator::ShowReadout);
  connect(Landscape, &LandscapeView::SurfaceShown, this, [this](qint64 ms) {
    LandscapeMessage = QStringLiteral("Landscape render time: %1 ms").arg(ms);
    Parts.Bar->showMessage(LandscapeMessage);
    ShowReadout();
  });
}

void RenderCoordinator::PutSphereAway() {
  if (!SphereOn) return;
  SphereOn = false;
  Sphere->SetShown(false);
  ForgetViewMessage();
}

void RenderCoordinator::PutLandscapeAway() {
  if (!LandscapeOn) return;
  LandscapeOn = false;
  Landscape->SetShown(false);
  ForgetViewMessage();
}

// The render time of a view that went does not describe what the panel shows now.
void RenderCoordinator::ForgetViewMessage() {
  const QString shown = Parts.Bar->currentMessage();
  if ((!LandscapeMessage.isEmpty() && shown == LandscapeMessage) ||
      (!SphereMessage.isEmpty() && shown == SphereMessage))
    Parts.Bar->showMessage(FlatMessage);
}

void RenderCoordinator::SetLandscapeView(bool on) {
  if (Landscape == nullptr || on == LandscapeOn) return;
  if (on) {
    PutSphereAway();
    LandscapeOn = true;
    // The animation stops where it is: its idle count and angle wait for the way back.
    IdleTimer.stop();
    Parts.OpenGL->hide();
    Parts.Image->hide();
    Landscape->Update(Model());
    Landscape->SetShown(true);
  } else {
    LandscapeOn = false;
    Landscape->SetShown(false);
    Parts.OpenGL->show();
    Parts.Image->setVisible(!Parts.Animating);
    ResumeAnimation();
    ForgetViewMessage();
  }
  ShowStatusFields();
}

void RenderCoordinator::OpenLandscape(double elevation, double azimuth, HeightScaling scaling) {
  OpenOnLandscape = true;
  OpenElevation = elevation;
  OpenAzimuth = azimuth;
  OpenScaling = scaling;
}
