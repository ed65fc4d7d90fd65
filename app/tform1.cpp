#include "app/tform1.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>
#include <clocale>
#include <cstdio>
#include <string>

#include "app/chromaplaneapplication.h"
#include "app/explorer.h"
#include "app/functionmenu.h"
#include "app/landscapemenu.h"
#include "app/lookmenu.h"
#include "app/parameterswindow.h"
#include "app/pictureimage.h"
#include "app/pictureopener.h"
#include "app/rendercoordinator.h"
#include "app/riemannview.h"
#include "app/rootsoverlay.h"
#include "app/saveflow.h"
#include "app/spheremenu.h"
#include "app/statusfields.h"
#include "app/tfrmabout.h"
#include "app/timage.h"
#include "app/tpanel.h"
#include "formula/matherror.h"
#include "picture/picturetext.h"
#include "view3d/gltexture.h"
#include "view3d/topengl.h"

TForm1* Form1 = nullptr;

namespace {

QFont NamedFont(const QString& family, QFont::StyleHint hint, int pixelHeight) {
  QFont font(family);
  font.setStyleHint(hint);
  font.setPixelSize(pixelHeight);
  return font;
}

// The character a key press stands for when it is one that eFormKeyPress acts on, else 0.
// Plain Tab (and Shift+Tab) stay focus navigation; the Tab character comes from Ctrl+I.
char16_t HandledCharacter(const QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0;
    case Qt::Key_I:
      if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) return 9;
      break;
    default: break;
  }
  return key->text() == QStringLiteral("\t") ? 9 : 0;
}

}  // namespace

void PixelsToImage(TImage* image, const uint32_t* pixels, int32_t W, int32_t H) {
  image->SetPicture(PixelsToPicture(pixels, W, H));
}

TForm1::TForm1(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint),
      Image1(nullptr),
      StatusBar1(new QStatusBar(this)),
      eForm(new QLineEdit(this)),
      sbSave(new QToolButton(this)),
      Panel1(new TPanel(this)),
      lbFormulas(new QListWidget(this)),
      SystemMenu(new QMenu(this)),
      AboutAction(new QAction(QStringLiteral("&About\u2026"), this)),
      PanelMenu(new QMenu(this)),
      Render(nullptr),
      Looks(nullptr),
      Status(nullptr),
      Exploring(nullptr),
      Opener(new PictureOpener(this, ScreenWidth)),
      Saving(new SaveFlow(this)) {
  SetUpWindow();
  SetUpSaveButton();
  SetUpPresetList();
  SetUpFormulaBox();
  SetUpPanel();
  SetUpStatusBar();
  setTabOrder(eForm, lbFormulas);
  SetUpAboutCommand();
  UseCNumbers();
  SetUpModelAndView();
  ShowStartupFormula();
  SetUpRendering();
  SetUpFeatures();
  eForm->setFocus();
}

void TForm1::SetUpWindow() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Chromaplane"));
  setFixedSize(512, 667);
  setFont(NamedFont(QStringLiteral("Tahoma"), QFont::SansSerif, 11));
  move(0, 0);
}

void TForm1::SetUpSaveButton() {
  sbSave->setGeometry(0, 0, 65, 63);
  sbSave->setText(QStringLiteral("save"));
  sbSave->setIcon(QIcon(QStringLiteral(":/images/save.png")));
  sbSave->setIconSize(QSize(32, 32));
  sbSave->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  sbSave->setFocusPolicy(Qt::NoFocus);  // a speed button takes no focus
  sbSave->setAutoRaise(true);
  connect(sbSave, &QToolButton::clicked, this,
          [this] { ChromaplaneApplication::Guarded([this] { sbSaveClick(); }); });
}

void TForm1::SetUpPresetList() {
  lbFormulas->setGeometry(68, 1, 443, 61);
  lbFormulas->setFont(NamedFont(QStringLiteral("Courier New"), QFont::TypeWriter, 13));
  lbFormulas->setSelectionMode(QAbstractItemView::SingleSelection);
  lbFormulas->installEventFilter(this);
  // Selection, not the current row: the list makes its first line current (unselected) when
  // it gets the focus by keyboard, and that must not replace the formula being edited.
  connect(lbFormulas, &QListWidget::itemSelectionChanged, this,
          [this] { ChromaplaneApplication::Guarded([this] { lbFormulasClick(); }); });
}

void TForm1::SetUpFormulaBox() {
  eForm->setGeometry(0, 63, 512, 70);
  eForm->setFont(NamedFont(QStringLiteral("Courier New"), QFont::TypeWriter, 11));
  eForm->installEventFilter(this);
  FunctionMenu::Attach(eForm);
  // Opened pictures are held to the same length (ReadDescription), so the box never shows
  // less than the formula that is compiled.
  eForm->setMaxLength(MaxFormulaLength);
}

void TForm1::SetUpPanel() {
  Panel1->setGeometry(0, 139, 512, 512);
  connect(Panel1, &TPanel::Click, this, &TForm1::Image1Click);
}

void TForm1::SetUpStatusBar() {
  StatusBar1->setGeometry(0, 648, 512, 19);
  StatusBar1->setSizeGripEnabled(false);
  Status = new StatusFields(StatusBar1);
  // The status bar is laid out after the panel and overlaps its last rows, so it stays on top.
  StatusBar1->raise();
}

// The about command, where a Linux desktop has room for it: the window's own menu and F1.
void TForm1::SetUpAboutCommand() {
  AboutAction->setShortcut(QKeySequence(Qt::Key_F1));
  AboutAction->setShortcutContext(Qt::WindowShortcut);
  connect(AboutAction, &QAction::triggered, this, &TForm1::AboutClick);
  addAction(AboutAction);
  SystemMenu->setSeparatorsCollapsible(false);
  SystemMenu->addSeparator();
  SystemMenu->addAction(AboutAction);
}

// Numbers in C notation whatever the user's locale: QApplication has set the process
// locale from the environment, and a decimal comma must not reach number conversion.
void TForm1::UseCNumbers() {
  std::setlocale(LC_NUMERIC, "C");
}

// The model, then the view (which masks the floating-point exceptions before any
// render), then its texture.
void TForm1::SetUpModelAndView() {
  Model = std::make_unique<Chromaplane>();
  // Without GL the window must not hold a GL surface at all: its first paint would crash. The
  // rest of the window works as usual, on the flat picture.
  QString why;
  if (TOpenGL::CanCreateContext(&why)) {
    OpenGL = new TOpenGL(Panel1);
    OpenGL->SetTexture(std::make_unique<TGLTexture>(ScreenWidth));
    Texture = OpenGL->CurrentTexture();
  } else {
    MaskFloatingPointExceptions();  // as the view would have done
    NoViewMessage = QStringLiteral("No 3-D view: %1").arg(why);
    std::fprintf(stderr, "chromaplane: %s\n", qPrintable(NoViewMessage));
  }

  // The picture covers the whole panel; made after the view so that it lies above it.
  // Hidden while the solids turn.
  Image1 = new TImage(Panel1);
  Image1->setGeometry(Panel1->rect());
  Image1->hide();
  Image1->raise();
  connect(Image1, &TImage::Click, this, &TForm1::Image1Click);
}

// The start-up formula, in the box, and the presets in table order with none selected.
void TForm1::ShowStartupFormula() {
  Model->SelectPreset(1);
  ShowCompileResult();
  eForm->setText(QString::fromStdU16String(Model->PresetText(Model->PresetIndex)));
  for (int32_t i = 0; i < Model->PresetCount && Model->Presets[i] != nullptr; ++i) {
    lbFormulas->addItem(QString::fromStdU16String(Model->PresetText(i)));
  }
}

// The panel's renders and views, and the look of its pictures with the panel's menu: the
// look's entries, the Parameters window's, the sphere's, then the window's own with About last.
void TForm1::SetUpRendering() {
  Render = new RenderCoordinator({this, Panel1, Image1, OpenGL, Texture, StatusBar1, Status, Model,
                                  Pixels, PixelsWidth, PictureRegion, Animating, NoViewMessage},
                                 ScreenWidth);
  PanelMenu->setObjectName(QStringLiteral("PanelMenu"));
  Looks = new LookMenu(PanelMenu, this);
  PanelMenu->addSeparator();
  PanelMenu->addAction(AboutAction);
  Parameters = new ParametersWindow(*Model, Render, Status, this, PanelMenu);
  if (Render->Sphere != nullptr)
    AddSphereEntries(PanelMenu, Render->Sphere->SphereAction,
                     Render->Sphere->DefaultOrientationAction);
  Render->ShowLook(Looks->Look, false);
  connect(Looks, &LookMenu::Changed, Render, &RenderCoordinator::ShowLook);
  connect(Render, &RenderCoordinator::Saved, Saving, &SaveFlow::Report);
  connect(Saving, &SaveFlow::Status, this,
          [this](const QString& text) { StatusBar1->showMessage(text); });
}

// Exploring, the status fields and opening pictures talk back through signals.
void TForm1::SetUpFeatures() {
  Exploring = new Explorer(Image1, this, ScreenWidth);
  Render->SetExplorer(Exploring);
  connect(Exploring, &Explorer::RegionChosen, Render, &RenderCoordinator::ShowRegion);
  connect(Exploring, &Explorer::Refused, this,
          [this](const QString& message) { StatusBar1->showMessage(message); });
  connect(Exploring, &Explorer::MouseMoved, Render, &RenderCoordinator::ShowReadout);
  connect(Opener, &PictureOpener::LookFound, Looks, &LookMenu::Show);
  connect(Opener, &PictureOpener::SphereViewFound, Render, &RenderCoordinator::OpenSphere);
  connect(Opener, &PictureOpener::Opened, this, &TForm1::ShowOpened);
  connect(Opener, &PictureOpener::ParametersFound, Parameters, &ParametersWindow::Restore);
  AddLandscapeEntry(PanelMenu, Render, Opener);
  new RootsOverlay(PanelMenu, Looks, this, Render, Image1, Exploring, Status, Model, ScreenWidth);
}

TForm1::~TForm1() {
  // The renders stop before the view goes.
  delete Render;
  FormDestroy();
}

bool TForm1::RenderPicture(int32_t W) {
  return Render->RenderPicture(W);
}

void TForm1::FormResize() {
  if (OpenGL != nullptr) OpenGL->Resize(Panel1->height(), Panel1->width());
}

void TForm1::Image1Click() {
  Render->SwitchView();
}

void TForm1::eFormKeyPress(QObject*, char16_t& key) {
  switch (key) {
    case 13:
      Model->SetFormula(eForm->text().toStdU16String());
      ShowCompileResult();
      RenderPicture(ScreenWidth);
      break;
    case 9: Image1Click(); break;
    case 27: close(); break;
    default: break;
  }
}

void TForm1::sbSaveClick() {
  if (Render->ShowsTurnedView()) {
    Render->SaveShownView(QString::fromLatin1(SaveFlow::SaveFileName));
    return;
  }
  int32_t width = 0;
  if (Saving->AskWidth(&width))
    Render->SavePicture(width, QString::fromLatin1(SaveFlow::SaveFileName));
}

void TForm1::FormDestroy() {
  if (ContextReleased) return;
  ContextReleased = true;
  if (OpenGL != nullptr) OpenGL->ReleaseContext();
}

void TForm1::FormShow() {
  RenderPicture(ScreenWidth);
}

void TForm1::lbFormulasClick() {
  const QList<QListWidgetItem*> selected = lbFormulas->selectedItems();
  if (selected.isEmpty()) return;
  const int32_t index = lbFormulas->row(selected.front());
  Model->SelectPreset(index);
  ShowCompileResult();
  eForm->setText(QString::fromStdU16String(Model->PresetText(index)));
  RenderPicture(ScreenWidth);
}

void TForm1::AboutClick() {
  if (!frmAbout) return;
  frmAbout->show();
  frmAbout->raise();
  frmAbout->activateWindow();
}

void TForm1::ShowCompileResult() {
  Status->ShowCompileResult(
      Model->Compiler.Error ? QString::fromStdU16String(Model->Compiler.ErrorMessage) : QString());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == eForm || watched == lbFormulas) && event->type() == QEvent::KeyPress) {
    char16_t key = HandledCharacter(static_cast<QKeyEvent*>(event));
    if (key != 0) {
      eFormKeyPress(watched, key);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The first show and every later show by the program; a window brought back from the
// taskbar renders nothing.
void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  // The panel's menu over the panel and whatever the panel holds (the solids, the picture, the
  // sphere); the window's own elsewhere.
  QWidget* under = childAt(event->pos());
  if (under != nullptr && (under == Panel1 || Panel1->isAncestorOf(under)))
    PanelMenu->exec(event->globalPos());
  else
    SystemMenu->exec(event->globalPos());
}

PlaneRegion TForm1::ViewRegion() const {
  return Render->ViewRegion();
}

bool TForm1::OpenPicture(const QString& fileName) {
  return Opener->Open(fileName);
}

void TForm1::ShowOpened(const QString& formula, const PlaneRegion& region) {
  Model->SetFormula(formula.toStdU16String());
  ShowCompileResult();
  eForm->setText(formula);
  Model->SetRegion(region);
  Render->ShowOpened();
}
