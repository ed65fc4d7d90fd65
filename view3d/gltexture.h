#ifndef CHROMAPLANE_VIEW3D_GLTEXTURE_H
#define CHROMAPLANE_VIEW3D_GLTEXTURE_H

#include <QtGui/qopengl.h>

#include <QImage>
#include <array>
#include <cstdint>
#include <memory>

// Turns a picture into the texture that the 3-D view's solids carry. Each of its slots keeps
// the pixels of its last conversion (Size × Size × 3 bytes: red, green, blue, bottom row first)
// and the name of the GL texture object made from them.
//
// Converting needs no GL context; the pixels wait in their slot until the next UploadPending.
// The GL operations (UploadTexture, UploadPending, DeleteObjects) work in the context that is
// current when they are called, and the texture names belong to that context: the owner (the
// view) calls them with its own context current and always the same one.
class TGLTexture {
 public:
  static constexpr int SlotCount = 200;

  // size: width and height of the texture (the main window passes 512). All slots empty.
  explicit TGLTexture(int size);
  // Frees the pixels. The texture objects are left to their context: the owner deletes them
  // (DeleteObjects) with that context current before it lets the texture go.
  ~TGLTexture() = default;
  TGLTexture(const TGLTexture&) = delete;
  TGLTexture& operator=(const TGLTexture&) = delete;

  // Converts picture (any size and format) into slot, to be uploaded by the next
  // UploadPending. True when converted; false, with nothing changed, for a slot outside
  // 0..SlotCount-1, a null picture or a size below 1.
  bool UpdateFromImage(const QImage& picture, int slot);
  // Stretches picture to Size × Size and stores it into the slot of the conversion under way
  // (CurrentSlot) in texture layout, replacing the slot's previous pixels, and marks the slot
  // for upload. Returns the slot's new buffer, or nullptr (nothing changed) for a null picture
  // or a size below 1.
  const uint8_t* ConvertImage(const QImage& picture);

  // GL context current. Uploads Size × Size pixels in texture layout as a new texture object
  // of slot, deletes the object it replaces and leaves the new one bound; the slot keeps its
  // own copy of the pixels. False, nothing done, for null pixels, a bad slot or a size below 1.
  bool UploadTexture(const uint8_t* pixels, int slot);
  // GL context current. Uploads every slot whose pixels wait for it (Pending); returns how
  // many were uploaded.
  int UploadPending();
  // GL context current. Deletes every texture object; slots with pixels are uploaded again by
  // the next UploadPending.
  void DeleteObjects();
  // For a context that went away with its objects: forgets the names without a GL call, and
  // slots with pixels are uploaded again by the next UploadPending (in the new context).
  void ForgetObjects();

  // The texture object of the slot's last upload, or 0 (none yet, bad slot, deleted).
  GLuint SlotTexture(int slot) const;
  // The slot's pixels in texture layout, or nullptr when the slot holds none.
  const uint8_t* SlotData(int slot) const;
  // True when the slot's pixels wait for UploadPending.
  bool Pending(int slot) const;
  int GetSize() const { return Size; }

 private:
  static bool ValidSlot(int slot) { return slot >= 0 && slot < SlotCount; }
  void Upload(int slot);

  QImage WorkBitmap;
  std::array<std::unique_ptr<uint8_t[]>, SlotCount> SlotPixels;
  int Size = 0;
  int CurrentSlot = 0;
  std::array<GLuint, SlotCount> SlotTextures{};
  std::array<bool, SlotCount> SlotPending{};
};

#endif
