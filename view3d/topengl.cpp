#include "view3d/topengl.h"

#include <GL/glu.h>

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <algorithm>
#include <cmath>
#include <utility>

#include "formula/matherror.h"

int IdleCount = 0;
float Angle = 0.0f;

namespace {

// One frame per this many idle calls: the frame rate follows the machine's speed, not a clock.
constexpr int FrameThrottle = 1500;

// Qt's platforms that compose every window in memory, never through OpenGL: a GL widget's
// window crashes at its first flush there, even where a bare context can be made (offscreen
// makes one on an X display). Qt's public API does not say how a platform composes windows,
// so they are named; every other platform (xcb, wayland, eglfs...) composes GL widgets once it
// makes a context, which is tried next.
const char* const RasterOnlyPlatforms[] = {"offscreen", "minimal", "linuxfb", "vnc",
                                           "vkkhrdisplay"};

bool ComposesOnlyInMemory(const QString& platform) {
  for (const char* name : RasterOnlyPlatforms)
    if (platform == QLatin1String(name)) return true;
  return false;
}

}  // namespace

TOpenGL::ContextLock::ContextLock(TOpenGL* view) : View(view) {
  if (View == nullptr || !View->isValid()) return;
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

bool TOpenGL::CanCreateContext(QString* why) {
  const auto refuse = [why](const QString& reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  // A GL widget composes its window through GL: on a platform without that (offscreen,
  // minimal, or xcb told to use no GL integration, where no context can be created at all) the
  // window's first flush crashes.
  const QString platform = QGuiApplication::platformName();
  const QString unavailable =
      QStringLiteral("OpenGL is not available on the \"%1\" platform").arg(platform);
  if (ComposesOnlyInMemory(platform)) return refuse(unavailable);
  QOpenGLContext context;
  context.setFormat(PixelFormat());
  if (!context.create()) return refuse(unavailable);
  // The platform may offer GL and the driver still fail (no GLX on the display, no driver).
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!context.isValid() || !surface.isValid() || !context.makeCurrent(&surface))
    return refuse(QStringLiteral("no OpenGL context can be made on this display"));
  context.doneCurrent();
  if (why != nullptr) why->clear();
  return true;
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
  // The context is deleted by the base class destructor, after this object is gone: free the
  // texture's objects now, while it exists, and stop listening.
  disconnect(ContextGone);
  FreeGLObjects();
}

QSurfaceFormat TOpenGL::PixelFormat() {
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
  return format;
}

void TOpenGL::SetupPixelFormat() {
  setFormat(PixelFormat());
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
    // Qt replaces the context when the widget moves to another window; the texture keeps its
    // pixels, and the new context's first frame uploads them again.
    FreeGLObjects();
  });
  // A new context holds none of the texture's objects, whatever names it remembers.
  if (Texture != nullptr) Texture->ForgetObjects();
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
  if (Texture == nullptr) return;
  ContextLock lock(this);
  if (lock.Active()) Texture->DeleteObjects();
}

void TOpenGL::ReleaseContext() {
  FreeGLObjects();
}

void TOpenGL::SetTexture(std::unique_ptr<TGLTexture> texture) {
  FreeGLObjects();
  Texture = std::move(texture);
  // Names it may hold come from a context that is not this view's.
  if (Texture != nullptr) Texture->ForgetObjects();
  update();
}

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
  const bool outer = InsideGL;
  InsideGL = true;
  // Pictures that arrived since the last frame go to GL here, with this view's context
  // current. Qt sets the viewport to the whole widget and unbinds the texture before every
  // paint: restore the viewport of the last Resize and bind the last upload of slot 0, so the
  // frame draws what the view's own state says.
  if (Texture != nullptr) Texture->UploadPending();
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

void TOpenGL::mousePressEvent(QMouseEvent* event) {
  event->ignore();
}

void TOpenGL::mouseReleaseEvent(QMouseEvent* event) {
  event->ignore();
}

void TOpenGL::mouseDoubleClickEvent(QMouseEvent* event) {
  event->ignore();
}

// The solids: geometry only, in the current matrix, with the texture the frame bound.

void TOpenGL::DrawCubeFace(int face) {
  const auto vertices = Solids::CubeFace(face);
  glBegin(GL_QUADS);
  for (const Solids::TexturedVertex& vertex : vertices) {
    glTexCoord2fv(vertex.TexCoord.data());
    glVertex3fv(vertex.Position.data());
  }
  glEnd();
}

void TOpenGL::DrawCube() {
  for (int face = 0; face < Solids::CubeFaceCount; ++face) DrawCubeFace(face);
}

void TOpenGL::DrawDodecahedronFace(int face) {
  const auto vertices = Solids::DodecahedronFace(face);
  glBegin(GL_TRIANGLE_FAN);
  for (const Solids::TexturedVertex& vertex : vertices) {
    glTexCoord2fv(vertex.TexCoord.data());
    glVertex3fv(vertex.Position.data());
  }
  glEnd();
}

void TOpenGL::DrawDodecahedron() {
  for (int face = 0; face < Solids::DodecahedronFaceCount; ++face) DrawDodecahedronFace(face);
}

void TOpenGL::DrawSphere(float radius, int divisions) {
  if (divisions < 1) return;
  // The mesh depends only on these two arguments (the spans are constants), so it is built
  // once instead of every frame; the calls below draw exactly what a fresh build would.
  if (Sphere.Divisions != divisions || SphereRadius != radius) {
    Sphere = Solids::BuildSphere(radius, divisions, LatitudeSpan, LongitudeSpan);
    SphereRadius = radius;
  }
  for (size_t q = 0; q < Sphere.Quads.size(); ++q) {
    const float* normal = Sphere.Normals[q].data();
    glBegin(GL_QUADS);
    for (int number : Sphere.Quads[q]) {
      glNormal3fv(normal);
      glTexCoord2fv(Sphere.TexCoords[number].data());
      glVertex3fv(Sphere.Vertices[number].data());
    }
    glEnd();
  }
}
