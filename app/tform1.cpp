#include "app/tform1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/chromaplaneapplication.h"
#include "app/explorer.h"
#include "app/functionmenu.h"
#include "app/pictureimage.h"
#include "app/pictureopener.h"
#include "app/renderjob.h"
#include "app/renderprogress.h"
#include "app/riemannview.h"
#include "app/saveflow.h"
#include "app/spheremenu.h"
#include "app/statusfields.h"
#include "app/tfrmabout.h"
#include "app/timage.h"
#include "app/tpanel.h"
#include "formula/matherror.h"
#include "overlay/overlay.h"
#include "picture/picturetext.h"
#include "view3d/gltexture.h"
#include "view3d/topengl.h"
#include "view3d/tsphereview.h"

TForm1* Form1 = nullptr;
bool TForm1::RenderBusy = false;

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
      ColouringGroup(new QActionGroup(this)),
      PhaseLinesMenu(nullptr),
      PhaseLinesGroup(new QActionGroup(this)),
      AxesAction(nullptr),
      LegendAction(nullptr),
      Jobs(new RenderJob(this)),
      Progress(new RenderProgress(this, Jobs)),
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
  SetUpPanelMenu();
  ShowStartupFormula();
  StartAnimation();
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

// The animation runs from the start, where there is a view to run it.
void TForm1::StartAnimation() {
  Animating = OpenGL != nullptr;
  Image1->setVisible(!Animating);
  IdleTimer.setInterval(0);
  connect(&IdleTimer, &QTimer::timeout, this, [this] {
    bool done = false;
    if (OpenGL != nullptr) OpenGL->AppIdle(this, done);
  });
  if (Animating) IdleTimer.start();
}

void TForm1::SetUpRendering() {
  connect(Jobs, &RenderJob::Finished, this, &TForm1::ShowPicture);
  connect(Jobs, &RenderJob::Failed, this, &TForm1::RenderFailed);
  connect(Jobs, &RenderJob::Saved, this,
          [this](PictureResult result, const QString& error) { Saving->Report(result, error); });
  connect(Jobs, &RenderJob::Done, this, &TForm1::RenderDone);
  connect(Saving, &SaveFlow::Status, this,
          [this](const QString& text) { StatusBar1->showMessage(text); });
  RenderingNotice.setSingleShot(true);
  RenderingNotice.setInterval(100);
  connect(&RenderingNotice, &QTimer::timeout, this, [this] {
    if (!ViewIsPicture) StatusBar1->showMessage(QStringLiteral("Rendering\u2026"));
  });
}

// Exploring, the status fields and opening pictures talk back through signals.
void TForm1::SetUpFeatures() {
  Exploring = new Explorer(Image1, this, ScreenWidth);
  connect(Exploring, &Explorer::RegionChosen, this, &TForm1::ShowRegion);
  connect(Exploring, &Explorer::Refused, this,
          [this](const QString& message) { StatusBar1->showMessage(message); });
  connect(Exploring, &Explorer::MouseMoved, this, &TForm1::ShowReadout);
  connect(Opener, &PictureOpener::LookFound, this,
          [this](const PictureLook& look) { SetLook(look, false); });
  connect(Opener, &PictureOpener::Opened, this, &TForm1::ShowOpened);
  if (OpenGL != nullptr) SetUpSphere();
}

// The Riemann sphere shares the panel with the solids, and needs GL as they do.
void TForm1::SetUpSphere() {
  Sphere = new RiemannView(Panel1, this);
  AddSphereEntries(PanelMenu, Sphere->SphereAction, Sphere->DefaultOrientationAction);
  connect(Sphere->SphereAction, &QAction::toggled, this, &TForm1::SetSphereView);
  connect(Sphere->View, &TSphereView::MouseMoved, this, &TForm1::ShowReadout);
  connect(Sphere->View, &TSphereView::ViewChanged, this, &TForm1::ShowReadout);
  connect(Sphere, &RiemannView::MapShown, this, [this](qint64 ms) {
    StatusBar1->showMessage(QStringLiteral("Sphere render time: %1 ms").arg(ms));
    ShowReadout();
  });
}

TForm1::~TForm1() {
  IdleTimer.stop();
  Jobs->Stop();
  // The guard is the process's: a window that goes while its render runs must not leave it set.
  if (BusyIsMine) RenderBusy = false;
  if (BusyWaitCursor) QApplication::restoreOverrideCursor();
  FormDestroy();
}

bool TForm1::RenderPicture(int32_t W) {
  // The sphere follows the formula even when the flat render has to wait.
  if (SphereOn) Sphere->Update(*Model);
  return StartRender(W, false);
}

bool TForm1::StartRender(int32_t W, bool save) {
  if (RenderBusy) return false;
  if (W < 1 || W > Chromaplane::MaxWidth) {
    Pixels.reset();
    PixelsWidth = 0;
    throw std::length_error("A picture must be from 1 to " + std::to_string(Chromaplane::MaxWidth) +
                            " pixels wide; " + std::to_string(W) + " cannot be rendered.");
  }
  // This picture supersedes whatever exploring asked for: it shows the same region.
  Jobs->Stop();
  RenderBusy = true;
  BusyIsMine = true;
  BusyShown = false;
  IdleTimer.stop();
  // The formula must stay the one being rendered and saved until the render is over.
  setAcceptDrops(false);
  RenderRequest request{*Model, W};
  if (save) {
    request.SaveTo = SaveFlow::SaveFileName;
    // The file remembers what it shows, so that opening it brings the formula and region back.
    request.Text = DescribePicture(QString::fromStdU16String(Model->Compiler.Source).toStdString(),
                                   Model->Region());
    DescribeLook(Look, &request.Text);
    request.Look = Look;
  }
  request.Ticket = BusyTicket = ++Tickets;
  Jobs->Request(std::move(request));
  Progress->Begin(W, save ? QString::fromLatin1(SaveFlow::SaveFileName) : QString());
  return true;
}

void TForm1::ShowPicture(const std::shared_ptr<RenderedPicture>& picture) {
  Image1->SetPicture(picture->Picture);
  ShownRegion = picture->Region;
  ShownWidth = picture->Width;
  if (picture->Coarse) {
    ShowViewTransform();
    return;
  }
  Pixels = picture->Pixels;
  PixelsWidth = picture->Width;
  PictureRegion = picture->Region;
  // A newer region may already be waiting: show this picture moved towards it meanwhile.
  ViewIsPicture = PictureRegion == Model->Region();
  if (!ViewIsPicture) ShowViewTransform();
  if (Animating) Texture->UpdateFromImage(Image1->Picture(), 0);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - picture->Started)
                      .count();
  LastRenderMs = ms;
  RenderingNotice.stop();
  StatusBar1->showMessage(QStringLiteral("Render time: %1 ms").arg(ms));
  if (picture->Ticket == BusyTicket) {
    BusyShown = true;
    Model->CurrentPoint = picture->CurrentPoint;
    Model->CurrentValue = picture->CurrentValue;
    Model->PixelCount = picture->PixelCount;
    if (picture->EvaluationError) Model->Compiler.Error = true;
  } else {
    emit Rendered(PixelsWidth);
  }
  ShowStatusFields();
}

void TForm1::RenderFailed(PictureResult result, const QString& error, uint64_t ticket) {
  // Exploring drops what it cannot render; the next request tries again.
  if (ticket != BusyTicket) return;
  if (result == PictureResult::Cancelled) {
    StatusBar1->showMessage(QStringLiteral("Render cancelled"));
    return;
  }
  ChromaplaneApplication::ShowException(
      QStringLiteral("The picture could not be rendered: %1.").arg(error));
}

void TForm1::RenderDone(uint64_t ticket) {
  if (ticket == BusyTicket && BusyIsMine) {
    RenderBusy = false;
    BusyIsMine = false;
    Progress->End();
    setAcceptDrops(true);
    ResumeAnimation();
    if (BusyShown) emit Rendered(PixelsWidth);
    if (BusyWaitCursor) {
      BusyWaitCursor = false;
      QApplication::restoreOverrideCursor();
    }
  }
  if (!ViewIsPicture && !Jobs->Busy()) RequestView();
}

void TForm1::ResumeAnimation() {
  if (Animating && OpenGL != nullptr && !RenderBusy && !SphereOn) IdleTimer.start();
}

void TForm1::FormResize() {
  if (OpenGL != nullptr) OpenGL->Resize(Panel1->height(), Panel1->width());
}

void TForm1::Image1Click() {
  if (OpenGL == nullptr) {
    StatusBar1->showMessage(NoViewMessage);
    return;
  }
  // Out of the sphere first, back to the view it replaced.
  if (SphereOn) {
    SetSphereView(false);
    return;
  }
  Animating = !Animating;
  if (!Animating) {
    IdleTimer.stop();
    Image1->show();
  } else {
    Image1->hide();
    Texture->UpdateFromImage(Image1->Picture(), 0);
    ResumeAnimation();
  }
  ShowStatusFields();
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
  if (SphereOn) {
    // The sphere is saved as the user sees it, at the panel's size: no width to ask.
    std::string error;
    const PictureResult result = Sphere->SaveShown(
        SaveFlow::SaveFileName, QString::fromStdU16String(Model->Compiler.Source).toStdString(),
        Model->Region(), &error);
    Saving->Report(result, QString::fromStdString(error));
    return;
  }
  int32_t width = 0;
  if (!Saving->AskWidth(&width)) return;
  if (!StartRender(width, true)) return;
  // Large widths take long; the cursor says the window is busy, not hung.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  BusyWaitCursor = true;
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

void TForm1::SetSphereView(bool on) {
  if (Sphere == nullptr || on == SphereOn) return;
  SphereOn = on;
  if (on) {
    // The animation stops where it is: its idle count and angle wait for the way back.
    IdleTimer.stop();
    OpenGL->hide();
    Image1->hide();
    Sphere->ShowRegion(Model->Region());
    Sphere->Update(*Model);
    Sphere->SetShown(true);
  } else {
    Sphere->SetShown(false);
    OpenGL->show();
    Image1->setVisible(!Animating);
    ResumeAnimation();
  }
  ShowStatusFields();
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

namespace {

// Where the look is remembered between runs.
const QString ColouringSetting = QStringLiteral("Picture/Colouring");
const QString PhaseLinesSetting = QStringLiteral("Picture/PhaseLines");
const QString AxesSetting = QStringLiteral("Picture/Axes");
const QString LegendSetting = QStringLiteral("Picture/Legend");

// The look remembered from the last run; what cannot be read is the default.
PictureLook RememberedLook() {
  QSettings settings;
  PictureLook look;
  ParseColouring(
      settings.value(ColouringSetting, QStringLiteral("classic")).toString().toStdString(),
      &look.Colours.Kind);
  bool ok = false;
  const int lines = settings.value(PhaseLinesSetting, DefaultPhaseLines).toInt(&ok);
  if (ok && lines >= 0 && lines <= MaxPhaseLines) look.Colours.PhaseLines = lines;
  look.Axes = settings.value(AxesSetting, false).toBool();
  look.Legend = settings.value(LegendSetting, false).toBool();
  return look;
}

void RememberLook(const PictureLook& look) {
  QSettings settings;
  settings.setValue(ColouringSetting, QString::fromLatin1(ColouringName(look.Colours.Kind)));
  settings.setValue(PhaseLinesSetting, look.Colours.PhaseLines);
  settings.setValue(AxesSetting, look.Axes);
  settings.setValue(LegendSetting, look.Legend);
}

}  // namespace

// The panel's menu, the one place that builds it: the colourings (Ctrl+1 to Ctrl+5), the
// phase lines of the phase portrait, the overlays, and the window's own entries last.
void TForm1::SetUpPanelMenu() {
  PanelMenu->setObjectName(QStringLiteral("PanelMenu"));
  ColouringGroup->setExclusive(true);
  for (int32_t k = 0; k < ColouringCount; ++k) {
    const Colouring kind = static_cast<Colouring>(k);
    QAction* action = PanelMenu->addAction(QString::fromUtf8(ColouringTitle(kind)));
    action->setCheckable(true);
    action->setData(k);
    action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + k)));
    action->setShortcutContext(Qt::WindowShortcut);
    ColouringGroup->addAction(action);
    addAction(action);
    connect(action, &QAction::triggered, this, [this, kind] {
      PictureLook look = Look;
      look.Colours.Kind = kind;
      SetLook(look);
    });
  }
  PanelMenu->addSeparator();
  PhaseLinesMenu = PanelMenu->addMenu(QStringLiteral("Phase lines"));
  PhaseLinesGroup->setExclusive(true);
  for (int32_t n : PhaseLineChoices) {
    QAction* action =
        PhaseLinesMenu->addAction(n == 0 ? QStringLiteral("None") : QString::number(n));
    action->setCheckable(true);
    action->setData(n);
    PhaseLinesGroup->addAction(action);
    connect(action, &QAction::triggered, this, [this, n] {
      PictureLook look = Look;
      look.Colours.PhaseLines = n;
      SetLook(look);
    });
  }
  AxesAction = PanelMenu->addAction(QStringLiteral("Axes"));
  AxesAction->setCheckable(true);
  AxesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
  LegendAction = PanelMenu->addAction(QStringLiteral("Legend"));
  LegendAction->setCheckable(true);
  LegendAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  for (QAction* overlay : {AxesAction, LegendAction}) {
    overlay->setShortcutContext(Qt::WindowShortcut);
    addAction(overlay);
  }
  connect(AxesAction, &QAction::triggered, this, [this](bool on) {
    PictureLook look = Look;
    look.Axes = on;
    SetLook(look);
  });
  connect(LegendAction, &QAction::triggered, this, [this](bool on) {
    PictureLook look = Look;
    look.Legend = on;
    SetLook(look);
  });
  // The window's own entries, as its menu has them: About stays last.
  PanelMenu->addSeparator();
  PanelMenu->addAction(AboutAction);

  Look = RememberedLook();
  Model->SetColours(Look.Colours);
  ShowLookInMenu();
}

void TForm1::ShowLookInMenu() {
  for (QAction* action : ColouringGroup->actions())
    action->setChecked(action->data().toInt() == static_cast<int>(Look.Colours.Kind));
  for (QAction* action : PhaseLinesGroup->actions())
    action->setChecked(action->data().toInt() == Look.Colours.PhaseLines);
  // The lines are the phase portrait's; with another colouring they wait greyed out.
  PhaseLinesMenu->setEnabled(Look.Colours.Kind == Colouring::PhasePortrait);
  AxesAction->setChecked(Look.Axes);
  LegendAction->setChecked(Look.Legend);
}

void TForm1::SetLook(const PictureLook& look, bool render) {
  const bool recolour =
      look.Colours.Kind != Look.Colours.Kind || look.Colours.PhaseLines != Look.Colours.PhaseLines;
  Look = look;
  Model->SetColours(Look.Colours);
  RememberLook(Look);
  ShowLookInMenu();
  ShowOverlay();
  if (!recolour || !render || !isVisible()) return;
  if (SphereOn) Sphere->Update(*Model);
  // As a new region does: the picture now shown waits for its new colours.
  ViewIsPicture = false;
  RequestView();
}

// The flat view's overlay for the region it shows; none when the look has none.
void TForm1::ShowOverlay() {
  if (Image1 == nullptr) return;
  if (!HasOverlay(Look)) {
    if (!Image1->Overlay().isNull()) Image1->SetOverlay(QImage());
    return;
  }
  const std::vector<uint32_t> layer = OverlayLayer(ViewRegion(), ScreenWidth, Look);
  const QImage overlay(reinterpret_cast<const uchar*>(layer.data()), ScreenWidth, ScreenWidth,
                       ScreenWidth * 4, QImage::Format_ARGB32_Premultiplied);
  Image1->SetOverlay(overlay.copy());
}

PlaneRegion TForm1::ViewRegion() const {
  if (!ViewIsPicture || PixelsWidth < 2) return Model->Region();
  // A picture of another width is shown unscaled on the flat panel: it shows its top-left
  // part. The solids show all of it.
  if (!Animating && PixelsWidth != ScreenWidth)
    return TopLeftPart(PictureRegion, PixelsWidth, ScreenWidth);
  return PictureRegion;
}

void TForm1::ShowRegion(const PlaneRegion& region) {
  Model->SetRegion(region);
  ViewIsPicture = false;
  ShowViewTransform();
  ShowStatusFields();
  RequestView();
}

void TForm1::RequestView() {
  RenderRequest request{*Model, ScreenWidth};
  request.Ticket = ++Tickets;
  if (LastRenderMs > CoarseAfterMs) {
    request.CoarseStep = CoarseStep;
    // A slow picture of a region already left behind is not worth waiting for.
    if (!RenderBusy) Jobs->Cancel();
  }
  Jobs->Request(std::move(request));
  RenderingNotice.start();
}

// Shows the picture in Image1 moved and scaled onto the region that the panel waits for.
void TForm1::ShowViewTransform() {
  Image1->SetPictureTransform(
      Explorer::ViewTransform(ShownRegion, ShownWidth, Model->Region(), ScreenWidth));
}

// The region that the panel shows, and z and f(z) at the pixel under the resting mouse.
void TForm1::ShowStatusFields() {
  ShowOverlay();
  if (SphereOn) Sphere->ShowRegion(Model->Region());
  Status->ShowRegion(ViewRegion(), ScreenWidth);
  if (Exploring != nullptr) Exploring->ShowView(ViewRegion());
  ShowReadout();
}

void TForm1::ShowReadout() {
  if (SphereOn) {
    Sphere->ShowReadout(Model->Compiler, Status);
    return;
  }
  const PlaneRegion view = ViewRegion();
  const QPointF at = Exploring != nullptr ? Exploring->MouseAt() : QPointF(-1, -1);
  const int c = static_cast<int>(std::floor(at.x()));
  const int r = static_cast<int>(std::floor(at.y()));
  // A picture narrower than the panel leaves part of it empty.
  const int32_t shown = ViewIsPicture ? std::min(PixelsWidth, ScreenWidth) : ScreenWidth;
  if (!Pixels || !Image1->isVisible() || c < 0 || r < 0 || c >= shown || r >= shown) {
    Status->ClearReadout();
    return;
  }
  const Complex z = GridPoint(view, c, r, ScreenWidth);
  // A copy evaluates, so that the model's error flag stays the compiler's.
  zCompiler probe = Model->Compiler;
  Status->ShowReadout(z, probe.Evaluate(z), view, ScreenWidth);
}

bool TForm1::OpenPicture(const QString& fileName) {
  return Opener->Open(fileName);
}

void TForm1::ShowOpened(const QString& formula, const PlaneRegion& region) {
  Model->SetFormula(formula.toStdU16String());
  ShowCompileResult();
  eForm->setText(formula);
  Model->SetRegion(region);
  ViewIsPicture = false;
  ShowStatusFields();
  if (isVisible()) RenderPicture(ScreenWidth);
}
