/*
 * Draws a unit sphere with fixed-function OpenGL plus an optional shader pair, and turns mouse
 * input into an orientation (Turn) and an eye distance (Eye). The setters and mouse handlers
 * record state and ask for a repaint; GL calls wait for paintGL, where the context is current.
 * MapPending carries a new map from SetMap to UploadMap, which has to run before DrawSphere binds
 * the texture. Turn and Eye serve both drawing and picking, so the matrices in paintGL must agree
 * with the camera's arithmetic, or the mouse would pick points other than those seen.
 */
#include "view3d/tsphereview.h"

#include <GL/glu.h>

#include <QEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QWheelEvent>
#include <cmath>
#include <utility>

#include "formula/matherror.h"

namespace {

constexpr double HalfTurn = Pi.re;  // π radians

// The mesh only has to be round: colours come from each fragment's direction. At 128 columns
// the silhouette departs from a circle by under a third of a pixel on the panel.
constexpr int MeshColumns = 128;
// Half the columns, because latitude spans half the angle: 360°/128 and 180°/64 both give steps of
// 2.8125°.
constexpr int MeshRows = 64;

// Just above the surface, so that the depth test hides the outline's far side but not its near
// one.
constexpr float OutlineRadius = 1.003f;

// The direction is the vertex before any matrix, hence in sphere coordinates: the map turns with
// the sphere and needs no new upload.
const char* const VertexShader = R"(#version 120
varying vec3 direction;
void main() {
  direction = gl_Vertex.xyz;
  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";

// Longitude and latitude from the fragment's own direction; the latitude through atan, which
// keeps its digits at the poles where asin would not.
const char* const FragmentShader = R"(#version 120
uniform sampler2D map;
varying vec3 direction;
void main() {
  vec3 d = normalize(direction);
  float longitude = atan(d.y, d.x);
  float latitude = atan(d.z, length(d.xy));
  gl_FragColor = texture2D(map, vec2(longitude / 6.28318530718 + 0.5,
                                     0.5 - latitude / 3.14159265359));
}
)";

}  // namespace

TSphereView::TSphereView(QWidget* panel) : QOpenGLWidget(panel) {
  MaskFloatingPointExceptions();
  QSurfaceFormat format;
  // The matrix stack, glBegin and client-side arrays used below do not exist in a core profile.
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(0);
  format.setDepthBufferSize(24);
  setFormat(format);
  // Without tracking, Qt sends moves only while a button is held, and MouseMoved would miss plain
  // hovering.
  setMouseTracking(true);
  BuildMesh();
  if (panel != nullptr) {
    setGeometry(panel->rect());
    panel->installEventFilter(this);
  }
  // resizeGL runs only once there is a context; until then picking depends on this size.
  Eye.Width = width();
  Eye.Height = height();
}

// The connection goes first: the base destructor may destroy the context after these members are
// gone, and the lambda would then touch them.
TSphereView::~TSphereView() {
  disconnect(ContextGone);
  FreeGLObjects();
}

// Appends 65 × 129 vertices, so it runs once, from the constructor. The first and last columns
// coincide in space but carry texture coordinates 0 and 1; sharing them would squeeze the whole
// map backwards into the last strip.
void TSphereView::BuildMesh() {
  for (int r = 0; r <= MeshRows; ++r) {
    const double latitude = HalfTurn / 2 - HalfTurn * r / MeshRows;
    for (int c = 0; c <= MeshColumns; ++c) {
      const double longitude = -HalfTurn + 2 * HalfTurn * c / MeshColumns;
      MeshPositions.push_back(static_cast<float>(std::cos(latitude) * std::cos(longitude)));
      MeshPositions.push_back(static_cast<float>(std::cos(latitude) * std::sin(longitude)));
      MeshPositions.push_back(static_cast<float>(std::sin(latitude)));
      MeshTexCoords.push_back(static_cast<float>(c) / MeshColumns);
      MeshTexCoords.push_back(static_cast<float>(r) / MeshRows);
    }
  }
  const unsigned stride = MeshColumns + 1;
  for (unsigned r = 0; r < MeshRows; ++r) {
    for (unsigned c = 0; c < MeshColumns; ++c) {
      // For r = 0, c = 0 the corners are a = 0, b = 1 (east), d = 129 (south), e = 130, giving
      // triangles 0-129-130 and 0-130-1, counterclockwise from outside.
      const unsigned a = r * stride + c, b = a + 1, d = a + stride, e = d + 1;
      MeshIndices.insert(MeshIndices.end(), {a, d, e, a, e, b});
    }
  }
}

// Makes no GL call, so no context is needed. The array must hold width × height pixels, which is
// not checked. It stays owned after the upload because a new context needs it again; null brings
// back the grey sphere.
void TSphereView::SetMap(std::shared_ptr<const uint32_t[]> pixels, int32_t width, int32_t height) {
  Map = std::move(pixels);
  MapWidth = width;
  MapHeight = height;
  MapPending = Map != nullptr;
  update();
}

void TSphereView::SetOutline(std::vector<SphereVector> loop) {
  Outline = std::move(loop);
  update();
}

// ViewChanged goes out even if nothing changed, so a directly connected slot must not call back
// here unconditionally.
void TSphereView::SetOrientation(const SphereOrientation& orientation) {
  Turn = orientation;
  update();
  emit ViewChanged();
}

void TSphereView::ResetView() {
  // A drag still held would otherwise overwrite the reset at the next move, which starts from
  // DragStart.
  Dragging = false;
  Eye.Distance = SphereCamera::DefaultDistance;
  SetOrientation(DefaultOrientation());
}

// On false, *point is left untouched.
bool TSphereView::PointAt(QPointF at, SphereVector* point) const {
  SphereVector eye;
  if (!Eye.DirectionAt(at.x(), at.y(), &eye)) return false;
  *point = SphereFromEye(Turn, eye);
  return true;
}

bool TSphereView::PixelHoldsInfinity(QPointF at) const {
  double x = 0, y = 0;
  if (!Eye.ScreenPosition(EyeFromSphere(Turn, {0, 0, 1}), &x, &y)) return false;
  // Floor, not a cast: truncation would put -0.5 and 0.5 in the same pixel. A pole at (200.7,
  // 150.2) matches a mouse at (200.1, 150.9), both in pixel (200, 150).
  return std::floor(x) == std::floor(at.x()) && std::floor(y) == std::floor(at.y());
}

void TSphereView::initializeGL() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glEnable(GL_DEPTH_TEST);
  Program = std::make_unique<QOpenGLShaderProgram>();
  const bool built = Program->addShaderFromSourceCode(QOpenGLShader::Vertex, VertexShader) &&
                     Program->addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentShader) &&
                     Program->link();
  // A null Program sends DrawSphere down the path that uses the mesh's texture coordinates.
  if (!built) Program.reset();
  disconnect(ContextGone);
  ContextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    FreeGLObjects();
    // The next context gets the map again with its first frame.
    MapPending = Map != nullptr;
  });
  // Texture names belong to their context, so an older number means nothing in this one.
  MapTexture = 0;
  MapPending = Map != nullptr;
}

void TSphereView::resizeGL(int width, int height) {
  // Widget units, the same as mouse positions; paintGL applies the pixel ratio itself.
  Eye.Width = width;
  Eye.Height = height;
}

void TSphereView::FreeGLObjects() {
  if (!isValid()) return;
  makeCurrent();
  if (MapTexture != 0) {
    const GLuint name = MapTexture;
    glDeleteTextures(1, &name);
    MapTexture = 0;
  }
  Program.reset();
  doneCurrent();
}

void TSphereView::UploadMap() {
  if (!MapPending) return;
  MapPending = false;
  if (MapTexture == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    MapTexture = name;
  }
  glBindTexture(GL_TEXTURE_2D, MapTexture);
  // Packed pixels are red, green, blue, 255 in memory: the map goes up as it is.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, MapWidth, MapHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               Map.get());
  // No mipmaps are supplied, and the default minifying filter would leave the texture incomplete.
  // Mipmaps would also bring back a seam, since the longitude's jump at ±180° looks like extreme
  // minification.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Around the sphere the map wraps; across the poles it does not.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  ++Uploads;
}

void TSphereView::paintGL() {
  const qreal ratio = devicePixelRatioF();
  glViewport(0, 0, static_cast<GLsizei>(std::lround(width() * ratio)),
             static_cast<GLsizei>(std::lround(height() * ratio)));
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The sphere lies between depths Distance - 1 and Distance + 1, so a distance below about 1.1 or
  // above 99 would clip it. The max avoids dividing by a zero height.
  gluPerspective(SphereCamera::FieldOfView, static_cast<double>(width()) / std::max(height(), 1),
                 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Issued before the rotation, so it acts on vertices after it; swapped, the sphere would swing
  // around the eye.
  glTranslated(0.0, 0.0, -Eye.Distance);
  // Sphere to eye coordinates: the orientation's rows, column by column.
  const GLdouble turn[16] = {Turn.Right.x,
                             Turn.Up.x,
                             Turn.Back.x,
                             0,
                             Turn.Right.y,
                             Turn.Up.y,
                             Turn.Back.y,
                             0,
                             Turn.Right.z,
                             Turn.Up.z,
                             Turn.Back.z,
                             0,
                             0,
                             0,
                             0,
                             1};
  glMultMatrixd(turn);
  UploadMap();
  DrawSphere();
  DrawOutline();
  ++Frames;
}

void TSphereView::DrawSphere() {
  // The texture can outlast its map after SetMap(nullptr), so both are tested.
  const bool textured = Map != nullptr && MapTexture != 0;
  if (textured) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, MapTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  } else {
    // No map yet (the first one is being computed): a grey sphere.
    glDisable(GL_TEXTURE_2D);
  }
  glColor3f(0.35f, 0.35f, 0.35f);
  const bool shaded = textured && Program != nullptr && Program->bind();
  // The value is a texture unit, not a texture name.
  if (shaded) Program->setUniformValue("map", 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, MeshPositions.data());
  if (textured && !shaded) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, MeshTexCoords.data());
  }
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(MeshIndices.size()), GL_UNSIGNED_INT,
                 MeshIndices.data());
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  // The outline is drawn next and needs fixed-function colour; a program left bound would paint it
  // from the map.
  if (shaded) Program->release();
  glDisable(GL_TEXTURE_2D);
}

void TSphereView::DrawOutline() {
  if (Outline.size() < 2) return;
  // A dark line under a light one, so the outline shows on pale and deep colours alike.
  const struct {
    float Width;
    float Grey;
  } strokes[] = {{3.0f, 0.0f}, {1.0f, 1.0f}};
  // The depth test hides the far side; without depth writes the light line lands on the dark.
  glDepthMask(GL_FALSE);
  for (const auto& stroke : strokes) {
    glLineWidth(stroke.Width);
    glColor3f(stroke.Grey, stroke.Grey, stroke.Grey);
    glBegin(GL_LINE_LOOP);
    for (const SphereVector& p : Outline)
      glVertex3d(p.x * OutlineRadius, p.y * OutlineRadius, p.z * OutlineRadius);
    glEnd();
  }
  glLineWidth(1.0f);
  // glClear obeys this mask: left off, the next frame would keep the old depths.
  glDepthMask(GL_TRUE);
}

void TSphereView::TrackMouse(QPointF at) {
  // Stored before the signal, so that slots reading MouseAt get the new position.
  MouseAt_ = at;
  emit MouseMoved();
}

void TSphereView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Off the sphere too: the rim point nearest the press is taken, so a drag begun beside the
  // sphere still turns it.
  Eye.DirectionAt(event->position().x(), event->position().y(), &DragFrom);
  // Each move turns from this orientation rather than the last one, so rounding does not build up
  // during a long drag.
  DragStart = Turn;
  Dragging = true;
  event->accept();
}

void TSphereView::mouseMoveEvent(QMouseEvent* event) {
  // MouseMoved goes out before the turn, so during a drag its slots still see the old orientation;
  // ViewChanged follows with the new one.
  TrackMouse(event->position());
  if (!Dragging) return;
  SphereVector to;
  Eye.DirectionAt(event->position().x(), event->position().y(), &to);
  SetOrientation(Turned(DragStart, DragFrom, to));
  event->accept();
}

void TSphereView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  Dragging = false;
  event->accept();
}

void TSphereView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  SphereVector direction;
  // The target (0, 0, 1) is the eye-space direction facing the viewer. A double click beside the
  // sphere changes nothing.
  if (Eye.DirectionAt(event->position().x(), event->position().y(), &direction))
    SetOrientation(Turned(Turn, direction, {0, 0, 1}));
  event->accept();
}

void TSphereView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const int units = delta.y() != 0 ? delta.y() : delta.x();
  if (units == 0) return;
  // Qt reports 120 units for a usual wheel notch, so 120 gives 1 step and a fine device's 30 gives
  // 0.25.
  Eye.Distance = Eye.DistanceAfter(units / 120.0);
  update();
  emit ViewChanged();
  event->accept();
}

void TSphereView::leaveEvent(QEvent* event) {
  QOpenGLWidget::leaveEvent(event);
  TrackMouse({-1, -1});
}

bool TSphereView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return QOpenGLWidget::eventFilter(watched, event);
}
