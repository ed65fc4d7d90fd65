#ifndef CHROMAPLANE_VIEW3D_TLANDSCAPEVIEW_H
#define CHROMAPLANE_VIEW3D_TLANDSCAPEVIEW_H

#include <QOpenGLWidget>
#include <QPointF>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/landscape.h"
#include "model/landscapecamera.h"

class QOpenGLBuffer;

// Points per side of the mesh drawn while the eye moves. A software rasteriser pays for every
// triangle however small: measured under Xvfb with llvmpipe, a frame of the 512 × 512 mesh
// (half a million triangles, most smaller than a pixel on the 512 panel) costs about 80 ms of
// processor time, one of 128 × 128 about 12 ms. At 128 a cell is about three pixels of the panel
// at the starting distance, and the picture on it keeps every texel, since colours come from
// the texture per fragment, not from the mesh.
constexpr int32_t OrbitGridSize = 128;

// What the landscape view draws: the grid of heights of a region, its mesh, and the flat
// picture of the same region (TextureWidth × TextureWidth packed pixels, top row first) that
// the surface carries.
struct LandscapeSurface {
  HeightGrid Grid;
  LandscapeMesh Mesh;
  // The mesh drawn while the eye moves (BuildOrbitMesh); empty when Mesh is no finer.
  LandscapeMesh OrbitMesh;
  std::shared_ptr<const uint32_t[]> Texture;
  int32_t TextureWidth = 0;
};

// The mesh of grid thinned to OrbitGridSize points per side: each point takes the height of the
// grid's nearest point, so poles stay towers cut at the cap and holes stay open. Leaves *mesh
// empty when grid has no more than OrbitGridSize points per side.
void BuildOrbitMesh(const HeightGrid& grid, LandscapeMesh* mesh);

// The modulus landscape, turned by hand: an OpenGL context of its own on the main window's
// panel that draws the mesh of a LandscapeSurface with depth, lit by the landscape's one light
// and carrying the flat picture of its region.
//
// Each fragment takes the one texel whose centre is nearest (no filtering), so the colouring's
// contour and phase lines are as sharp on the surface as in the flat picture: the colours are
// never blended between the mesh's vertices; only the light is.
//
// A left drag orbits the eye about the box's centre (LandscapeCamera::Orbit), the wheel moves
// it nearer or farther, a double click brings back the starting view. Turning only redraws:
// the meshes and the picture are uploaded once per surface. While the user moves the eye, and
// until it has rested for RestMs, frames draw the surface's OrbitMesh; then one frame draws the
// whole mesh again.
//
// Like TSphereView, the context exists once the widget is first shown; everything below is safe
// before that, and a surface given meanwhile is uploaded with the first frame.
class TLandscapeView : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit TLandscapeView(QWidget* panel);
  ~TLandscapeView() override;

  // Takes the surface to show from the next frame (null: nothing but the background).
  void SetSurface(std::shared_ptr<const LandscapeSurface> surface);
  bool HasSurface() const { return Surface_ != nullptr; }
  const LandscapeSurface* Surface() const { return Surface_.get(); }

  const LandscapeCamera& Camera() const { return Eye; }
  // Turns the eye to elevation and azimuth (degrees, brought within the camera's limits),
  // keeping its distance.
  void SetView(double elevation, double azimuth);
  // The camera's starting elevation, azimuth and distance.
  void ResetView();
  // Turns as a drag of dx, dy pixels does, the eye moving (Moving).
  void OrbitBy(double dx, double dy);
  // True from the user's last move of the eye until it has rested RestMs.
  bool Moving() const { return RestTimer.isActive(); }
  // Ends the move at once: the next frame draws the whole mesh (a save's frame does).
  void Settle();
  // How long the eye rests before the whole mesh is drawn again (a test may lengthen it).
  int RestMs = 150;

  // What lies under widget position at: false where the ray misses the surface (or there is
  // none).
  bool PointAt(QPointF at, LandscapeHit* hit) const;
  // Where the mouse rests over the view, widget coordinates; (-1, -1) when it is elsewhere.
  QPointF MouseAt() const { return MouseAt_; }

  // The picture as the GL texture holds it, read back: TextureWidth² packed pixels, top row
  // first; empty without a context or a texture. For tests.
  std::vector<uint32_t> TexturePixels();

  // Frames drawn and surfaces uploaded so far (for tests: turning redraws without an upload).
  int FramesDrawn() const { return Frames; }
  int SurfaceUploads() const { return Uploads; }

 signals:
  // The eye moved (orbit, distance, reset).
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
  struct MeshBuffers;
  void UploadSurface();
  void UploadMesh(const LandscapeMesh& mesh, MeshBuffers* buffers);
  void StartMoving();
  void SetUpLight();
  void DrawSurface();
  void FreeGLObjects();
  void TrackMouse(QPointF at);
  void Changed();

  LandscapeCamera Eye;
  std::shared_ptr<const LandscapeSurface> Surface_;
  bool SurfacePending = false;

  unsigned Texture = 0;
  // A mesh in the GL's buffers: a frame sends nothing but the matrices.
  struct MeshBuffers {
    std::unique_ptr<QOpenGLBuffer> Vertices, Indices;
    int32_t IndexCount = 0;
  };
  MeshBuffers Whole, Orbiting;
  int32_t UploadedTextureWidth = 0;
  QTimer RestTimer;
  // The winding of the mesh's triangles seen from the side their normals point to: GL's two
  // sided light turns a normal towards the eye by the winding.
  bool CounterClockwise = true;

  bool Dragging = false;
  QPointF DragLast;
  QPointF MouseAt_{-1, -1};

  int Frames = 0;
  int Uploads = 0;
  QMetaObject::Connection ContextGone;
};

#endif
