/*
 * Turns a dropped or named file into signals that bring a saved picture back. The event filter
 * accepts drags whose first URL is a local file and hands a dropped one to Open, which direct
 * callers use too. Open reads everything into locals and emits only once the whole read has
 * succeeded, so a refused file reaches no receiver.
 */
#include "app/pictureopener.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QWidget>
#include <string>

#include "picture/picturetext.h"

namespace {

// The first local file of a drag, if any.
QString DraggedFile(const QMimeData* data) {
  const QList<QUrl> urls = data->urls();
  // Only the first URL counts: a web link followed by a local file gives an empty string, which
  // means nothing to open.
  return !urls.isEmpty() && urls.front().isLocalFile() ? urls.front().toLocalFile() : QString();
}

}  // namespace

PictureOpener::PictureOpener(QWidget* window, int32_t width)
    : QObject(window), Window(window), Width(width) {
  Window->setAcceptDrops(true);
  Window->installEventFilter(this);
}

bool PictureOpener::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Window) return false;
  if (event->type() == QEvent::DragEnter) {
    auto* drag = static_cast<QDragEnterEvent*>(event);
    if (!DraggedFile(drag->mimeData()).isEmpty()) drag->acceptProposedAction();
    // Consumed even when not accepted, so the window's own handler never sees the drag.
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QString file = DraggedFile(drop->mimeData());
    if (file.isEmpty()) return true;
    drop->acceptProposedAction();
    Open(file);
    return true;
  }
  return false;
}

bool PictureOpener::Refuse(const QString& fileName, const QString& why) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Chromaplane"),
                  QStringLiteral("Cannot open \"%1\": %2").arg(fileName, why), QMessageBox::Ok,
                  Window);
  box.exec();
  return false;
}

bool PictureOpener::Open(const QString& fileName) {
  std::string formula, error;
  PlaneRegion region;
  PictureLook look;
  SavedSphereView view;
  ParameterSet parameters;
  if (!ReadPictureFile(QFile::encodeName(fileName).toStdString(), Width, &formula, &region, &error,
                       &look, &view, &parameters))
    return Refuse(fileName, QString::fromStdString(error));
  emit LookFound(look);
  emit ParametersFound(parameters);
  // A sphere picture that names no front point still emits, with HasFront false.
  if (!view.Projection.empty()) emit SphereViewFound(view.HasFront, view.Front);
  emit Opened(QString::fromStdString(formula), region);
  return true;
}
