#ifndef CHROMAPLANE_VIEW3D_TSPHEREVIEW_H
#define CHROMAPLANE_VIEW3D_TSPHEREVIEW_H

#include <QOpenGLWidget>
#include <QPointF>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/riemannsphere.h"
#include "view3d/spherecamera.h"

class QOpenGLShaderProgram;

// The Riemann sphere, turned by hand: an OpenGL context of its own on the main window's panel
// that draws the unit sphere carrying an equirectangular map of the function (row 0 at the
// north pole, ∞), and the outline of the square that the flat picture shows.
//
// Every fragment of the sphere looks its colour up from its own direction (longitude and
// latitude computed per fragment), not from coordinates interpolated across a triangle, so the
// map shows no seam at longitude ±180° and no pinch at the poles: around a pole each fragment
// takes the texel of its own longitude from the map's first or last row, the ring of texels
// half a row from the pole. Without shaders (a GL 1.x context) the mesh's own texture
// coordinates are used instead.
//
// A left drag turns the sphere like a trackball (the point under the press follows the mouse),
// the wheel moves the eye nearer or farther, a double click brings the point under the cursor
// to the front. Turning only redraws: the map is uploaded once per function.
//
// Like TOpenGL, the context exists once the widget is first shown; everything below is safe
// before that, and a map given meanwhile is uploaded with the first frame.
class TSphereView : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit TSphereView(QWidget* panel);
  ~TSphereView() override;

  // Takes the map (width × height packed pixels, top row north) to show from the next frame.
  void SetMap(std::shared_ptr<const uint32_t[]> pixels, int32_t width, int32_t height);
  bool HasMap() const { return Map != nullptr; }
  // The loop (points of the unit sphere, closed) drawn as the region's outline; empty for none.
  void SetOutline(std::vector<SphereVector> loop);

  const SphereOrientation& Orientation() const { return Turn; }
  void SetOrientation(const SphereOrientation& orientation);
  const SphereCamera& Camera() const { return Eye; }
  // DefaultOrientation() at SphereCamera::DefaultDistance.
  void ResetView();

  // The point of the sphere (sphere coordinates) seen at widget position at; false off it.
  bool PointAt(QPointF at, SphereVector* point) const;
  // Whether the pixel that holds at also holds the picture of the north pole (∞).
  bool PixelHoldsInfinity(QPointF at) const;
  // Where the mouse rests over the view, widget coordinates; (-1, -1) when it is elsewhere.
  QPointF MouseAt() const { return MouseAt_; }

  // Frames drawn so far (for tests: turning redraws without a new map).
  int FramesDrawn() const { return Frames; }
  int MapUploads() const { return Uploads; }

 signals:
  // The orientation or the eye's distance changed.
  void ViewChanged();
  // The mouse moved over the view or left it (MouseAt says where).
  void MouseMoved();

 protected:
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMesh();
  void UploadMap();
  void DrawSphere();
  void DrawOutline();
  void FreeGLObjects();
  void TrackMouse(QPointF at);

  SphereOrientation Turn = DefaultOrientation();
  SphereCamera Eye;

  std::shared_ptr<const uint32_t[]> Map;
  int32_t MapWidth = 0, MapHeight = 0;
  bool MapPending = false;
  unsigned MapTexture = 0;
  std::vector<SphereVector> Outline;

  // The unit sphere in rings of latitude: positions (which are also the directions the
  // fragments look up), texture coordinates for the path without shaders, and triangles.
  std::vector<float> MeshPositions, MeshTexCoords;
  std::vector<unsigned> MeshIndices;
  std::unique_ptr<QOpenGLShaderProgram> Program;  // null without shaders

  // The drag in progress: where it began, and the orientation then.
  bool Dragging = false;
  SphereVector DragFrom;
  SphereOrientation DragStart;
  QPointF MouseAt_{-1, -1};

  int Frames = 0;
  int Uploads = 0;
  QMetaObject::Connection ContextGone;
};

#endif
