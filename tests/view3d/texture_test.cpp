// The texture upload: layout of the uploaded texels, scaling, slots, object lifetime.
#include <GL/gl.h>

#include <QOpenGLContext>
#include <set>
#include <vector>

#include "view3d_fixture.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

const QColor TopLeft(250, 10, 20), TopRight(30, 240, 40), BottomLeft(50, 60, 230),
    BottomRight(200, 180, 90);

Rgb RgbOf(QColor c) { return {c.red(), c.green(), c.blue()}; }

// Four quadrants of distinct colours, any size and format.
QImage Quadrants(int width, int height, QImage::Format format = QImage::Format_BGR888) {
  QImage picture(width, height, format);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool left = x < width / 2, top = y < height / 2;
      picture.setPixelColor(
          x, y, top ? (left ? TopLeft : TopRight) : (left ? BottomLeft : BottomRight));
    }
  return picture;
}

// The texture object's level 0 as stored by GL: width, height and tightly packed RGB bytes.
struct TexImage {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  Rgb At(int column, int row) const {
    const uint8_t* p = &bytes[(static_cast<size_t>(row) * width + column) * 3];
    return {p[0], p[1], p[2]};
  }
};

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
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, image.bytes.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return image;
}

GLuint BoundTexture(TOpenGL& view) {
  TOpenGL::ContextLock lock(&view);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  return static_cast<GLuint>(bound);
}

class TextureTest : public ShownView {
 protected:
  void SetUp() override {
    ShownView::SetUp();
    texture = std::make_unique<TGLTexture>(512, view);
  }
  std::unique_ptr<TGLTexture> texture;
};

TEST_F(TextureTest, FirstRowIsTheBottomRowAndBytesAreRedGreenBlue) {
  ASSERT_TRUE(texture->UpdateFromImage(Quadrants(512, 512), 0));
  const TexImage image = ReadTexture(*view, texture->SlotTexture(0));
  ASSERT_EQ(image.width, 512);
  ASSERT_EQ(image.height, 512);
  EXPECT_EQ(image.At(0, 0), RgbOf(BottomLeft));
  EXPECT_EQ(image.At(511, 0), RgbOf(BottomRight));
  EXPECT_EQ(image.At(0, 511), RgbOf(TopLeft));
  EXPECT_EQ(image.At(511, 511), RgbOf(TopRight));
  // The quadrant borders fall exactly at 256: a 512 picture is copied, not resampled.
  EXPECT_EQ(image.At(255, 255), RgbOf(BottomLeft));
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
      {2000, 2000, QImage::Format_BGR888}, {100, 100, QImage::Format_BGR888},
      {512, 512, QImage::Format_RGB32},    {512, 512, QImage::Format_RGB888},
      {700, 300, QImage::Format_ARGB32},   {64, 1000, QImage::Format_RGB32},
      // Large 24-bit pictures are first averaged over whole-pixel blocks.
      {4099, 1537, QImage::Format_BGR888}, {1030, 3000, QImage::Format_RGB888},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(texture->UpdateFromImage(Quadrants(row.width, row.height, row.format), 0));
    const TexImage image = ReadTexture(*view, texture->SlotTexture(0));
    EXPECT_EQ(image.width, 512) << row.width << "x" << row.height;
    EXPECT_EQ(image.height, 512) << row.width << "x" << row.height;
    // Corners stay pure after smooth scaling; bottom-left comes first.
    EXPECT_EQ(image.At(0, 0), RgbOf(BottomLeft)) << row.width << "x" << row.height;
    EXPECT_EQ(image.At(511, 0), RgbOf(BottomRight)) << row.width << "x" << row.height;
    EXPECT_EQ(image.At(0, 511), RgbOf(TopLeft)) << row.width << "x" << row.height;
    EXPECT_EQ(image.At(511, 511), RgbOf(TopRight)) << row.width << "x" << row.height;
  }
  ASSERT_TRUE(texture->UpdateFromImage(Uniform(1, 1, QColor(9, 8, 7)), 0));
  const TexImage single = ReadTexture(*view, texture->SlotTexture(0));
  EXPECT_EQ(single.At(0, 0), (Rgb{9, 8, 7}));
  EXPECT_EQ(single.At(300, 400), (Rgb{9, 8, 7}));
}

TEST_F(TextureTest, UploadSetsModulateAndLinearFilteringAndStaysBound) {
  ASSERT_TRUE(texture->UpdateFromImage(Quadrants(64, 64), 0));
  const GLuint name = texture->SlotTexture(0);
  EXPECT_EQ(BoundTexture(*view), name);
  TOpenGL::ContextLock lock(view);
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

TEST_F(TextureTest, AThousandUploadsLeaveOneTextureObject) {
  std::vector<GLuint> names;
  GLuint previous = 0;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(texture->UpdateFromImage(Uniform(8, 8, QColor(i % 256, 0, 0)), 0));
    const GLuint name = texture->SlotTexture(0);
    ASSERT_NE(name, 0u);
    ASSERT_NE(name, previous) << "upload " << i << " reused the replaced name";
    previous = name;
    names.push_back(name);
  }
  TOpenGL::ContextLock lock(view);
  int alive = 0;
  for (GLuint name : std::set<GLuint>(names.begin(), names.end()))
    if (glIsTexture(name)) ++alive;
  EXPECT_EQ(alive, 1);
  EXPECT_TRUE(glIsTexture(texture->SlotTexture(0)));
}

TEST_F(TextureTest, SlotsOutsideTheTableAreRefused) {
  ASSERT_TRUE(texture->UpdateFromImage(Uniform(8, 8, Qt::red), 0));
  const GLuint slot0 = texture->SlotTexture(0);
  struct Row {
    int slot;
    bool accepted;
  };
  for (const Row& row : {Row{-1, false}, Row{200, false}, Row{1 << 30, false},
                         Row{INT32_MIN, false}, Row{199, true}, Row{1, true}}) {
    EXPECT_EQ(texture->UpdateFromImage(Uniform(8, 8, Qt::green), row.slot), row.accepted)
        << row.slot;
    EXPECT_EQ(texture->SlotTexture(row.slot) != 0, row.accepted) << row.slot;
    EXPECT_EQ(texture->SlotData(row.slot) != nullptr, row.accepted) << row.slot;
  }
  // Slot 0, the one the view draws, is untouched by all of them.
  EXPECT_EQ(texture->SlotTexture(0), slot0);
  EXPECT_EQ(ReadTexture(*view, slot0).At(0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(ReadTexture(*view, texture->SlotTexture(199)).At(0, 0), (Rgb{0, 255, 0}));
}

TEST_F(TextureTest, NullPicturesAndPixelsAreRefused) {
  ASSERT_TRUE(texture->UpdateFromImage(Uniform(8, 8, Qt::red), 0));
  const GLuint name = texture->SlotTexture(0);
  EXPECT_FALSE(texture->UpdateFromImage(QImage(), 0));
  EXPECT_FALSE(texture->UploadTexture(nullptr, 0));
  EXPECT_EQ(texture->SlotTexture(0), name);
  EXPECT_EQ(ReadTexture(*view, name).At(0, 0), (Rgb{255, 0, 0}));
}

TEST_F(TextureTest, OtherSizesIncludingUnalignedRows) {
  for (int size : {5, 64, 513}) {
    TGLTexture other(size, view);
    ASSERT_TRUE(other.UpdateFromImage(Quadrants(40, 40), 0)) << size;
    const TexImage image = ReadTexture(*view, other.SlotTexture(0));
    ASSERT_EQ(image.width, size);
    EXPECT_EQ(image.At(0, 0), RgbOf(BottomLeft)) << size;
    EXPECT_EQ(image.At(size - 1, size - 1), RgbOf(TopRight)) << size;
    EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), other.SlotData(0))) << size;
  }
  TGLTexture empty(0, view);
  EXPECT_FALSE(empty.UpdateFromImage(Quadrants(40, 40), 0));
}

TEST(Texture, UploadBeforeTheContextIsDoneWhenItExists) {
  TestPanel panel;
  panel.setFixedSize(512, 512);
  auto* view = new TOpenGL(&panel);
  view->Resize(512, 512);
  TGLTexture texture(512, view);
  EXPECT_TRUE(texture.UpdateFromImage(Quadrants(512, 512), 0));
  EXPECT_EQ(texture.SlotTexture(0), 0u);  // no context, no object yet
  ASSERT_TRUE(ShowAndWait(panel, *view));
  ASSERT_NE(texture.SlotTexture(0), 0u);
  const TexImage image = ReadTexture(*view, texture.SlotTexture(0));
  EXPECT_EQ(image.At(0, 0), RgbOf(BottomLeft));
  EXPECT_EQ(image.At(511, 511), RgbOf(TopRight));
  // And the first frame carries it: the cube's middle shows one of the four colours.
  const QImage frame = view->grabFramebuffer();
  const QColor centre = frame.pixelColor(256, 256);
  bool known = false;
  for (const QColor& c : {TopLeft, TopRight, BottomLeft, BottomRight})
    known = known || (std::abs(centre.red() - c.red()) <= 2 &&
                      std::abs(centre.green() - c.green()) <= 2 &&
                      std::abs(centre.blue() - c.blue()) <= 2);
  EXPECT_TRUE(known) << centre.name().toStdString();
}

TEST(Texture, ConversionWithoutAViewKeepsThePixels) {
  TGLTexture texture(4, nullptr);
  EXPECT_FALSE(texture.UpdateFromImage(Quadrants(4, 4), 2));  // nothing can draw it
  const uint8_t* pixels = texture.SlotData(2);
  ASSERT_NE(pixels, nullptr);
  // Row 0 is the bottom row: bottom-left, bottom-left, bottom-right, bottom-right.
  const uint8_t expected[] = {50, 60, 230, 50, 60, 230, 200, 180, 90, 200, 180, 90};
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), pixels));
  const uint8_t* top = pixels + 3 * 4 * 3;
  EXPECT_EQ((Rgb{top[0], top[1], top[2]}), RgbOf(TopLeft));
  EXPECT_EQ(texture.SlotData(0), nullptr);
}

}  // namespace

namespace {

TEST_F(TextureTest, UploadWhileTheViewIsHidden) {
  view->hide();  // the main window hides the view while the flat picture is shown
  ASSERT_TRUE(texture->UpdateFromImage(Quadrants(512, 512), 0));
  ASSERT_NE(texture->SlotTexture(0), 0u);
  EXPECT_EQ(ReadTexture(*view, texture->SlotTexture(0)).At(0, 0), RgbOf(BottomLeft));
}

TEST(Texture, ANewContextGetsTheKeptPixelsAgain) {
  TestPanel first, second;
  first.setFixedSize(512, 512);
  second.setFixedSize(512, 512);
  auto* view = new TOpenGL(&first);
  TGLTexture texture(512, view);
  ASSERT_TRUE(ShowAndWait(first, *view));
  ASSERT_TRUE(texture.UpdateFromImage(Quadrants(512, 512), 0));
  const QOpenGLContext* before = view->context();
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second, 10000));
  view->setParent(&second);  // another window: Qt gives the view a new context
  view->show();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return view->isValid() && view->context() != before && texture.SlotTexture(0); },
      10000));
  EXPECT_EQ(ReadTexture(*view, texture.SlotTexture(0)).At(511, 511), RgbOf(TopRight));
}

}  // namespace
