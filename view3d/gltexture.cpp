#include "view3d/gltexture.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Qt's smooth scaling first copies the whole picture into 32 bits per pixel: a quarter of a
// gigabyte for a picture saved at 8192. A 24-bit picture of more than twice the texture size
// is therefore first averaged over blocks of whole pixels, a row at a time, down to less than
// twice the size; Qt scales that small picture the rest of the way.
QImage ReduceLarge(const QImage& picture, int size) {
  const int fx = picture.width() / size, fy = picture.height() / size;
  const bool bytes24 =
      picture.format() == QImage::Format_BGR888 || picture.format() == QImage::Format_RGB888;
  if (!bytes24 || (fx < 2 && fy < 2)) return picture;
  const int kx = std::max(fx, 1), ky = std::max(fy, 1);
  const int w = picture.width() / kx, h = picture.height() / ky;
  QImage reduced(w, h, picture.format());
  if (reduced.isNull()) return picture;
  std::vector<uint32_t> sums(static_cast<size_t>(w) * 3);
  const uint32_t block = static_cast<uint32_t>(kx) * static_cast<uint32_t>(ky);
  for (int y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (int dy = 0; dy < ky; ++dy) {
      const uchar* line = picture.constScanLine(y * ky + dy);
      for (int x = 0; x < w; ++x) {
        const uchar* p = line + static_cast<size_t>(x) * kx * 3;
        for (int dx = 0; dx < kx; ++dx, p += 3) {
          sums[3 * x] += p[0];
          sums[3 * x + 1] += p[1];
          sums[3 * x + 2] += p[2];
        }
      }
    }
    uchar* out = reduced.scanLine(y);
    for (size_t i = 0; i < sums.size(); ++i)
      out[i] = static_cast<uchar>((sums[i] + block / 2) / block);
  }
  return reduced;
}

}  // namespace

TGLTexture::TGLTexture(int size) : Size(size) {
  if (Size > 0) WorkBitmap = QImage(Size, Size, QImage::Format_BGR888);
}

bool TGLTexture::UpdateFromImage(const QImage& picture, int slot) {
  // A slot outside the table addresses nothing: refused rather than written out of bounds.
  if (!ValidSlot(slot)) return false;
  CurrentSlot = slot;
  return ConvertImage(picture) != nullptr;
}

const uint8_t* TGLTexture::ConvertImage(const QImage& picture) {
  // A null picture has nothing to draw; the slot keeps what it had.
  if (picture.isNull() || Size < 1 || !ValidSlot(CurrentSlot)) return nullptr;
  if (picture.size() == QSize(Size, Size))
    WorkBitmap = picture.convertToFormat(QImage::Format_BGR888);
  else
    WorkBitmap = ReduceLarge(picture, Size)
                     .scaled(Size, Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_BGR888);

  const size_t rowBytes = static_cast<size_t>(Size) * 3;
  auto pixels = std::make_unique<uint8_t[]>(rowBytes * static_cast<size_t>(Size));
  // GL's first row is the bottom one: the picture's rows go in reverse order, and each pixel's
  // bytes turn from blue, green, red into red, green, blue.
  for (int i = 0; i < Size; ++i) {
    uint8_t* row = pixels.get() + static_cast<size_t>(Size - 1 - i) * rowBytes;
    std::memcpy(row, WorkBitmap.constScanLine(i), rowBytes);
    for (size_t p = 0; p < rowBytes; p += 3) std::swap(row[p], row[p + 2]);
  }
  const size_t index = static_cast<size_t>(CurrentSlot);
  SlotPixels[index] = std::move(pixels);
  SlotPending[index] = true;
  return SlotPixels[index].get();
}

bool TGLTexture::UploadTexture(const uint8_t* pixels, int slot) {
  if (pixels == nullptr || !ValidSlot(slot) || Size < 1) return false;
  auto& kept = SlotPixels[static_cast<size_t>(slot)];
  if (pixels != kept.get()) {
    // The slot keeps its own copy so that a later context can be given it again.
    const size_t bytes = static_cast<size_t>(Size) * Size * 3;
    auto copy = std::make_unique<uint8_t[]>(bytes);
    std::memcpy(copy.get(), pixels, bytes);
    kept = std::move(copy);
  }
  Upload(slot);
  return true;
}

int TGLTexture::UploadPending() {
  int uploaded = 0;
  for (int slot = 0; slot < SlotCount; ++slot) {
    if (!SlotPending[static_cast<size_t>(slot)]) continue;
    Upload(slot);
    ++uploaded;
  }
  return uploaded;
}

void TGLTexture::Upload(int slot) {
  const size_t index = static_cast<size_t>(slot);
  SlotPending[index] = false;
  const GLuint replaced = SlotTextures[index];
  GLuint name = 0;
  glGenTextures(1, &name);
  SlotTextures[index] = name;
  // The replaced object is deleted after the new name exists, so every upload gets a name of
  // its own and objects do not pile up over thousands of renders.
  if (replaced != 0) glDeleteTextures(1, &replaced);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Rows are packed without padding; for sizes whose rows are not a multiple of 4 bytes (never
  // 512) the unpack alignment is lowered for this call only.
  const bool packed = (Size * 3) % 4 != 0;
  GLint alignment = 4;
  if (packed) {
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  glTexImage2D(GL_TEXTURE_2D, 0, 3, Size, Size, 0, GL_RGB, GL_UNSIGNED_BYTE,
               SlotPixels[index].get());
  if (packed) glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void TGLTexture::DeleteObjects() {
  for (GLuint& name : SlotTextures) {
    if (name != 0) glDeleteTextures(1, &name);
  }
  ForgetObjects();
}

void TGLTexture::ForgetObjects() {
  SlotTextures.fill(0);
  for (size_t index = 0; index < SlotPixels.size(); ++index)
    SlotPending[index] = SlotPixels[index] != nullptr;
}

GLuint TGLTexture::SlotTexture(int slot) const {
  return ValidSlot(slot) ? SlotTextures[static_cast<size_t>(slot)] : 0;
}

const uint8_t* TGLTexture::SlotData(int slot) const {
  return ValidSlot(slot) ? SlotPixels[static_cast<size_t>(slot)].get() : nullptr;
}

bool TGLTexture::Pending(int slot) const {
  return ValidSlot(slot) && SlotPending[static_cast<size_t>(slot)];
}
