#include "app/rootsoverlay.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointF>
#include <cmath>

#include "app/explorer.h"
#include "app/lookmenu.h"
#include "app/rendercoordinator.h"
#include "app/statusfields.h"
#include "app/timage.h"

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
}

void RootsOverlay::Clear() {
  ++Tickets;  // a search under way is for a picture no longer shown
  Markers_.clear();
  LayerImage = QImage();
  Layer->update();
}

void RootsOverlay::Update() {
  Clear();
  if (!Action->isChecked()) return;
  Region = Render->ViewRegion();
  Job->Request(Tickets, *Model, Region, ScreenWidth);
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
  if (best == nullptr) return QString();
  const double scale = 2.0 * Region.HalfWidth;
  const QString sign = best->Position.im < 0 && std::fabs(best->Position.im) >= 1e-13 * scale
                           ? QStringLiteral(" - ")
                           : QStringLiteral(" + ");
  return QStringLiteral("%1 of order %2 at %3%4%5i")
      .arg(best->Kind == FeatureKind::Zero ? QStringLiteral("zero") : QStringLiteral("pole"))
      .arg(best->Order)
      .arg(Part(best->Position.re, scale), sign, Part(std::fabs(best->Position.im), scale));
}

void RootsOverlay::Hover() {
  if (Markers_.empty() || Render->SphereOn) return;
  const QPointF at = Exploring->MouseAt();
  const QString text = Describe(at.x(), at.y());
  if (!text.isEmpty()) Status->Readout->setText(text);
}
