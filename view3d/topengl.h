#ifndef CHROMAPLANE_VIEW3D_TOPENGL_H
#define CHROMAPLANE_VIEW3D_TOPENGL_H

#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <array>
#include <cstdint>
#include <memory>

#include "view3d/gltexture.h"
#include "view3d/solids.h"

class QMouseEvent;

// Process-wide animation state, kept between idle calls and never reset by the program.
// IdleCount counts AppIdle calls; it wraps from INT_MAX to INT_MIN instead of overflowing.
extern int IdleCount;
// Degrees; grows by 0.2 (the sum rounded to single precision) before each solid of a frame is
// drawn and is never wrapped, so the animation resumes where it stopped.
extern float Angle;

// The animated 3-D view: an OpenGL 1.1 fixed-function context on the main window's panel that
// draws a sphere, a cube and a dodecahedron carrying the texture of slot 0 of its TGLTexture.
//
// The view owns its texture and makes every GL call of both with its own context current:
// pictures converted into the texture are uploaded at the start of the next frame.
//
// The context exists only once the widget has been shown (initializeGL). Every GL operation
// below is safe before that: Resize is kept and applied as soon as the context exists, and the
// other operations do nothing. Outside paintGL they make the context current themselves.
//
// Mouse presses and releases are ignored, so they propagate to the panel: a click on the
// animated view reaches the panel's own handler (the main window toggles the view there).
class TOpenGL : public QOpenGLWidget {
 public:
  // While a ContextLock is alive and Active(), GL calls reach this view's context. Inside
  // paintGL/initializeGL it changes nothing; elsewhere it makes the context current and
  // releases it again. Inactive while the context does not exist.
  class ContextLock {
   public:
    explicit ContextLock(TOpenGL* view);
    ~ContextLock();
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;
    bool Active() const { return Acquired; }

   private:
    TOpenGL* View;
    bool Acquired = false;
    bool MadeCurrent = false;
  };

  // True when this process can show the view: the display platform draws OpenGL widgets and a
  // context can be made and made current. Otherwise false, with why set to a short sentence
  // for the user (such as: OpenGL is not available on the "offscreen" platform). Needs the
  // QGuiApplication. Ask before creating a view: where this is false, a window holding a view
  // crashes at its first paint.
  static bool CanCreateContext(QString* why);

  // Becomes a child of panel, fills it and follows its size. Masks the six floating-point
  // exceptions for the process and asks for the view's pixel format.
  explicit TOpenGL(QWidget* panel);
  // Deletes the texture's GL objects with the context current, then the texture.
  ~TOpenGL() override;

  // The panel's client height and width. Sets the viewport (height as given, even 0) and a
  // 30-degree perspective of aspect width / max(height, 1), near 1, far 1000.
  void Resize(int height, int width);
  // colour is 0xRRGGBB; the clear alpha is 0.
  void SetClearColour(uint32_t colour);
  // Clears colour and depth (colour as for SetClearColour) and resets the model-view matrix.
  void BeginFrame(uint32_t colour);
  // Qt presents the frame when paintGL returns; called outside a paint, asks for one.
  void EndFrame();
  // Uniform scale of the current matrix.
  void Scale(float factor);
  // Deletes the view's GL objects (the texture objects) while the context still exists;
  // called when the main window is destroyed. Safe if the view was never shown, and twice.
  // The texture keeps its pixels; Qt deletes the context itself with the widget.
  void ReleaseContext();
  // The idle handler. Sets done to false; on the first call and on every 1500th call after it,
  // advances Angle by 0.2 per solid and paints the frame (at once when Qt allows, otherwise
  // with the window's next composition; not at all while hidden).
  void AppIdle(QObject* sender, bool& done);
  // Takes texture as the one whose slot 0 every frame binds (nullptr: untextured, white
  // solids). The texture it replaces has its GL objects deleted and is destroyed. The new one's
  // pixels are uploaded with the next frame.
  void SetTexture(std::unique_ptr<TGLTexture> texture);
  TGLTexture* CurrentTexture() const { return Texture.get(); }

  // The solids, in the current matrix; they issue geometry only (no texture, colour, matrix or
  // state change). The face numbers are taken modulo the face count, negative ones included.
  void DrawCube();
  void DrawCubeFace(int face);
  void DrawDodecahedron();
  void DrawDodecahedronFace(int face);
  // Draws nothing when divisions < 1.
  void DrawSphere(float radius, int divisions);

  // Polar and azimuth spans of the sphere: deliberately not π and 2π, so the sphere's last row
  // lies just past the pole and its seam overlaps by 0.0002 radians.
  const double LatitudeSpan = 3.141692;
  const double LongitudeSpan = LatitudeSpan * 2.0;

  // The height given to the last Resize raised to at least 1, and its width.
  int GetViewHeight() const { return ViewHeight; }
  int GetViewWidth() const { return ViewWidth; }
  // Animation frames painted so far (for tests: AppIdle's throttle is observable here).
  int FramesDrawn() const { return Frames; }
  // The three angles of the frame that paintGL draws: sphere, cube, dodecahedron.
  const std::array<float, 3>& FrameAngles() const { return SolidAngles; }

 protected:
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  static QSurfaceFormat PixelFormat();
  void SetupPixelFormat();
  void InitGL();
  void ApplyViewport();
  void ApplyResize();
  void FreeGLObjects();

  std::unique_ptr<TGLTexture> Texture;
  int ViewHeight = 1;
  int ViewWidth = 0;
  int ViewportHeight = 0;    // the height as given to Resize, for the viewport
  bool ResizeGiven = false;  // Resize was called at least once
  bool InsideGL = false;     // within initializeGL, paintGL or a ContextLock: already current
  int Frames = 0;
  std::array<float, 3> SolidAngles{};
  QMetaObject::Connection ContextGone;

  Solids::SphereMesh Sphere;  // kept between frames; rebuilt when radius or divisions change
  float SphereRadius = 0.0f;
};

#endif
