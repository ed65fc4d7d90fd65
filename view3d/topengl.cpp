#include "view3d/topengl.h"

#include <GL/glu.h>

#include <QEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <algorithm>
#include <cmath>

#include "formula/matherror.h"
#include "view3d/gltexture.h"

int IdleCount = 0;
float Angle = 0.0f;

namespace {

// One frame per this many idle calls: the frame rate follows the machine's speed, not a clock.
constexpr int FrameThrottle = 1500;

}  // namespace

TOpenGL::ContextLock::ContextLock(TOpenGL* view) : View(view) {
  if (View == nullptr || View->Released || !View->isValid()) return;
  Acquired = true;
  if (!View->InsideGL) {
    // Nested locks (BeginFrame calls SetClearColour) must leave the context current.
    View->makeCurrent();
    View->InsideGL = true;
    MadeCurrent = true;
  }
}

TOpenGL::ContextLock::~ContextLock() {
  if (!MadeCurrent) return;
  View->InsideGL = false;
  View->doneCurrent();
}

TOpenGL::TOpenGL(QWidget* panel) : QOpenGLWidget(panel) {
  // The complex arithmetic relies on IEEE default results instead of traps, and the view is
  // created before the first picture is rendered.
  MaskFloatingPointExceptions();
  SetupPixelFormat();
  if (panel != nullptr) {
    setGeometry(panel->rect());
    panel->installEventFilter(this);
  }
}

TOpenGL::~TOpenGL() {
  // The context is deleted by the base class destructor, after this object is gone: free our
  // objects now and stop listening.
  disconnect(ContextGone);
  FreeGLObjects();
  if (Texture != nullptr) Texture->ViewGone();
}

void TOpenGL::SetupPixelFormat() {
  // Double-buffered RGBA, 24 colour bits, 32 depth bits, no alpha, accumulation or stencil,
  // compatibility profile for the fixed-function pipeline; the platform gives the closest
  // match it has.
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(0);
  format.setDepthBufferSize(32);
  format.setStencilBufferSize(0);
  setFormat(format);
}

void TOpenGL::InitGL() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glFlush();
}

void TOpenGL::initializeGL() {
  const bool outer = InsideGL;
  InsideGL = true;
  InitGL();
  if (!ResizeGiven) {
    ViewWidth = width();
    ViewportHeight = height();
    ViewHeight = std::max(ViewportHeight, 1);
  }
  ApplyResize();
  disconnect(ContextGone);
  ContextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    // Qt replaces the context when the widget moves to another window; the texture is kept in
    // memory and uploaded again by the next initializeGL.
    FreeGLObjects();
  });
  if (Texture != nullptr) Texture->ContextCreated();
  InsideGL = outer;
}

void TOpenGL::resizeGL(int width, int height) {
  // The main window drives the projection through Resize with the panel's size; a view that
  // nobody resizes follows its own size.
  if (ResizeGiven) return;
  ViewWidth = width;
  ViewportHeight = height;
  ViewHeight = std::max(height, 1);
  ApplyResize();
}

void TOpenGL::Resize(int height, int width) {
  ResizeGiven = true;
  ViewportHeight = height;
  ViewWidth = width;
  ViewHeight = height < 1 ? 1 : height;
  ContextLock lock(this);
  if (lock.Active()) ApplyResize();
}

void TOpenGL::ApplyViewport() {
  // The frame buffer is in device pixels; on a screen with a ratio of 1 these are the sizes
  // given to Resize.
  const qreal ratio = devicePixelRatioF();
  glViewport(0, 0, static_cast<GLsizei>(std::lround(ViewWidth * ratio)),
             static_cast<GLsizei>(std::lround(ViewportHeight * ratio)));
}

void TOpenGL::ApplyResize() {
  ApplyViewport();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(30.0, static_cast<double>(ViewWidth) / ViewHeight, 1.0, 1000.0);
  glMatrixMode(GL_MODELVIEW);
}

void TOpenGL::SetClearColour(uint32_t colour) {
  ContextLock lock(this);
  if (!lock.Active()) return;
  const float red = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
  const float green = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
  const float blue = static_cast<float>(colour & 0xFFu) / 255.0f;
  glClearColor(red, green, blue, 0.0f);
}

void TOpenGL::BeginFrame(uint32_t colour) {
  ContextLock lock(this);
  if (!lock.Active()) return;
  SetClearColour(colour);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
}

void TOpenGL::EndFrame() {
  if (!InsideGL) update();
}

void TOpenGL::Scale(float factor) {
  ContextLock lock(this);
  if (!lock.Active()) return;
  glScalef(factor, factor, factor);
}

void TOpenGL::FreeGLObjects() {
  if (Texture == nullptr || !isValid()) return;
  ContextLock lock(this);
  if (lock.Active()) Texture->ContextLost();
}

void TOpenGL::ReleaseContext() {
  if (Released) return;
  FreeGLObjects();
  Released = true;
}

void TOpenGL::SetTexture(TGLTexture* texture) { Texture = texture; }

void TOpenGL::AppIdle(QObject* /*sender*/, bool& done) {
  done = false;
  const int old = IdleCount;
  // Wraps instead of overflowing: at a few hundred thousand calls a second the count passes
  // INT_MAX within hours.
  IdleCount = static_cast<int>(static_cast<unsigned>(old) + 1u);
  if (old % FrameThrottle != 0) return;
  // The angles advance here rather than in paintGL so that only frame calls move the
  // animation; repaints that Qt asks for (exposure, resize) draw the same frame again.
  for (float& solidAngle : SolidAngles) {
    Angle = static_cast<float>(Angle + 0.2);
    solidAngle = Angle;
  }
  // Paints at once, except that Qt turns a repaint within one refresh interval of the window's
  // last composition into a later paint; that paint then draws these angles.
  repaint();
}

void TOpenGL::paintGL() {
  if (Released) return;
  const bool outer = InsideGL;
  InsideGL = true;
  // Qt sets the viewport to the whole widget and unbinds the texture before every paint:
  // restore the viewport of the last Resize and bind the last upload of slot 0, so the frame
  // draws what the view's own state says.
  ApplyViewport();
  glBindTexture(GL_TEXTURE_2D, Texture != nullptr ? Texture->SlotTexture(0) : 0);

  BeginFrame(0);
  glColor3f(1.0f, 1.0f, 1.0f);  // the modulated texture shows its own colours

  glTranslatef(-1.0f, -1.0f, -6.0f);
  glRotatef(SolidAngles[0], 2.0f, 2.0f, 2.0f);
  DrawSphere(0.4f, 20);

  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -6.0f);
  glRotatef(SolidAngles[1], 1.0f, 1.0f, 1.0f);
  Scale(0.6f);
  DrawCube();

  glLoadIdentity();
  glTranslatef(1.0f, 1.0f, -6.0f);
  glRotatef(SolidAngles[2], 1.0f, 1.0f, 1.0f);
  Scale(0.3f);
  DrawDodecahedron();

  EndFrame();
  ++Frames;
  InsideGL = outer;
}

bool TOpenGL::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return QOpenGLWidget::eventFilter(watched, event);
}

void TOpenGL::mousePressEvent(QMouseEvent* event) { event->ignore(); }

void TOpenGL::mouseReleaseEvent(QMouseEvent* event) { event->ignore(); }

void TOpenGL::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }
