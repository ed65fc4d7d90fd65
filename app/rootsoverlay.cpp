#include "app/rootsoverlay.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointF>
#include <algorithm>
#include <cmath>

#include "app/explorer.h"
#include "app/lookmenu.h"
#include "app/rendercoordinator.h"
#include "app/riemannview.h"
#include "app/statusfields.h"
#include "app/timage.h"
#include "view3d/tsphereview.h"

namespace {

// Paints the marks' layer over the picture; the mouse goes through to the picture.
class MarksLayer : public QWidget {
 public:
  MarksLayer(QWidget* parent, const QImage* image) : QWidget(parent), Image(image) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("RootMarks"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (Image->isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, *Image);
  }

 private:
  const QImage* Image;
};

// Paints the marks of the zeros and poles over the sphere view, projected afresh at each paint
// through the view's eye and turn (the view asks for a paint on every turn), so that turning
// never searches again. A widget of its own over the GL picture keeps the marks out of the
// view's framebuffer, which the sphere's saves read: saved sphere pictures carry no marks.
class SphereMarksLayer : public QWidget {
 public:
  SphereMarksLayer(TSphereView* view, const RootsOverlay* roots) : QWidget(view), Roots(roots) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("SphereRootMarks"));
    setGeometry(view->rect());
    view->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    const std::vector<RootMarker> marks = Roots->SphereMarkers();
    if (marks.empty()) return;
    // The layer is square; the marks keep the flat picture's size for a view of the same size.
    const int side = std::max(width(), height());
    const std::vector<uint32_t> layer = RootMarkersLayer(side, marks);
    QPainter painter(this);
    painter.drawImage(0, 0,
                      QImage(reinterpret_cast<const uchar*>(layer.data()), side, side, side * 4,
                             QImage::Format_ARGB32_Premultiplied));
  }

 private:
  const RootsOverlay* Roots;
};

// A part of a position for the readout: 12 digits, and 0 for what lies within rounding of 0
// at the square's scale.
QString Part(double v, double scale) {
  if (std::fabs(v) < 1e-13 * scale) v = 0.0;
  return QString::number(v, 'g', 12);
}

}  // namespace

RootsJob::RootsJob(QObject* parent) : WorkerJob(parent) {}

RootsJob::~RootsJob() {
  Stop();
}

void RootsJob::Request(uint64_t ticket, const Chromaplane& model, const PlaneRegion& region,
                       int32_t width) {
  auto copy = std::make_shared<Chromaplane>(model);
  Give(ticket, width, false, [this, copy, region, width, ticket](uint64_t serial) {
    ZerosAndPoles found;
    if (FindZerosAndPoles(*copy, region, width, Control(), &found) != RenderOutcome::Complete)
      return;
    Post(serial, [this, ticket, found] { emit Found(ticket, found); });
  });
}

RootsOverlay::RootsOverlay(QMenu* menu, LookMenu* looks, QWidget* window, RenderCoordinator* render,
                           TImage* image, Explorer* exploring, StatusFields* status,
                           std::unique_ptr<Chromaplane>& model, int32_t screenWidth)
    : QObject(window),
      Render(render),
      Image(image),
      Exploring(exploring),
      Status(status),
      Model(model),
      ScreenWidth(screenWidth) {
  Action = new QAction(QStringLiteral("Zeros and poles"), this);
  Action->setObjectName(QStringLiteral("RootsAction"));
  Action->setCheckable(true);
  Action->setChecked(false);
  // Ctrl+Shift+Z is the formula box's redo.
  Action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  Action->setShortcutContext(Qt::WindowShortcut);
  window->addAction(Action);
  const QList<QAction*> entries = menu->actions();
  const qsizetype at = entries.indexOf(looks->LegendAction);
  menu->insertAction(at >= 0 && at + 1 < entries.size() ? entries[at + 1] : nullptr, Action);
  Job = new RootsJob(this);
  Layer = new MarksLayer(image, &LayerImage);
  Layer->setGeometry(image->rect());
  Layer->show();
  // Renders search while the marks are on; a picture rendered before that is searched apart.
  connect(Action, &QAction::toggled, render, [render](bool on) { render->FindRoots = on; });
  connect(Action, &QAction::toggled, this, &RootsOverlay::Update);
  // A pick of the user's, as the other look entries': the whole look now seen is remembered
  // (the marks themselves never are: every start begins without them).
  connect(Action, &QAction::triggered, looks, [looks](bool on) {
    PictureLook look = looks->Look;
    look.Roots = on;
    looks->Choose(look);
  });
  // An opened picture's look is shown whole, as its other overlays are: the marks come on when
  // its file says they were on, and go off when it does not, for the window then shows that
  // picture as it was saved; as with the others, this is not remembered.
  connect(looks, &LookMenu::Changed, Action,
          [this](const PictureLook& look) { Action->setChecked(look.Roots); });
  connect(render, &RenderCoordinator::Rendered, this, &RootsOverlay::Update);
  connect(exploring, &Explorer::RegionChosen, this, &RootsOverlay::Clear);
  connect(exploring, &Explorer::MouseMoved, this, &RootsOverlay::Hover);
  connect(Job, &RootsJob::Found, this, &RootsOverlay::Show);
  connect(render, &RenderCoordinator::RootsFound, this,
          [this](const PlaneRegion& region, int width,
                 const std::shared_ptr<const ZerosAndPoles>& found) {
            if (!Waiting || !Action->isChecked() || !(region == Region) || width != ScreenWidth)
              return;
            Waiting = false;
            if (found)
              Show(Tickets, *found);
            else
              Job->Request(Tickets, *Model, Region, ScreenWidth);
          });
  // On the sphere the marks are those found for the flat picture's square, the region the
  // window last searched (its outline is on the sphere too): searching the whole visible
  // hemisphere would mean a search over an unbounded part of the plane at every turn.
  if (render->Sphere != nullptr) {
    Sphere = render->Sphere->View;
    SphereLayer = new SphereMarksLayer(Sphere, this);
    SphereLayer->show();
    connect(Sphere, &TSphereView::ViewChanged, SphereLayer, qOverload<>(&QWidget::update));
    connect(Sphere, &TSphereView::ViewChanged, this, &RootsOverlay::HoverOnSphere);
    connect(Sphere, &TSphereView::MouseMoved, this, &RootsOverlay::HoverOnSphere);
  }
}

void RootsOverlay::Clear() {
  ++Tickets;  // a search under way is for a picture no longer shown
  Waiting = false;
  Markers_.clear();
  LayerImage = QImage();
  Layer->update();
  if (SphereLayer != nullptr) SphereLayer->update();
}

void RootsOverlay::Update() {
  Clear();
  if (!Action->isChecked()) return;
  Region = Render->ViewRegion();
  bool coming = false;
  const std::shared_ptr<const ZerosAndPoles> searched =
      Render->RootsOf(Region, ScreenWidth, &coming);
  if (searched) {
    Show(Tickets, *searched);
  } else if (coming) {
    Waiting = true;
  } else {
    Job->Request(Tickets, *Model, Region, ScreenWidth);
  }
}

void RootsOverlay::Show(uint64_t ticket, const ZerosAndPoles& found) {
  if (ticket != Tickets || !Action->isChecked()) return;
  Found = found;
  Markers_ = PlaceRootMarkers(found, Region, ScreenWidth);
  const std::vector<uint32_t> layer = RootMarkersLayer(ScreenWidth, Markers_);
  LayerImage = QImage(reinterpret_cast<const uchar*>(layer.data()), ScreenWidth, ScreenWidth,
                      ScreenWidth * 4, QImage::Format_ARGB32_Premultiplied)
                   .copy();
  Layer->setGeometry(Image->rect());
  Layer->raise();
  Layer->update();
  if (SphereLayer != nullptr) {
    SphereLayer->raise();
    SphereLayer->update();
  }
  emit MarkersShown();
  Hover();
}

QString RootsOverlay::Describe(double x, double y) const {
  const RootMarker* m = MarkerAt(Markers_, ScreenWidth, x, y);
  if (m == nullptr) return QString();
  // The feature of the mark: the marks are the features inside the picture, in order.
  const double span = (ScreenWidth - 1) / (2.0 * Region.HalfWidth);
  const double re = Region.Right() - m->X / span, im = Region.Top() - m->Y / span;
  const ZeroOrPole* best = nullptr;
  for (const ZeroOrPole& f : Found.Features)
    if (best == nullptr || std::hypot(f.Position.re - re, f.Position.im - im) <
                               std::hypot(best->Position.re - re, best->Position.im - im))
      best = &f;
  return best == nullptr ? QString() : FeatureText(*best);
}

QString RootsOverlay::FeatureText(const ZeroOrPole& feature) const {
  const double scale = 2.0 * Region.HalfWidth;
  const QString sign = feature.Position.im < 0 && std::fabs(feature.Position.im) >= 1e-13 * scale
                           ? QStringLiteral(" - ")
                           : QStringLiteral(" + ");
  return QStringLiteral("%1 of order %2 at %3%4%5i")
      .arg(feature.Kind == FeatureKind::Zero ? QStringLiteral("zero") : QStringLiteral("pole"))
      .arg(feature.Order)
      .arg(Part(feature.Position.re, scale), sign, Part(std::fabs(feature.Position.im), scale));
}

std::vector<const ZeroOrPole*> RootsOverlay::SphereFeatures(std::vector<RootMarker>* marks) const {
  std::vector<const ZeroOrPole*> shown;
  if (Sphere == nullptr || Markers_.empty() || !Render->SphereOn) return shown;
  // The features that have marks on the flat picture, so that both views mark the same ones.
  const double span = (ScreenWidth - 1) / (2.0 * Region.HalfWidth);
  for (const ZeroOrPole& f : Found.Features) {
    const double px = (Region.Right() - f.Position.re) * span;
    const double py = (Region.Top() - f.Position.im) * span;
    if (px < -0.5 || py < -0.5 || px > ScreenWidth - 0.5 || py > ScreenWidth - 0.5) continue;
    double x, y;
    if (!ScreenPositionOf(Sphere->Camera(), Sphere->Orientation(), f.Position, &x, &y)) continue;
    // Widget coordinates have pixel centres at half steps, the marks at whole numbers.
    marks->push_back({f.Kind, f.Order, x - 0.5, y - 0.5});
    shown.push_back(&f);
  }
  return shown;
}

std::vector<RootMarker> RootsOverlay::SphereMarkers() const {
  std::vector<RootMarker> marks;
  SphereFeatures(&marks);
  return marks;
}

QString RootsOverlay::DescribeOnSphere(double x, double y) const {
  std::vector<RootMarker> marks;
  const std::vector<const ZeroOrPole*> shown = SphereFeatures(&marks);
  const int side = std::max(Sphere != nullptr ? std::max(Sphere->width(), Sphere->height()) : 0, 2);
  const RootMarker* m = MarkerAt(marks, side, x - 0.5, y - 0.5);
  return m == nullptr ? QString() : FeatureText(*shown[m - marks.data()]);
}

void RootsOverlay::Hover() {
  if (Markers_.empty() || Render->SphereOn) return;
  const QPointF at = Exploring->MouseAt();
  const QString text = Describe(at.x(), at.y());
  if (!text.isEmpty()) Status->Readout->setText(text);
}

void RootsOverlay::HoverOnSphere() {
  // After the sphere's own readout of the point under the mouse, which this replaces on a mark.
  const QPointF at = Sphere->MouseAt();
  if (at.x() < 0) return;
  const QString text = DescribeOnSphere(at.x(), at.y());
  if (!text.isEmpty()) Status->Readout->setText(text);
}
