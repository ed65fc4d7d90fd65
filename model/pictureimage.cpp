#include "model/pictureimage.h"

#include <QImageWriter>
#include <QSaveFile>

QImage PixelsToPicture(const uint32_t* pixels, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || pixels == nullptr) return {};
  QImage picture(width, height, QImage::Format_BGR888);
  if (picture.isNull()) return picture;
  for (int32_t r = 0; r < height; ++r) {
    // Rows are padded to 4 bytes, so each is written through its own scan line.
    uchar* line = picture.scanLine(r);
    const uint32_t* row = pixels + static_cast<size_t>(r) * static_cast<size_t>(width);
    for (int32_t c = 0; c < width; ++c) {
      const uint32_t p = row[c];
      line[3 * c] = static_cast<uchar>(p >> 16);
      line[3 * c + 1] = static_cast<uchar>(p >> 8);
      line[3 * c + 2] = static_cast<uchar>(p);
    }
  }
  return picture;
}

bool SavePicturePng(const QImage& picture, const QString& fileName, QString* error) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString());
    return false;
  }
  // The PNG writer turns both 24-bit layouts into 8-bit RGB row by row, without a second
  // copy of the picture; anything else is brought to 24 bits first.
  const bool direct = picture.format() == QImage::Format_BGR888 ||
                      picture.format() == QImage::Format_RGB888;
  QImageWriter writer(&file, "png");
  if (!writer.write(direct ? picture : picture.convertToFormat(QImage::Format_RGB888))) {
    *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, writer.errorString());
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString());
    return false;
  }
  return true;
}
