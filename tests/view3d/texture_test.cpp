// The texture upload: layout of the uploaded texels, scaling, slots, object lifetime.
#include <GL/gl.h>

#include <QOpenGLContext>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "view3d_fixture.h"

namespace {

struct Rgb {
  int r, g, b;
  // EXPECT_EQ needs this comparison, and the stream operator below lets a failed check print both
  // colours as numbers instead of raw bytes.
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Within each colour the three channels differ, and no colour is another one with red and blue
// exchanged. A texel with swapped channels or from the wrong quadrant therefore matches none of
// the expected values.
const QColor TopLeft(250, 10, 20), TopRight(30, 240, 40), BottomLeft(50, 60, 230),
    BottomRight(200, 180, 90);

Rgb RgbOf(QColor c) {
  return {c.red(), c.green(), c.blue()};
}

// Four quadrants of distinct colours, any size and format.
QImage Quadrants(int width, int height, QImage::Format format = QImage::Format_BGR888) {
  QImage picture(width, height, format);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Integer halves give the middle column or row of an odd size to the right or bottom half: a
      // width of 5 has 2 left columns (0 and 1) and 3 right ones.
      const bool left = x < width / 2, top = y < height / 2;
      picture.setPixelColor(x, y,
                            top ? (left ? TopLeft : TopRight) : (left ? BottomLeft : BottomRight));
    }
  return picture;
}

// The texture object's level 0 as stored by GL: width, height and tightly packed RGB bytes.
struct TexImage {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  // Rows follow each other without padding, and row 0 is the first one GL returns. In a 512-wide
  // image, At(256, 256) starts at byte (256 · 512 + 256) · 3 = 393984. Column and row are not
  // checked, so callers must stay inside the image.
  Rgb At(int column, int row) const {
    const uint8_t* p = &bytes[(static_cast<size_t>(row) * width + column) * 3];
    return {p[0], p[1], p[2]};
  }
};

// Reads the texels back from GL rather than from the slot's buffer, so a comparison of the two
// tests the upload itself. The previous binding is put back at the end, which lets a test read a
// texture without disturbing what the view had bound.
TexImage ReadTexture(TOpenGL& view, GLuint name) {
  TexImage image;
  TOpenGL::ContextLock lock(&view);
  EXPECT_TRUE(lock.Active());
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
  image.bytes.resize(static_cast<size_t>(image.width) * image.height * 3);
  // GL's default pack alignment of 4 would pad each row to a multiple of four bytes. A 5-texel row
  // is 15 bytes and would be written as 16, running past the tightly sized buffer. The default is
  // restored after the read.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, image.bytes.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return image;
}

// Takes its own ContextLock even when the calling test already holds one, so locks on the same
// view have to nest.
GLuint BoundTexture(TOpenGL& view) {
  TOpenGL::ContextLock lock(&view);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  return static_cast<GLuint>(bound);
}

// Converts picture into slot of the view's texture and waits for the view's next frame to
// upload it.
::testing::AssertionResult UpdateAndUpload(TOpenGL& view, const QImage& picture, int slot) {
  TGLTexture* texture = view.CurrentTexture();
  if (texture == nullptr) return ::testing::AssertionFailure() << "the view has no texture";
  if (!texture->UpdateFromImage(picture, slot))
    return ::testing::AssertionFailure() << "slot " << slot << " refused the picture";
  // The slot must still be pending here: conversion only fills the buffer, and the GL work is left
  // to the next frame. Without this check an immediate upload would go unnoticed.
  if (!texture->Pending(slot))
    return ::testing::AssertionFailure() << "slot " << slot << " does not wait for the frame";
  // update() merely schedules a repaint. The wait below runs the event loop so that the paint can
  // happen, and gives up after 10 seconds.
  view.update();
  if (!QTest::qWaitFor([&] { return !texture->Pending(slot); }, 10000))
    return ::testing::AssertionFailure() << "slot " << slot << " never uploaded";
  return ::testing::AssertionSuccess();
}

// The four corners of a size × size texture carry the four quadrants' colours, the picture's
// bottom row first.
void ExpectCorners(const TexImage& image, int size, const std::string& what) {
  struct Corner {
    int column, row;
    QColor colour;
  };
  const Corner corners[] = {{0, 0, BottomLeft},
                            {size - 1, 0, BottomRight},
                            {0, size - 1, TopLeft},
                            {size - 1, size - 1, TopRight}};
  // The size checks come first because At() would read outside the bytes of a smaller image. A
  // failed ASSERT leaves this helper, not the calling test, which carries on.
  ASSERT_EQ(image.width, size) << what;
  ASSERT_EQ(image.height, size) << what;
  for (const Corner& corner : corners)
    EXPECT_EQ(image.At(corner.column, corner.row), RgbOf(corner.colour))
        << what << " at " << corner.column << "," << corner.row;
}

// Gives each test a shown view holding a fresh 512 × 512 texture. The view owns the texture, so
// the raw pointer must not be used after another SetTexture call.
class TextureTest : public ShownView {
 protected:
  void SetUp() override {
    ShownView::SetUp();
    view->SetTexture(std::make_unique<TGLTexture>(512));
    texture = view->CurrentTexture();
  }
  TGLTexture* texture = nullptr;  // owned by view
};

TEST_F(TextureTest, FirstRowIsTheBottomRowAndBytesAreRedGreenBlue) {
  ASSERT_TRUE(UpdateAndUpload(*view, Quadrants(512, 512), 0));
  const TexImage image = ReadTexture(*view, texture->SlotTexture(0));
  ExpectCorners(image, 512, "512 x 512");
  // The quadrant borders fall exactly at 256: a 512 picture is copied, not resampled.
  EXPECT_EQ(image.At(255, 255), RgbOf(BottomLeft));
  // Texture row 255 is picture row 511 − 255 = 256, the first of the lower half, and row 256 is
  // picture row 255, the last of the upper half. The two texels touch diagonally at the centre,
  // where any blending would show first.
  EXPECT_EQ(image.At(256, 256), RgbOf(TopRight));
  // GL holds exactly the slot's buffer.
  ASSERT_NE(texture->SlotData(0), nullptr);
  EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), texture->SlotData(0)));
}

TEST_F(TextureTest, EveryPictureSizeAndFormatBecomesTheTextureSize) {
  struct Row {
    int width, height;
    QImage::Format format;
  };
  const Row rows[] = {
      {2000, 2000, QImage::Format_BGR888},
      {100, 100, QImage::Format_BGR888},
      {512, 512, QImage::Format_RGB32},
      {512, 512, QImage::Format_RGB888},
      {700, 300, QImage::Format_ARGB32},
      {64, 1000, QImage::Format_RGB32},
      // Large 24-bit pictures are first averaged over whole-pixel blocks.
      {4099, 1537, QImage::Format_BGR888},
      {1030, 3000, QImage::Format_RGB888},
  };
  // The aspect ratio is not kept: a 700 × 300 picture is stretched to fill the square, so its four
  // corners still land in the texture's corners.
  for (const Row& row : rows) {
    const std::string what = std::to_string(row.width) + " x " + std::to_string(row.height);
    ASSERT_TRUE(UpdateAndUpload(*view, Quadrants(row.width, row.height, row.format), 0)) << what;
    // Corners stay pure after smooth scaling; bottom-left comes first.
    ExpectCorners(ReadTexture(*view, texture->SlotTexture(0)), 512, what);
  }
  // A single pixel has to fill the whole texture. Quadrants cannot be used for this, since 1 / 2
  // is 0 and the picture would have no left or top half.
  ASSERT_TRUE(UpdateAndUpload(*view, Uniform(1, 1, QColor(9, 8, 7)), 0));
  const TexImage single = ReadTexture(*view, texture->SlotTexture(0));
  EXPECT_EQ(single.At(0, 0), (Rgb{9, 8, 7}));
  EXPECT_EQ(single.At(300, 400), (Rgb{9, 8, 7}));
}

TEST_F(TextureTest, UploadSetsModulateAndLinearFilteringAndStaysBound) {
  ASSERT_TRUE(texture->UpdateFromImage(Quadrants(64, 64), 0));
  TOpenGL::ContextLock lock(view);
  ASSERT_TRUE(lock.Active());
  // Uploading directly, without waiting for a frame, means the state queried below is what the
  // upload left behind and not what later drawing set.
  ASSERT_TRUE(texture->UploadTexture(texture->SlotData(0), 0));
  const GLuint name = texture->SlotTexture(0);
  EXPECT_NE(name, 0u);
  EXPECT_FALSE(texture->Pending(0));
  EXPECT_EQ(BoundTexture(*view), name);
  GLint value = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
  EXPECT_EQ(value, GL_MODULATE);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
  EXPECT_EQ(value, GL_LINEAR);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
  EXPECT_EQ(value, GL_LINEAR);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
  EXPECT_EQ(value, GL_REPEAT);  // left at GL's default
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, UploadingOtherPixelsKeepsACopyInTheSlot) {
  const QImage picture = Quadrants(512, 512);
  // This texture belongs to no view and serves as a source of converted pixels. The checks below
  // want a different address with the same 512 · 512 · 3 bytes, so the slot cannot merely point
  // into it.
  TGLTexture source(512);
  ASSERT_TRUE(source.UpdateFromImage(picture, 0));
  TOpenGL::ContextLock lock(view);
  ASSERT_TRUE(texture->UploadTexture(source.SlotData(0), 3));
  ASSERT_NE(texture->SlotData(3), nullptr);
  EXPECT_NE(texture->SlotData(3), source.SlotData(0));
  EXPECT_TRUE(
      std::equal(source.SlotData(0), source.SlotData(0) + 512 * 512 * 3, texture->SlotData(3)));
  ExpectCorners(ReadTexture(*view, texture->SlotTexture(3)), 512, "slot 3");
}

TEST_F(TextureTest, AThousandUploadsLeaveOneTextureObject) {
  std::vector<GLuint> names;
  GLuint previous = 0;
  TOpenGL::ContextLock lock(view);
  ASSERT_TRUE(lock.Active());
  for (int i = 0; i < 1000; ++i) {
    // What the view's frame does with each new picture.
    ASSERT_TRUE(texture->UpdateFromImage(Uniform(8, 8, QColor(i % 256, 0, 0)), 0));
    ASSERT_EQ(texture->UploadPending(), 1);
    const GLuint name = texture->SlotTexture(0);
    ASSERT_NE(name, 0u);
    // The new name must differ from the one it replaces. If the old object were deleted first, GL
    // would be free to hand out the same name again.
    ASSERT_NE(name, previous) << "upload " << i << " reused the replaced name";
    previous = name;
    names.push_back(name);
  }
  int alive = 0;
  // A name may come back after a later upload, once its object is deleted. The set counts such a
  // name once; counting the list directly could report one living object many times.
  for (GLuint name : std::set<GLuint>(names.begin(), names.end()))
    if (glIsTexture(name)) ++alive;
  EXPECT_EQ(alive, 1);
  EXPECT_TRUE(glIsTexture(texture->SlotTexture(0)));
  // UploadPending returns how many slots it uploaded, so a second call with no new picture gives
  // 0.
  EXPECT_EQ(texture->UploadPending(), 0);  // nothing new: nothing uploaded
}

TEST_F(TextureTest, SlotsOutsideTheTableAreRefused) {
  ASSERT_TRUE(UpdateAndUpload(*view, Uniform(8, 8, Qt::red), 0));
  const GLuint slot0 = texture->SlotTexture(0);
  // The values lie just below the table, just past its last slot 199, and at extremes: 1 << 30
  // times a four-byte element is 2^32, which wraps to 0 in 32 bits. The queries must answer false,
  // 0 and nullptr for them.
  for (int slot : {-1, 200, 1 << 30, INT32_MIN}) {
    EXPECT_FALSE(texture->UpdateFromImage(Uniform(8, 8, Qt::green), slot)) << slot;
    EXPECT_FALSE(texture->Pending(slot)) << slot;
    EXPECT_EQ(texture->SlotTexture(slot), 0u) << slot;
    EXPECT_EQ(texture->SlotData(slot), nullptr) << slot;
  }
  for (int slot : {199, 1}) {
    EXPECT_TRUE(UpdateAndUpload(*view, Uniform(8, 8, Qt::green), slot)) << slot;
    EXPECT_NE(texture->SlotTexture(slot), 0u) << slot;
    EXPECT_NE(texture->SlotData(slot), nullptr) << slot;
  }
  // Slot 0, the one the view draws, is untouched by all of them.
  EXPECT_EQ(texture->SlotTexture(0), slot0);
  EXPECT_EQ(ReadTexture(*view, slot0).At(0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(ReadTexture(*view, texture->SlotTexture(199)).At(0, 0), (Rgb{0, 255, 0}));
}

TEST_F(TextureTest, NullPicturesAndPixelsAreRefused) {
  ASSERT_TRUE(UpdateAndUpload(*view, Uniform(8, 8, Qt::red), 0));
  const GLuint name = texture->SlotTexture(0);
  EXPECT_FALSE(texture->UpdateFromImage(QImage(), 0));
  EXPECT_FALSE(texture->Pending(0));
  {
    // With the context current, the null pointer is the reason left for the upload to refuse.
    TOpenGL::ContextLock lock(view);
    EXPECT_FALSE(texture->UploadTexture(nullptr, 0));
  }
  EXPECT_EQ(texture->SlotTexture(0), name);
  EXPECT_EQ(ReadTexture(*view, name).At(0, 0), (Rgb{255, 0, 0}));
}

TEST_F(TextureTest, OtherSizesIncludingUnalignedRows) {
  texture = nullptr;  // replaced below
  // Rows of 5 and 513 texels take 15 and 1539 bytes, neither a multiple of 4, so an upload with
  // GL's default unpack alignment would shear the picture. Size 64 gives 192 bytes, an aligned row
  // for comparison.
  for (int size : {5, 64, 513}) {
    view->SetTexture(std::make_unique<TGLTexture>(size));
    const std::string what = "size " + std::to_string(size);
    ASSERT_TRUE(UpdateAndUpload(*view, Quadrants(40, 40), 0)) << what;
    const TexImage image = ReadTexture(*view, view->CurrentTexture()->SlotTexture(0));
    ExpectCorners(image, size, what);
    EXPECT_TRUE(
        std::equal(image.bytes.begin(), image.bytes.end(), view->CurrentTexture()->SlotData(0)))
        << what;
  }
  // A texture without texels refuses the conversion and allocates no buffer.
  TGLTexture empty(0);
  EXPECT_FALSE(empty.UpdateFromImage(Quadrants(40, 40), 0));
  EXPECT_EQ(empty.SlotData(0), nullptr);
}

TEST(Texture, UploadBeforeTheContextIsDoneWhenItExists) {
  TestPanel panel;
  panel.setFixedSize(512, 512);
  auto* view = new TOpenGL(&panel);
  view->Resize(512, 512);
  view->SetTexture(std::make_unique<TGLTexture>(512));
  TGLTexture* texture = view->CurrentTexture();
  EXPECT_TRUE(texture->UpdateFromImage(Quadrants(512, 512), 0));
  EXPECT_TRUE(texture->Pending(0));
  EXPECT_EQ(texture->SlotTexture(0), 0u);  // no context, no object yet
  ASSERT_TRUE(ShowAndWait(panel, *view));
  ASSERT_TRUE(QTest::qWaitFor([&] { return texture->SlotTexture(0) != 0; }, 10000));
  ExpectCorners(ReadTexture(*view, texture->SlotTexture(0)), 512, "first frame");
  // And the first frame carries it: the cube's middle shows one of the four colours.
  const QImage frame = view->grabFramebuffer();
  const QColor centre = frame.pixelColor(256, 256);
  // Each channel may differ by up to 2 to allow for rounding in drawing: (248, 12, 18) still
  // counts as TopLeft, while a red of 247 does not.
  bool known = false;
  for (const QColor& c : {TopLeft, TopRight, BottomLeft, BottomRight})
    known = known ||
            (std::abs(centre.red() - c.red()) <= 2 && std::abs(centre.green() - c.green()) <= 2 &&
             std::abs(centre.blue() - c.blue()) <= 2);
  EXPECT_TRUE(known) << centre.name().toStdString();
}

TEST(Texture, ConversionNeedsNoContext) {
  TGLTexture texture(4);
  EXPECT_TRUE(texture.UpdateFromImage(Quadrants(4, 4), 2));
  EXPECT_TRUE(texture.Pending(2));
  EXPECT_EQ(texture.SlotTexture(2), 0u);
  const uint8_t* pixels = texture.SlotData(2);
  ASSERT_NE(pixels, nullptr);
  // Row 0 is the bottom row: bottom-left, bottom-left, bottom-right, bottom-right; the last
  // row is the top one.
  const uint8_t expected[4 * 4 * 3] = {
      50,  60, 230, 50,  60, 230, 200, 180, 90, 200, 180, 90,  //
      50,  60, 230, 50,  60, 230, 200, 180, 90, 200, 180, 90,  //
      250, 10, 20,  250, 10, 20,  30,  240, 40, 30,  240, 40,  //
      250, 10, 20,  250, 10, 20,  30,  240, 40, 30,  240, 40,
  };
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), pixels));
  // Filling slot 2 must leave the other slots alone; slot 0 stands for them here.
  EXPECT_EQ(texture.SlotData(0), nullptr);
  EXPECT_FALSE(texture.Pending(0));
}

TEST(Texture, ForgettingTheObjectsQueuesEverySlotWithPixels) {
  TGLTexture texture(4);
  ASSERT_TRUE(texture.UpdateFromImage(Quadrants(4, 4), 0));
  ASSERT_TRUE(texture.UpdateFromImage(Quadrants(4, 4), 7));
  texture.ForgetObjects();
  // Going through the whole table also catches a slot without pixels being queued, which would
  // have nothing to upload.
  for (int slot = 0; slot < TGLTexture::SlotCount; ++slot) {
    EXPECT_EQ(texture.Pending(slot), slot == 0 || slot == 7) << slot;
    EXPECT_EQ(texture.SlotTexture(slot), 0u) << slot;
  }
}

TEST_F(TextureTest, APictureWaitsWhileTheViewIsHidden) {
  ASSERT_TRUE(UpdateAndUpload(*view, Uniform(8, 8, Qt::red), 0));
  const GLuint before = texture->SlotTexture(0);
  view->hide();
  ASSERT_TRUE(texture->UpdateFromImage(Quadrants(512, 512), 0));
  view->update();
  ASSERT_TRUE(
      TurnEventLoop(10));  // the update request is delivered; a hidden widget paints nothing
  EXPECT_TRUE(texture->Pending(0));
  EXPECT_EQ(texture->SlotTexture(0), before);
  view->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !texture->Pending(0); }, 10000));
  // A changed name shows that showing the view again made a new object, as each upload does,
  // instead of keeping the red one.
  EXPECT_NE(texture->SlotTexture(0), before);
  ExpectCorners(ReadTexture(*view, texture->SlotTexture(0)), 512, "after showing again");
}

TEST(Texture, ANewContextGetsTheKeptPixelsAgain) {
  TestPanel first, second;
  first.setFixedSize(512, 512);
  second.setFixedSize(512, 512);
  auto* view = new TOpenGL(&first);
  view->SetTexture(std::make_unique<TGLTexture>(512));
  TGLTexture* texture = view->CurrentTexture();
  ASSERT_TRUE(ShowAndWait(first, *view));
  ASSERT_TRUE(UpdateAndUpload(*view, Quadrants(512, 512), 0));
  const QOpenGLContext* before = view->context();
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second, 10000));
  view->setParent(&second);  // another window: Qt gives the view a new context
  // Qt hides a widget when its parent changes, so it has to be shown again before it can paint in
  // the new window.
  view->show();
  // No picture is converted after the move, so the texels must come from the buffer kept in the
  // slot. Waiting for a different context as well as a nonzero name keeps the old window's object
  // from satisfying the condition.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return view->isValid() && view->context() != before && texture->SlotTexture(0); },
      10000));
  ExpectCorners(ReadTexture(*view, texture->SlotTexture(0)), 512, "new context");
}

}  // namespace
