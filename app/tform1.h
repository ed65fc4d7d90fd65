#ifndef CHROMAPLANE_APP_TFORM1_H
#define CHROMAPLANE_APP_TFORM1_H

#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "model/chromaplane.h"
#include "model/picturetext.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QStatusBar;
class QToolButton;
class RegionRenderer;
struct RegionPicture;
class RenderProgress;
class TGLTexture;
class TImage;
class TOpenGL;
class TPanel;

// The main window: the save button, the preset list, the formula box, the panel with the
// animated solids or the flat picture, and the status bar. It owns the function model, the
// 3-D view and its texture for the whole run.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int32_t ScreenWidth = 512;      // the picture on screen and on the solids
  static constexpr int32_t BadNumberWidth = 1024;  // the save width after a bad number
  static constexpr const char* SaveFileName = "Chromaplane.png";

  // Builds the window with its controls, model, view and texture, selects the start-up
  // preset and starts the animation. The first picture is rendered when it is first shown.
  explicit TForm1(QWidget* owner = nullptr);
  ~TForm1() override;

  TImage* Image1;
  QStatusBar* StatusBar1;
  QLineEdit* eForm;
  QToolButton* sbSave;
  TPanel* Panel1;
  QListWidget* lbFormulas;
  // The 3-D view and its texture (owned by the view); both null where no GL context can be
  // made, and the panel then shows only the flat picture.
  TOpenGL* OpenGL;
  TGLTexture* Texture = nullptr;
  std::unique_ptr<Chromaplane> Model;
  std::unique_ptr<uint32_t[]> Pixels;  // PixelsWidth × PixelsWidth, none before the first render
  int32_t PixelsWidth = 0;
  bool Animating = true;

  // Right of the render time: why the last formula did not compile, cut short with an ellipsis
  // where it would not fit beside the longest render time (the whole message is its tooltip);
  // empty after a clean one.
  QLabel* StatusError;
  // The window's own menu (right click outside the controls): a separator and the about item.
  QMenu* SystemMenu;
  QAction* AboutAction;  // "&About…", also on F1

  // Exploring the plane: the wheel and Ctrl++ / Ctrl+- zoom by ZoomStep per notch, a drag
  // pans, Ctrl+0 goes back to the square -3..3.
  static constexpr double ZoomStep = 1.25;
  static constexpr const char* ZoomInLimit =
      "Cannot zoom in further: neighbouring pixels would get the same coordinates";
  static constexpr const char* ZoomOutLimit =
      "Cannot zoom out further than a half-width of 1000000";
  QAction* ZoomInAction;     // Ctrl++ (and Ctrl+=, the same key without Shift)
  QAction* ZoomOutAction;    // Ctrl+-
  QAction* ZoomResetAction;  // Ctrl+0
  // Left of the compile error: the region while it is not the square -3..3, and z and f(z)
  // at the pixel under the mouse while it rests on the flat picture.
  QLabel* StatusRegion;
  QLabel* StatusReadout;
  // The region of the picture in Pixels and Image1.
  PlaneRegion PictureRegion;
  // Renders the pictures that zooming and panning ask for, off the window's thread.
  RegionRenderer* Explorer;

  // Set while RenderPicture runs, for the whole process: a render asked for meanwhile is dropped.
  static bool RenderBusy;

  // Renders the current function at W × W on every core into Pixels and Image1, refreshes the
  // texture while animating, and shows "Render time: N ms". The animation pauses meanwhile;
  // a render still running after half a second shows a progress dialog whose Cancel leaves
  // Pixels, Image1 and the texture as they were, shows "Render cancelled" and returns false.
  // Returns false, doing nothing, while another render runs. Throws std::length_error for W
  // outside 1..Chromaplane::MaxWidth (Pixels is then empty), and std::runtime_error with a
  // message when the buffer cannot be had (Pixels may then be empty) or the render ended
  // early for another reason than Cancel (everything stays as it was). The busy flag is
  // cleared on every way out.
  bool RenderPicture(int32_t W);

  void FormResize();
  // Switches between the animation and the flat picture. Without a 3-D view it only says why
  // in the status bar.
  void Image1Click();
  // Enter (13) renders eForm's text, the Tab character (9) switches the view, Esc (27)
  // closes the window; other characters are left alone. key is not changed.
  void eFormKeyPress(QObject* sender, char16_t& key);
  // Asks for a width, renders at it and writes SaveFileName in the working directory in place
  // of any earlier file, off the window's thread, behind the same progress dialog as the
  // render. A failed write shows "Cannot write "Chromaplane.png": REASON"; Cancel while
  // writing shows "Save cancelled". Either way an earlier file stays whole.
  void sbSaveClick();
  void FormDestroy();
  void FormShow();
  // Renders the preset on the list's selected line and puts its text in eForm. Nothing
  // happens when no line is selected.
  void lbFormulasClick();
  // Shows the about box, or brings it to the front when it is already shown.
  void AboutClick();

  // Zooms by ZoomStep per notch (120 units; positive zooms in) about the point under at
  // (panel pixels), which stays there. Stops with a status message at the limits.
  void ZoomAt(QPointF at, int delta);
  // Shows region in the panel: the model takes it at once, the last picture is shown moved
  // and scaled to it, and its own picture follows when rendered. Centres beyond
  // PlaneRegion::MaxCenter are brought back to it. A region too narrow for the screen's
  // pixels is refused with ZoomInLimit in the status bar; returns false then.
  bool ExploreTo(PlaneRegion region);
  // The region that the panel shows, in the grid of a ScreenWidth picture.
  PlaneRegion ViewRegion() const;
  // Shows z and f(z) for the pixel at at (panel pixels), or clears the field when no pixel
  // of the picture is there.
  void ShowReadout(QPointF at);

  // Opens a picture saved by this program: its formula goes into eForm and the model, its
  // region becomes the model's, and it is rendered when the window is shown. A file that
  // cannot be read, is not a whole PNG or does not hold a formula and a region shows a
  // message naming the file and why, changes nothing and returns false.
  bool OpenPicture(const QString& fileName);
  // The text chunks that a saved file of the picture in Pixels carries: the current formula
  // and the picture's region.
  TextChunks PictureDescription() const;

 signals:
  // After every finished render, once the busy flag is cleared.
  void Rendered(int width);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The constructor's steps, in the order it takes them.
  void SetUpWindow();
  void SetUpSaveButton();
  void SetUpPresetList();
  void SetUpFormulaBox();
  void SetUpPanel();
  void SetUpStatusBar();
  void SetUpAboutCommand();
  void UseCNumbers();
  void SetUpModelAndView();
  void ShowStartupFormula();
  void StartAnimation();
  void SetUpExploring();

  void PictureRendered(const std::shared_ptr<RegionPicture>& picture);
  void ShowViewTransform();
  void ShowRegion();
  void ShowField(QLabel* field, const QString& text);
  void Explore();  // asks Explorer for the view's picture
  PlaneRegion DragOrigin;
  bool ViewIsPicture = true;  // false while the panel waits for the view's picture
  uint64_t RenderTicket = 0;  // pictures asked for before the last change of formula are old

  void ShowCompileResult();
  void FitStatusFields();
  int ErrorFieldWidth = 0;  // the compiler message is cut to this, the rest in its tooltip
  bool RenderPicture(int32_t W, RenderProgress& progress);
  // Writes Pixels to SaveFileName, as sbSaveClick says, with progress's dialog.
  void WritePicture(RenderProgress& progress);
  QTimer IdleTimer;
  QString NoViewMessage;  // why there is no 3-D view; empty when there is one
  bool ContextReleased = false;
};

// Replaces image's picture with the W × H 24-bit picture of pixels (top row first).
void PixelsToImage(TImage* image, const uint32_t* pixels, int32_t W, int32_t H);

// The one main window.
extern TForm1* Form1;

#endif
