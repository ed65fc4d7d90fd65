#ifndef CHROMAPLANE_APP_RENDERCOORDINATOR_H
#define CHROMAPLANE_APP_RENDERCOORDINATOR_H

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "model/chromaplane.h"
#include "model/landscape.h"
#include "model/zerospoles.h"

class Explorer;
class LandscapeView;
class QStatusBar;
class QWidget;
class RenderJob;
class RenderProgress;
class RiemannView;
class StatusFields;
class TGLTexture;
class TImage;
class TOpenGL;
class TPanel;
struct RenderRequest;
struct RenderedPicture;
enum class PictureResult;

// The window's members that the panel's renders work on and show in. They stay the window's;
// the coordinator only fills them.
struct PanelParts {
  QWidget* Window;
  TPanel* Panel;
  TImage* Image;    // the flat picture
  TOpenGL* OpenGL;  // the animated solids; null where no GL context can be made
  TGLTexture* Texture;
  QStatusBar* Bar;
  StatusFields* Status;
  std::unique_ptr<Chromaplane>& Model;
  std::shared_ptr<uint32_t[]>& Pixels;  // the last whole picture, PixelsWidth × PixelsWidth
  int32_t& PixelsWidth;
  PlaneRegion& PictureRegion;  // the region of the picture in Pixels
  bool& Animating;
  QString NoViewMessage;  // why there is no 3-D view; empty when there is one
};

// What the panel shows and how it gets there: the renders of the flat picture (the window's
// own, exploring's quick ones and saves), their progress and the busy guard, the switch
// between the animated solids, the flat picture and the Riemann sphere, the look's overlay,
// and what the status bar says about them.
class RenderCoordinator : public QObject {
  Q_OBJECT

 public:
  // Starts the animation where there is a view to run it.
  RenderCoordinator(const PanelParts& parts, int32_t screenWidth);
  // Stops every render and clears the busy guard when it is this panel's.
  ~RenderCoordinator() override;

  // Set while a render that RenderPicture started runs (with the writing of a save), for the
  // whole process: a render asked for meanwhile is dropped.
  static bool RenderBusy;

  RenderJob* Jobs;
  RenderProgress* Progress;
  // The Riemann sphere view and its commands; null where there is no 3-D view.
  RiemannView* Sphere = nullptr;
  // True while the panel shows the Riemann sphere in place of the solids or the flat picture,
  // which come back as they were (the animation's count and angle untouched) when it goes.
  bool SphereOn = false;
  // The modulus landscape and its command; null where there is no 3-D view. It takes the panel
  // as the sphere does, and either of the two leaves the other.
  LandscapeView* Landscape = nullptr;
  bool LandscapeOn = false;

  // The window's RenderPicture: starts rendering the model at W × W off the window's thread,
  // or returns false, doing nothing, while another render runs. Throws std::length_error for
  // W outside 1..Chromaplane::MaxWidth (Pixels is then empty), with the busy flag clear.
  bool RenderPicture(int32_t W);
  // Renders at W and writes the picture with its description and look to fileName, with the
  // wait cursor; false while another render runs.
  bool SavePicture(int32_t W, const QString& fileName);
  // Writes the sphere as shown to fileName off the window's thread, behind the same progress
  // and with the same guard as a save of the flat picture; the outcome comes as Saved.
  bool SaveSphere(const QString& fileName);
  // The landscape as shown, the same way.
  bool SaveLandscape(const QString& fileName);
  // True while the panel shows a view that is saved as shown (the sphere, the landscape), which
  // SaveShownView then writes.
  bool ShowsTurnedView() const { return SphereOn || LandscapeOn; }
  bool SaveShownView(const QString& fileName);

  // A click on the panel (or the Tab character): out of the sphere, or between the solids and
  // the flat picture. Without a 3-D view it only says why in the status bar.
  void SwitchView();
  // Shows the Riemann sphere on the panel, or goes back to the view it replaced.
  void SetSphereView(bool on);
  // Shows the landscape on the panel, or goes back to the view it replaced.
  void SetLandscapeView(bool on);
  // The animation's idle handler is installed: the solids turn.
  bool Animates() const { return IdleTimer.isActive(); }

  // The model's region changed (exploring): the panel shows the picture it has moved towards
  // the new region until the new one comes.
  void ShowRegion(const PlaneRegion& region);
  // The model's formula and region changed together (an opened picture): rendered when the
  // window is shown, on the sphere when the picture was one of the sphere (OpenSphere).
  void ShowOpened();
  // The picture being opened shows the Riemann sphere, turned to front when hasFront.
  void OpenSphere(bool hasFront, Complex front);
  // The picture being opened shows the landscape, seen and scaled so.
  void OpenLandscape(double elevation, double azimuth, HeightScaling scaling);
  // The model's parameter values changed (nothing was compiled) or its formula was compiled
  // again: the panel draws the new picture as exploring does, coarse first while pictures are
  // slow, and the sphere follows.
  void Redraw();
  // The window's look changed; colours that changed draw the picture again.
  void ShowLook(const PictureLook& look, bool recolour);
  const PictureLook& Look() const { return Look_; }

  // Where the mouse rests over the flat picture, for the value under it.
  void SetExplorer(Explorer* exploring) { Exploring = exploring; }

  // The region that the panel shows, in the grid of a ScreenWidth picture.
  PlaneRegion ViewRegion() const;

  // Set while the zeros and poles are shown: the pictures of the screen's width (and saves
  // with the marks on) search them in the values they are coloured from, and RootsFound
  // brings them.
  bool FindRoots = false;
  // The zeros and poles of the whole picture shown when it is the width × width picture of
  // region and its render searched them; null otherwise, with *coming true while its search
  // has yet to end (RootsFound follows).
  std::shared_ptr<const ZerosAndPoles> RootsOf(const PlaneRegion& region, int32_t width,
                                               bool* coming) const;
  // The region that the panel shows, and z and f(z) at the pixel under the resting mouse.
  void ShowStatusFields();
  void ShowReadout();  // only the value under the mouse, which is all a mouse move changes

 signals:
  // After every finished render, once the busy flag is cleared.
  void Rendered(int width);
  // The outcome of writing a save.
  void Saved(PictureResult result, QString error);
  // The zeros and poles of the width × width picture of region shown, searched by its render;
  // null when that search could not end.
  void RootsFound(PlaneRegion region, int width, std::shared_ptr<const ZerosAndPoles> found);

 private:
  bool StartRender(int32_t W, const QString& saveTo);
  void Start(RenderRequest request, const QString& saveTo);
  void WaitCursor();
  void ShowPicture(const std::shared_ptr<RenderedPicture>& picture);
  void RenderFailed(PictureResult result, const QString& error, uint64_t ticket);
  void RenderDone(uint64_t ticket);
  void ResumeAnimation();
  void RequestView();
  void ShowViewTransform();
  void ShowOverlay();
  void SetUpSphere();
  void SetUpLandscape();
  // Takes the sphere or the landscape off the panel, for the other one: what they replaced
  // stays away.
  void PutSphereAway();
  void PutLandscapeAway();
  bool SaveView(const QString& fileName, bool landscape);
  void ForgetViewMessage();

  Chromaplane& Model() const { return *Parts.Model; }

  PanelParts Parts;
  int32_t ScreenWidth;
  Explorer* Exploring = nullptr;
  PictureLook Look_;
  QTimer IdleTimer;        // the animation's idle handler
  QTimer RenderingNotice;  // says that exploring waits for a picture, when it waits long
  uint64_t Tickets = 0;
  uint64_t BusyTicket = 0;      // of the render that RenderPicture started last
  bool BusyIsMine = false;      // this panel set RenderBusy
  bool BusyShown = false;       // its picture has reached the screen
  bool BusyWaitCursor = false;  // a save shows the wait cursor until it is over
  bool ViewIsPicture = true;    // false while the panel waits for the picture of the region
  uint64_t ShownTicket = 0;     // of the whole picture shown last
  std::shared_ptr<const ZerosAndPoles> ShownRoots;  // its zeros and poles, once searched
  bool ShownRootsComing = false;                    // its search has yet to end
  // The opened picture's sphere view, until ShowOpened shows it.
  bool OpenOnSphere = false;
  bool OpenHasFront = false;
  Complex OpenFront{0.0, 0.0};
  // The opened picture's landscape view, until ShowOpened shows it.
  bool OpenOnLandscape = false;
  double OpenElevation = 0.0, OpenAzimuth = 0.0;
  HeightScaling OpenScaling = DefaultHeightScaling;
  QString FlatMessage;       // the status text of the last whole flat picture
  QString SphereMessage;     // the status text of the last sphere map
  QString LandscapeMessage;  // the status text of the last landscape
  // The region and width of the picture in Image1 (a stand-in's, while one is shown).
  PlaneRegion ShownRegion;
  int32_t ShownWidth = 0;
};

#endif
