/*
 * Shows a height-grid surface with fixed-function OpenGL and lets the mouse turn it. A new surface
 * is only marked pending; the next paint copies its picture and both meshes to GL, because a
 * current context is needed for that. Mouse and wheel input changes the camera, restarts a rest
 * timer and requests a repaint. While that timer runs the thinned mesh is drawn, and its timeout
 * requests the frame with the full one. GL objects belong to one context, so they are freed before
 * it goes and rebuilt from the kept surface.
 */
#include "view3d/tlandscapeview.h"

#include <QtGui/qopengl.h>

#include <QEvent>
#include <QMouseEvent>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QWheelEvent>
#include <cmath>
#include <cstddef>
#include <utility>

#include "formula/matherror.h"

namespace {

// Whether the mesh's triangles run counter-clockwise seen from the side their normals point
// to: the first triangle that has an area says it for all of them.
bool WoundCounterClockwise(const LandscapeMesh& mesh) {
  // Compares the cross product of two edges with the sum of the three vertex normals. With a =
  // (0,0,0), b = (1,0,0), c = (0,1,0) and normals (0,0,1), the product is (0,0,1) and along is 3,
  // so counter-clockwise. Zero or non-finite results decide nothing and the next triangle is
  // tried.
  for (size_t t = 0; t + 2 < mesh.Indices.size(); t += 3) {
    const LandscapeVertex& a = mesh.Vertices[mesh.Indices[t]];
    const LandscapeVertex& b = mesh.Vertices[mesh.Indices[t + 1]];
    const LandscapeVertex& c = mesh.Vertices[mesh.Indices[t + 2]];
    const double ux = b.X - a.X, uy = b.Y - a.Y, uz = b.Z - a.Z;
    const double vx = c.X - a.X, vy = c.Y - a.Y, vz = c.Z - a.Z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double along =
        nx * (a.NX + b.NX + c.NX) + ny * (a.NY + b.NY + c.NY) + nz * (a.NZ + b.NZ + c.NZ);
    if (std::isfinite(along) && along != 0.0) return along > 0.0;
  }
  // Reached for an empty mesh or one with no usable triangle; the answer then equals the field's
  // default.
  return true;
}

// The grid's point nearest to point j of n along a side of size points.
int32_t NearestPoint(int32_t j, int32_t n, int32_t size) {
  // Both ends map to ends, so the thinned grid spans the same region: for n = 128 and size = 512,
  // j = 1 gives 511 / 127 ≈ 4.02, so 4, and j = 127 gives 511. n must be greater than 1.
  return static_cast<int32_t>(std::lround(static_cast<double>(j) * (size - 1) / (n - 1)));
}

}  // namespace

void BuildOrbitMesh(const HeightGrid& grid, LandscapeMesh* mesh) {
  *mesh = LandscapeMesh{};
  if (grid.Size <= OrbitGridSize) return;
  HeightGrid thin;
  thin.Size = OrbitGridSize;
  thin.Region = grid.Region;
  thin.Scaling = grid.Scaling;
  // Taken over from the full grid, not worked out again from the fewer points, so both meshes are
  // built with the same values.
  thin.Floor = grid.Floor;
  thin.Cap = grid.Cap;
  thin.Median = grid.Median;
  const size_t points = size_t(OrbitGridSize) * size_t(OrbitGridSize);
  thin.Heights.resize(points);
  thin.Unclamped.resize(points);
  for (int32_t r = 0; r < OrbitGridSize; ++r) {
    const size_t from = size_t(NearestPoint(r, OrbitGridSize, grid.Size)) * size_t(grid.Size);
    for (int32_t c = 0; c < OrbitGridSize; ++c) {
      const size_t source = from + size_t(NearestPoint(c, OrbitGridSize, grid.Size));
      thin.Heights[size_t(r) * OrbitGridSize + c] = grid.Heights[source];
      thin.Unclamped[size_t(r) * OrbitGridSize + c] = grid.Unclamped[source];
    }
  }
  BuildLandscapeMesh(thin, mesh);
}

TLandscapeView::TLandscapeView(QWidget* panel) : QOpenGLWidget(panel) {
  MaskFloatingPointExceptions();
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  // The matrix stack, lights and client arrays used below exist only in the compatibility profile.
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(0);
  format.setDepthBufferSize(24);
  setFormat(format);
  // Move events are needed with no button held too, since MouseMoved reports plain hovering.
  setMouseTracking(true);
  RestTimer.setSingleShot(true);
  // At rest: the whole mesh again.
  connect(&RestTimer, &QTimer::timeout, this, qOverload<>(&TLandscapeView::update));
  if (panel != nullptr) {
    setGeometry(panel->rect());
    panel->installEventFilter(this);
  }
  // Gives the camera a size before the first resizeGL, so PointAt has one even while no context
  // exists.
  Eye.Width = width();
  Eye.Height = height();
}

TLandscapeView::~TLandscapeView() {
  // The base destructor destroys the context after this class's members are gone; the handler must
  // not run then, so it is cut off and the objects are freed here.
  disconnect(ContextGone);
  FreeGLObjects();
}

void TLandscapeView::SetSurface(std::shared_ptr<const LandscapeSurface> surface) {
  Surface_ = std::move(surface);
  // A null surface uploads nothing: the old buffers stay in GL, but paintGL skips drawing them.
  SurfacePending = Surface_ != nullptr;
  update();
  // The point under a resting mouse may have changed with the surface.
  emit MouseMoved();
}

void TLandscapeView::Changed() {
  update();
  emit ViewChanged();
}

void TLandscapeView::SetView(double elevation, double azimuth) {
  Eye.Elevation = LandscapeCamera::ClampElevation(elevation);
  Eye.Azimuth = LandscapeCamera::WrapAzimuth(azimuth);
  Changed();
}

void TLandscapeView::ResetView() {
  // Ends a drag in progress, so further moves with the button held don't turn the eye away from
  // the starting view.
  Dragging = false;
  Eye.Reset();
  Changed();
}

void TLandscapeView::StartMoving() {
  // Starting a running timer restarts it: with RestMs at 150, events 100 ms apart keep Moving true
  // throughout.
  RestTimer.start(RestMs);
}

void TLandscapeView::Settle() {
  // With no move running there is no coarse frame to replace. Stopping the timer suppresses its
  // timeout, so the update has to be requested here.
  if (!RestTimer.isActive()) return;
  RestTimer.stop();
  update();
}

void TLandscapeView::OrbitBy(double dx, double dy) {
  // Comes before Changed, so that listeners to ViewChanged already see Moving as true.
  StartMoving();
  Eye.Orbit(dx, dy);
  Changed();
}

bool TLandscapeView::PointAt(QPointF at, LandscapeHit* hit) const {
  if (Surface_ == nullptr) return false;
  // Picks on the full grid even while the thinned mesh is on screen, so the answer doesn't depend
  // on Moving.
  return PickLandscape(Surface_->Grid, Eye, at.x(), at.y(), hit);
}

void TLandscapeView::initializeGL() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glEnable(GL_DEPTH_TEST);
  // Runs again for each new context; without this the handler would stay connected to the earlier
  // one.
  disconnect(ContextGone);
  ContextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    FreeGLObjects();
    // The next context gets the surface again with its first frame.
    SurfacePending = Surface_ != nullptr;
  });
  Texture = 0;
  SurfacePending = Surface_ != nullptr;
}

void TLandscapeView::resizeGL(int width, int height) {
  // Widget units, the same as mouse positions; the device pixel ratio enters only in paintGL's
  // viewport.
  Eye.Width = width;
  Eye.Height = height;
}

void TLandscapeView::FreeGLObjects() {
  // False until the widget has a context, and before that no GL object has been made.
  if (!isValid()) return;
  makeCurrent();
  if (Texture != 0) {
    const GLuint name = Texture;
    glDeleteTextures(1, &name);
    Texture = 0;
  }
  // Dropping the QOpenGLBuffer objects deletes their GL buffers, which needs the context still
  // current. IndexCount returns to 0, so DrawSurface draws nothing until the next upload.
  Whole = MeshBuffers{};
  Orbiting = MeshBuffers{};
  doneCurrent();
}

void TLandscapeView::UploadSurface() {
  if (!SurfacePending) return;
  SurfacePending = false;
  const LandscapeSurface& surface = *Surface_;
  if (Texture == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    Texture = name;
  }
  glBindTexture(GL_TEXTURE_2D, Texture);
  // Packed pixels are red, green, blue, 255 in memory, top row first: row 0 of the texture is
  // the picture's top row, where the mesh's V is 0.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, surface.TextureWidth, surface.TextureWidth, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, surface.Texture.get());
  // The texel nearest each fragment's point, unblended: contour lines stay sharp.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  UploadedTextureWidth = surface.TextureWidth;

  UploadMesh(surface.Mesh, &Whole);
  UploadMesh(surface.OrbitMesh, &Orbiting);
  // Judged on the full mesh and used for the thinned one as well.
  CounterClockwise = WoundCounterClockwise(surface.Mesh);
  ++Uploads;
}

void TLandscapeView::UploadMesh(const LandscapeMesh& mesh, MeshBuffers* buffers) {
  if (buffers->Vertices == nullptr) {
    buffers->Vertices = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    buffers->Indices = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::IndexBuffer);
    buffers->Vertices->create();
    buffers->Indices->create();
  }
  buffers->Vertices->bind();
  // Replaces the old contents, so the same buffer objects serve each later surface, whatever its
  // size.
  buffers->Vertices->allocate(mesh.Vertices.data(),
                              static_cast<int>(mesh.Vertices.size() * sizeof(LandscapeVertex)));
  buffers->Vertices->release();
  buffers->Indices->bind();
  buffers->Indices->allocate(mesh.Indices.data(),
                             static_cast<int>(mesh.Indices.size() * sizeof(uint32_t)));
  buffers->Indices->release();
  buffers->IndexCount = static_cast<int32_t>(mesh.Indices.size());
}

void TLandscapeView::paintGL() {
  const qreal ratio = devicePixelRatioF();
  // The frame buffer is in device pixels: a width of 512 at ratio 1.5 gives 768.
  glViewport(0, 0, static_cast<GLsizei>(std::lround(width() * ratio)),
             static_cast<GLsizei>(std::lround(height() * ratio)));
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  double m[16];
  glMatrixMode(GL_PROJECTION);
  Eye.ProjectionMatrix(m);
  glLoadMatrixd(m);
  glMatrixMode(GL_MODELVIEW);
  // Must be loaded before DrawSurface, because GL transforms the light's direction by the
  // model-view matrix current when it is set.
  Eye.ViewMatrix(m);
  glLoadMatrixd(m);
  if (Surface_ != nullptr) {
    UploadSurface();
    DrawSurface();
  }
  ++Frames;
}

// The landscape's light, fixed to the box: texel · (ambient + diffuse · max(0, n · light)), the
// normal turned towards the eye (two-sided), no specular part and no global ambient.
void TLandscapeView::SetUpLight() {
  const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const GLfloat ambient[4] = {LandscapeAmbient, LandscapeAmbient, LandscapeAmbient, 1.0f};
  const GLfloat diffuse[4] = {LandscapeDiffuse, LandscapeDiffuse, LandscapeDiffuse, 1.0f};
  // A direction (w = 0), given under the view matrix: it stays with the box as the eye turns.
  const GLfloat towards[4] = {LandscapeLightX, LandscapeLightY, LandscapeLightZ, 0.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, none);
  glLightfv(GL_LIGHT0, GL_POSITION, towards);
  // White leaves the light's own factors unchanged, so the modulated texture is only dimmed, not
  // tinted.
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
  glFrontFace(CounterClockwise ? GL_CCW : GL_CW);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
}

void TLandscapeView::DrawSurface() {
  // The thinned mesh is empty for small grids; the full one then serves during moves too.
  const MeshBuffers& mesh = Moving() && Orbiting.IndexCount > 0 ? Orbiting : Whole;
  if (mesh.IndexCount == 0 || Texture == 0) return;
  SetUpLight();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, Texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // The mesh's U and V run from the centre of the picture's first texel to that of its last;
  // GL's coordinates run from edge to edge.
  const double w = UploadedTextureWidth;
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // The scale, issued last, acts first on the coordinate. For w = 512, U = 0 becomes 0.5 / 512 and
  // U = 1 becomes 511.5 / 512, the centres of the first and last texels.
  glTranslated(0.5 / w, 0.5 / w, 0.0);
  glScaled((w - 1) / w, (w - 1) / w, 1.0);
  glMatrixMode(GL_MODELVIEW);

  // With a buffer bound, GL reads these pointer arguments as byte offsets into it, so both buffers
  // are bound before the calls below.
  const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
  constexpr GLsizei stride = sizeof(LandscapeVertex);
  mesh.Vertices->bind();
  mesh.Indices->bind();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, at(offsetof(LandscapeVertex, X)));
  glNormalPointer(GL_FLOAT, stride, at(offsetof(LandscapeVertex, NX)));
  glTexCoordPointer(2, GL_FLOAT, stride, at(offsetof(LandscapeVertex, U)));
  glDrawElements(GL_TRIANGLES, mesh.IndexCount, GL_UNSIGNED_INT, at(0));
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  mesh.Indices->release();
  mesh.Vertices->release();

  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
}

std::vector<uint32_t> TLandscapeView::TexturePixels() {
  std::vector<uint32_t> pixels;
  // The size used is that of the last upload, not of a surface still waiting for its first frame.
  if (!isValid() || Texture == 0 || UploadedTextureWidth < 1) return pixels;
  makeCurrent();
  pixels.resize(size_t(UploadedTextureWidth) * size_t(UploadedTextureWidth));
  glBindTexture(GL_TEXTURE_2D, Texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // RGBA bytes with alpha 1 for an RGB texture: packed pixels as they are.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  doneCurrent();
  return pixels;
}

void TLandscapeView::TrackMouse(QPointF at) {
  MouseAt_ = at;
  emit MouseMoved();
}

void TLandscapeView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    // Ignored events propagate to the parent widget, so other buttons remain available to the
    // panel.
    event->ignore();
    return;
  }
  DragLast = event->position();
  Dragging = true;
  event->accept();
}

void TLandscapeView::mouseMoveEvent(QMouseEvent* event) {
  // Done before the drag check, so hovering and dragging both report the position.
  TrackMouse(event->position());
  if (!Dragging) return;
  const QPointF step = event->position() - DragLast;
  // Each step is measured from the previous event, so the turns add up over the drag.
  DragLast = event->position();
  OrbitBy(step.x(), step.y());
  event->accept();
}

void TLandscapeView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  Dragging = false;
  event->accept();
}

void TLandscapeView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  StartMoving();
  ResetView();
  event->accept();
}

void TLandscapeView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // Falls back to the horizontal angle when there is no vertical one.
  const int units = delta.y() != 0 ? delta.y() : delta.x();
  if (units == 0) return;
  StartMoving();
  // Angle deltas come in eighths of a degree, 120 for a usual notch: 120 gives 1 step, and a finer
  // wheel's 30 gives 0.25.
  Eye.Distance = Eye.DistanceAfter(units / 120.0);
  Changed();
  event->accept();
}

void TLandscapeView::leaveEvent(QEvent* event) {
  QOpenGLWidget::leaveEvent(event);
  // Puts MouseAt back to its outside value and tells listeners the pointer has gone.
  TrackMouse({-1, -1});
}

bool TLandscapeView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  // The resize is only observed: the base class's result is returned, so the panel still handles
  // its own event.
  return QOpenGLWidget::eventFilter(watched, event);
}
