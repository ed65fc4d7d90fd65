#include "app/pictureimage.h"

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
