#include "app/statusfields.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QStatusBar>
#include <algorithm>

#include "app/elidedlabel.h"
#include "app/readout.h"

namespace {

// How QStatusBar lays itself out: the message is drawn from 6 pixels in up to 2 pixels before
// the first field, the fields stand 6 pixels apart, and the last one ends at the bar's right
// edge.
constexpr int MessageLeft = 6;
constexpr int MessageGap = 2;
constexpr int FieldSpacing = 6;

int TextWidth(const QLabel* field, const QString& text) {
  return field->fontMetrics().horizontalAdvance(text);
}

QStringList FromStd(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& text : texts) list << QString::fromStdString(text);
  return list;
}

}  // namespace

StatusFields::StatusFields(QStatusBar* bar)
    : QObject(bar),
      Error(new ElidedLabel(bar)),
      Region(new ElidedLabel(bar)),
      Readout(new ElidedLabel(bar)),
      Bar(bar) {
  // Permanent widgets, so that the render time and other messages do not hide them.
  Bar->addPermanentWidget(Region);
  Bar->addPermanentWidget(Readout);
  Bar->addPermanentWidget(Error);
  connect(Bar, &QStatusBar::messageChanged, this, &StatusFields::Fit);
  Fit();
}

void StatusFields::ShowCompileResult(const QString& message) {
  ErrorText = message;
  Error->setToolTip(message);
  Fit();
}

void StatusFields::ShowRegion(const PlaneRegion& region, int32_t width) {
  RegionTexts.clear();
  if (!region.IsDefault()) RegionTexts = FromStd(RegionVariants(region, width));
  Region->setToolTip(RegionTexts.value(0));
  Fit();
}

void StatusFields::ShowReadout(DdComplex z, Complex f, const PlaneRegion& region, int32_t width) {
  ReadoutTexts = FromStd(ReadoutVariants(z, f, CoordinateDigits(region, width)));
  Readout->setToolTip(ReadoutTexts.value(0));
  SetCopyText(QString::fromStdString(ReadoutCopyText(z, f)));
  Fit();
}

void StatusFields::ShowReadout(Complex z, Complex f, const PlaneRegion& region, int32_t width) {
  ReadoutTexts = FromStd(ReadoutVariants(z, f, CoordinateDigits(region, width)));
  Readout->setToolTip(ReadoutTexts.value(0));
  SetCopyText(QString::fromStdString(ReadoutCopyText(z, f)));
  Fit();
}

void StatusFields::ShowReadoutTexts(const std::vector<std::string>& texts) {
  ReadoutTexts = FromStd(texts);
  Readout->setToolTip(ReadoutTexts.value(0));
  SetCopyText(QString());
  Fit();
}

void StatusFields::ClearReadout() {
  ReadoutTexts.clear();
  Readout->setToolTip(QString());
  SetCopyText(QString());
  Fit();
}

// Ctrl+C belongs to the control with the focus (the formula box, as a rule) everywhere but over
// the picture, where the mouse points at the value to copy. The keys reach the focus, not the
// picture, so they are watched for the whole application, and only while the value is there.
void StatusFields::SetCopyText(const QString& text) {
  const bool watching = !CopyText.isEmpty();
  CopyText = text;
  if (watching == !text.isEmpty()) return;
  if (watching)
    qApp->removeEventFilter(this);
  else
    qApp->installEventFilter(this);
}

bool StatusFields::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && !CopyText.isEmpty() &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    const QWidget* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == Bar->window()) {
      QGuiApplication::clipboard()->setText(CopyText);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void StatusFields::Fit() {
  int room = Bar->width() - MessageLeft - MessageGap -
             Bar->fontMetrics().horizontalAdvance(Bar->currentMessage());
  const QStringList error = ErrorText.isEmpty() ? QStringList() : QStringList{ErrorText};
  const std::pair<QLabel*, const QStringList*> fields[] = {
      {Readout, &ReadoutTexts}, {Region, &RegionTexts}, {Error, &error}};
  for (const auto& [field, list] : fields) {
    const QStringList& texts = *list;
    // A field out of sight keeps its whole text.
    const bool shown = !texts.isEmpty() && (field != Region || ReadoutTexts.isEmpty());
    field->setVisible(shown);
    if (!shown) {
      field->setText(texts.value(0));
      continue;
    }
    const auto fits = std::find_if(texts.begin(), texts.end(), [&](const QString& text) {
      return TextWidth(field, text) <= room;
    });
    // As a last resort the shortest text is cut short with an ellipsis.
    const QString text = fits != texts.end() ? *fits
                                             : field->fontMetrics().elidedText(
                                                   texts.back(), Qt::ElideRight, std::max(0, room));
    field->setText(text);
    const int width = std::max(0, std::min(room, TextWidth(field, text)));
    field->setMaximumWidth(width);
    room -= width + FieldSpacing;
  }
  // At once rather than at the next pass of the event loop: the bar draws its message up to
  // the first field, which must not stand where a shorter message left it meanwhile.
  if (Bar->layout() != nullptr) Bar->layout()->activate();
}
