#include "app/pictureopener.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImageReader>
#include <QMessageBox>
#include <QMimeData>
#include <QWidget>
#include <algorithm>
#include <string>

#include "picture/picturetext.h"
#include "picture/pngcheck.h"
#include "picture/pngwriter.h"

namespace {

// The first local file of a drag, if any.
QString DraggedFile(const QMimeData* data) {
  const QList<QUrl> urls = data->urls();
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
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return Refuse(fileName, file.errorString() + QStringLiteral("."));
  QByteArray bytes = file.readAll();
  const std::string problem = CheckPngStructure(bytes.toStdString());
  if (!problem.empty())
    return Refuse(fileName, QStringLiteral("it is %1.").arg(QString::fromStdString(problem)));

  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, "png");
  PngTextChunks found;
  for (const QString& key : reader.textKeys())
    found.emplace_back(key.toStdString(), reader.text(key).toUtf8().toStdString());
  // Text after the pixels is read only with them.
  if (std::none_of(found.begin(), found.end(),
                   [](const auto& c) { return c.first == FormulaKeyword; })) {
    const QImage image = reader.read();
    if (image.isNull())
      return Refuse(fileName, QStringLiteral("it is damaged: %1.").arg(reader.errorString()));
    for (const QString& key : image.textKeys())
      found.emplace_back(key.toStdString(), image.text(key).toUtf8().toStdString());
  }
  std::string formula, error;
  PlaneRegion region;
  if (!ReadDescription(found, Width, &formula, &region, &error))
    return Refuse(fileName, QString::fromStdString(error));
  emit LookFound(ReadLook(found));
  emit Opened(QString::fromStdString(formula), region);
  return true;
}
