#ifndef CHROMAPLANE_VIEW3D_GLTEXTURE_H
#define CHROMAPLANE_VIEW3D_GLTEXTURE_H

#include <QImage>
#include <QPointer>
#include <QtGui/qopengl.h>

#include <array>
#include <cstdint>
#include <memory>

class TOpenGL;

// Turns a picture into the OpenGL texture that the view's solids carry. Each slot keeps the
// pixels of its last conversion (Size × Size × 3 bytes, red, green, blue, bottom row first) and
// the texture object of its last upload. The view draws with slot 0.
class TGLTexture {
 public:
  static constexpr int SlotCount = 200;

  // size: width and height of the texture (the main window passes 512). Registers itself as
  // the texture that view draws with.
  TGLTexture(int size, TOpenGL* view);
  // Frees the pixel buffers and, while the view's context exists, the texture objects.
  ~TGLTexture();
  TGLTexture(const TGLTexture&) = delete;
  TGLTexture& operator=(const TGLTexture&) = delete;

  // Converts picture (any size and format) into slot and uploads it. True when the texture is
  // uploaded, or kept to be uploaded as soon as the view's context exists (the view was not
  // shown yet). False, with nothing changed, for a slot outside 0..SlotCount-1 or a null
  // picture; false after the pixels were kept when the view was released or destroyed.
  bool UpdateFromImage(const QImage& picture, int slot);
  // Stretches picture to Size × Size and stores it into the slot of the conversion under way
  // (CurrentSlot) in texture layout, replacing the slot's previous pixels. Returns the slot's
  // new buffer, or nullptr (nothing changed) for a null picture or a size below 1.
  const uint8_t* ConvertImage(const QImage& picture);
  // Uploads Size × Size pixels in texture layout as a new texture object of slot, deletes the
  // object it replaces, and leaves the new one bound. False, nothing done, for null pixels or
  // a bad slot. Before the view's context exists, the pixels are kept in the slot and uploaded
  // when it does (true); after the view was released or destroyed, false.
  bool UploadTexture(const uint8_t* pixels, int slot);

  // The texture object of the slot's last upload, or 0 (none yet, bad slot, no context).
  GLuint SlotTexture(int slot) const;
  // The slot's pixels in texture layout, or nullptr when the slot holds none.
  const uint8_t* SlotData(int slot) const;
  int GetSize() const { return Size; }

  // Called by the view with its context current: a new context holds none of the slots'
  // objects, so every slot that has pixels is uploaded (again).
  void ContextCreated();
  // Called by the view with its context current, before the context goes: deletes the objects.
  void ContextLost();
  // Called by the view's destructor.
  void ViewGone();

 private:
  static bool ValidSlot(int slot) { return slot >= 0 && slot < SlotCount; }
  void Upload(int slot);

  QImage WorkBitmap;
  std::array<std::unique_ptr<uint8_t[]>, SlotCount> SlotPixels;
  int Size = 0;
  int CurrentSlot = 0;
  std::array<GLuint, SlotCount> SlotTextures{};
  QPointer<TOpenGL> View;
};

#endif
