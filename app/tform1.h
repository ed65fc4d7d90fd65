#ifndef CHROMAPLANE_APP_TFORM1_H
#define CHROMAPLANE_APP_TFORM1_H

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "model/chromaplane.h"

class Explorer;
class LookMenu;
class ParametersWindow;
class PictureOpener;
class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class QStatusBar;
class QToolButton;
class RenderCoordinator;
class SaveFlow;
class StatusFields;
class TGLTexture;
class TImage;
class TOpenGL;
class TPanel;

// The main window: the save button, the preset list, the formula box, the panel with the
// animated solids or the flat picture, and the status bar. It owns the function model, the
// 3-D view and its texture for the whole run, and the features that it wires together: the
// panel's renders and views, the look menu, exploring, the status fields, opening pictures and
// the save dialogue.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int32_t ScreenWidth = 512;  // the picture on screen and on the solids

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
  TOpenGL* OpenGL = nullptr;
  TGLTexture* Texture = nullptr;
  std::unique_ptr<Chromaplane> Model;
  // PixelsWidth × PixelsWidth, none before the first render; shared with a save that is
  // still writing it.
  std::shared_ptr<uint32_t[]> Pixels;
  int32_t PixelsWidth = 0;
  PlaneRegion PictureRegion;  // the region of the picture in Pixels
  bool Animating = true;

  // The window's own menu (right click outside the controls): a separator and the about item.
  QMenu* SystemMenu;
  QAction* AboutAction;  // "&About…", also on F1
  // The panel's menu (right click on the picture, the solids or the sphere): the look's
  // entries, the sphere's, then the window's own, About last.
  QMenu* PanelMenu;

  // The window's features, each in a class of its own that talks back through signals.
  RenderCoordinator* Render;  // what the panel shows and how it gets there
  LookMenu* Looks;            // the look of the pictures and its menu entries
  StatusFields* Status;
  Explorer* Exploring;
  PictureOpener* Opener;
  SaveFlow* Saving;
  ParametersWindow* Parameters = nullptr;  // the Parameters window, Ctrl+P

  // Starts rendering the current function at W × W on every core, off the window's thread;
  // the picture replaces Pixels and Image1 (and the texture while animating) once complete,
  // and the status bar shows "Render time: N ms". The animation pauses meanwhile; a render
  // still running after half a second shows a progress dialog whose Cancel leaves everything
  // as it was and shows "Render cancelled". A render that fails (no memory) says why in the
  // exception display and changes nothing. Returns false, doing nothing, while another render
  // runs. Throws std::length_error for W outside 1..Chromaplane::MaxWidth (Pixels is then
  // empty), with the busy flag clear.
  bool RenderPicture(int32_t W);

  void FormResize();
  // Switches between the animation and the flat picture. Without a 3-D view it only says why
  // in the status bar.
  void Image1Click();
  // Enter (13) renders eForm's text, the Tab character (9) switches the view, Esc (27)
  // closes the window; other characters are left alone. key is not changed.
  void eFormKeyPress(QObject* sender, char16_t& key);
  // Asks for a width, renders at it and writes "Chromaplane.png" in the working directory in
  // place of any earlier file, behind the same progress dialog as the render. A failed write
  // shows "Cannot write "Chromaplane.png": REASON"; Cancel while writing shows "Save
  // cancelled". Either way an earlier file stays whole.
  void sbSaveClick();
  void FormDestroy();
  void FormShow();
  // Renders the preset on the list's selected line and puts its text in eForm. Nothing
  // happens when no line is selected.
  void lbFormulasClick();
  // Shows the about box, or brings it to the front when it is already shown.
  void AboutClick();

  // Opens a picture saved by this program (PictureOpener): its formula goes into eForm and
  // the model, its region becomes the model's, and it is rendered (when the window is shown).
  bool OpenPicture(const QString& fileName);
  // The region that the panel shows, in the grid of a ScreenWidth picture.
  PlaneRegion ViewRegion() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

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
  void SetUpRendering();
  void SetUpFeatures();

  void ShowOpened(const QString& formula, const PlaneRegion& region);
  void ShowCompileResult();

  QString NoViewMessage;  // why there is no 3-D view; empty when there is one
  bool ContextReleased = false;
};

// Replaces image's picture with the W × H 24-bit picture of pixels (top row first).
void PixelsToImage(TImage* image, const uint32_t* pixels, int32_t W, int32_t H);

// The one main window.
extern TForm1* Form1;

#endif
