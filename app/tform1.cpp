#include "app/tform1.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImageReader>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <string>

#include "app/chromaplaneapplication.h"
#include "app/elidedlabel.h"
#include "app/readout.h"
#include "app/regionrenderer.h"
#include "app/renderprogress.h"
#include "app/tfrmabout.h"
#include "app/timage.h"
#include "app/tpanel.h"
#include "app/wholenumber.h"
#include "formula/matherror.h"
#include "picture/picturefile.h"
#include "app/pictureimage.h"
#include "picture/pngcheck.h"
#include "view3d/gltexture.h"
#include "view3d/topengl.h"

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

// Clears the busy flag however RenderPicture is left.
struct BusyGuard {
  BusyGuard() { TForm1::RenderBusy = true; }
  ~BusyGuard() { TForm1::RenderBusy = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
};

struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The animation pauses while a render runs (its window keeps repainting) and resumes on every
// way out if it was on.
struct AnimationPause {
  explicit AnimationPause(QTimer& timer) : Timer(timer), WasActive(timer.isActive()) {
    Timer.stop();
  }
  ~AnimationPause() {
    if (WasActive) Timer.start();
  }
  AnimationPause(const AnimationPause&) = delete;
  AnimationPause& operator=(const AnimationPause&) = delete;
  QTimer& Timer;
  bool WasActive;
};

// The status bar keeps this much room left of the compiler's message for the render time: the
// longest time there can be, plus the status bar's own margins around its text.
constexpr const char* LongestRenderTime = "Render time: 2147483647 ms";
constexpr int StatusTextMargins = 24;
constexpr int StatusFieldPadding = 8;  // a field's frame and the bar's spacing before it

// The message box of the save dialog: no owner, no icon, no title, one OK button.
void PlainMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
  box.exec();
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
      OpenGL(nullptr),
      StatusError(new ElidedLabel(this)),
      SystemMenu(new QMenu(this)),
      AboutAction(new QAction(QStringLiteral("&About\u2026"), this)),
      ZoomInAction(new QAction(QStringLiteral("Zoom in"), this)),
      ZoomOutAction(new QAction(QStringLiteral("Zoom out"), this)),
      ZoomResetAction(new QAction(QStringLiteral("Whole square"), this)),
      StatusRegion(new ElidedLabel(this)),
      StatusReadout(new ElidedLabel(this)),
      Explorer(new RegionRenderer(this)) {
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
  StartAnimation();
  SetUpExploring();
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
}

void TForm1::SetUpPanel() {
  Panel1->setGeometry(0, 139, 512, 512);
  connect(Panel1, &TPanel::Click, this, &TForm1::Image1Click);
}

void TForm1::SetUpStatusBar() {
  StatusBar1->setGeometry(0, 648, 512, 19);
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->addPermanentWidget(StatusError);
  // A long message is cut short with an ellipsis (the whole of it is the tooltip), so that it
  // never pushes the render time out of sight.
  ErrorFieldWidth =
      StatusBar1->width() - StatusTextMargins -
      StatusBar1->fontMetrics().horizontalAdvance(QString::fromLatin1(LongestRenderTime));
  StatusError->setMaximumWidth(ErrorFieldWidth);
  connect(StatusBar1, &QStatusBar::messageChanged, this, &TForm1::FitStatusFields);
  // The status bar is laid out after the panel and overlaps its last rows, so it stays on top.
  StatusBar1->raise();
}

// The message on the left (the render time) always shows whole; the fields share what is left
// of the bar, the value under the mouse first, and each is cut short with an ellipsis where it
// does not fit. An empty field takes no room, and the bar has room for only one of the region
// and the value under the mouse: the value wins.
void TForm1::FitStatusFields() {
  StatusReadout->setVisible(!StatusReadout->text().isEmpty());
  StatusRegion->setVisible(!StatusRegion->text().isEmpty() && StatusReadout->isHidden());
  const QFontMetrics metrics = StatusBar1->fontMetrics();
  int room = StatusBar1->width() - StatusTextMargins -
             metrics.horizontalAdvance(StatusBar1->currentMessage());
  for (QLabel* field : {StatusReadout, StatusRegion, StatusError}) {
    if (field->isHidden()) continue;
    const int natural = field->fontMetrics().horizontalAdvance(field->text()) + StatusFieldPadding;
    const int width = std::max(0, std::min(room, natural));
    field->setMaximumWidth(width);
    room -= width + StatusFieldPadding;
  }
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

TForm1::~TForm1() {
  IdleTimer.stop();
  FormDestroy();
}

bool TForm1::RenderPicture(int32_t W) {
  if (RenderBusy) return false;
  RenderProgress progress(this, W);
  return RenderPicture(W, progress);
}

bool TForm1::RenderPicture(int32_t W, RenderProgress& progress) {
  if (RenderBusy) return false;
  {
    BusyGuard busy;
    AnimationPause pause(IdleTimer);
    // This picture supersedes whatever zooming and panning asked for; their renders would
    // also hold up this one.
    Explorer->Stop();
    ++RenderTicket;
    const auto t0 = std::chrono::steady_clock::now();
    if (W < 1 || W > Chromaplane::MaxWidth) {
      Pixels.reset();
      PixelsWidth = 0;
      throw std::length_error("A picture must be from 1 to " +
                              std::to_string(Chromaplane::MaxWidth) + " pixels wide; " +
                              std::to_string(W) + " cannot be rendered.");
    }
    RenderControl control;
    control.Cancel = &progress.Cancelled;
    control.Progress = [&progress](int32_t done, int32_t rows) { progress.Update(done, rows); };
    // The new picture replaces the last one only once it is complete, so that a cancelled or
    // failed render leaves Pixels, Image1 and the texture as they were. When both do not fit,
    // the last one goes first.
    std::unique_ptr<uint32_t[]> buffer;
    std::string error;
    const PictureResult result = RenderSquare(
        *Model, W, control,
        [this] {
          Pixels.reset();
          PixelsWidth = 0;
        },
        &buffer, &error);
    if (result == PictureResult::Cancelled) {
      StatusBar1->showMessage(QStringLiteral("Render cancelled"));
      if (!ViewIsPicture) Explore();
      return false;
    }
    if (result == PictureResult::Failed)
      throw std::runtime_error("The picture could not be rendered: " + error + ".");
    Pixels = std::move(buffer);
    PixelsWidth = W;
    PictureRegion = Model->Region();
    ViewIsPicture = true;
    PixelsToImage(Image1, Pixels.get(), W, W);
    if (Animating) Texture->UpdateFromImage(Image1->Picture(), 0);
    const auto t1 = std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count();
    StatusBar1->showMessage(QStringLiteral("Render time: %1 ms").arg(ms));
  }
  emit Rendered(W);
  return true;
}

void TForm1::WritePicture(RenderProgress& progress) {
  const QString name = QString::fromLatin1(SaveFileName);
  progress.NextStage(QStringLiteral("Writing %1\u2026").arg(name));
  BusyGuard busy;
  AnimationPause pause(IdleTimer);
  // Encoding and writing run on a thread of their own, so the window keeps repainting and the
  // dialog's Cancel answers; the busy flag keeps every render, and so Pixels, away meanwhile.
  std::atomic<int32_t> rowsDone{0};
  SaveControl control;
  control.Cancel = &progress.Cancelled;
  control.Progress = [&rowsDone](int32_t done, int32_t) { rowsDone = done; };
  std::string error;
  const uint32_t* pixels = Pixels.get();
  const int32_t width = PixelsWidth;
  // The file remembers what it shows, so that opening it brings the formula and region back.
  const PngTextChunks text = PictureDescription();
  std::future<PictureResult> saving = std::async(std::launch::async, [&] {
    return SavePng(SaveFileName, pixels, width, text, control, &error);
  });
  while (saving.wait_for(Chromaplane::ProgressInterval) != std::future_status::ready)
    progress.Update(rowsDone, width);
  switch (saving.get()) {
    case PictureResult::Done:
      StatusBar1->showMessage(QStringLiteral("Image saved to file \"%1\"").arg(name));
      break;
    case PictureResult::Cancelled: StatusBar1->showMessage(QStringLiteral("Save cancelled")); break;
    case PictureResult::Failed:
      ChromaplaneApplication::ShowException(QString::fromLocal8Bit(error.c_str()));
      break;
  }
}

void TForm1::FormResize() {
  if (OpenGL != nullptr) OpenGL->Resize(Panel1->height(), Panel1->width());
}

void TForm1::Image1Click() {
  if (OpenGL == nullptr) {
    StatusBar1->showMessage(NoViewMessage);
    return;
  }
  Animating = !Animating;
  if (!Animating) {
    IdleTimer.stop();
    Image1->show();
  } else {
    Image1->hide();
    Texture->UpdateFromImage(Image1->Picture(), 0);
    IdleTimer.start();
  }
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
  bool confirmed = false;
  QString text = QInputDialog::getText(this, QStringLiteral("Dimension of saved file"),
                                       QStringLiteral("width in pixels"), QLineEdit::Normal,
                                       QStringLiteral("0"), &confirmed);
  if (!confirmed) text = QStringLiteral("0");
  if (text == QStringLiteral("0")) return;

  int32_t width = 0;
  if (!ParseWholeNumber(text, &width)) {
    PlainMessage(QStringLiteral("wrong number format, 1024 assigned"));
    width = BadNumberWidth;
  }
  if (width < 1 || width > Chromaplane::MaxWidth) {
    PlainMessage(QStringLiteral("The width must be from 1 to %1 pixels; %2 is outside, so nothing "
                                "was saved.")
                     .arg(Chromaplane::MaxWidth)
                     .arg(width));
    return;
  }

  // Large widths take long; the cursor says the window is busy, not hung. One progress dialog
  // follows the render and then the writing.
  WaitCursor busy;
  RenderProgress progress(this, width);
  if (!RenderPicture(width, progress)) return;
  WritePicture(progress);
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
  const QString message =
      Model->Compiler.Error ? QString::fromStdU16String(Model->Compiler.ErrorMessage) : QString();
  StatusError->setToolTip(message);
  StatusError->setText(
      StatusError->fontMetrics().elidedText(message, Qt::ElideRight, ErrorFieldWidth));
  FitStatusFields();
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
  SystemMenu->exec(event->globalPos());
}

// Zooming and panning: the picture's own signals, the zoom keys wherever the focus is, the
// status fields beside the compile error, and files dropped on the window.
void TForm1::SetUpExploring() {
  connect(Image1, &TImage::Wheeled, this, &TForm1::ZoomAt);
  connect(Image1, &TImage::DragStarted, this, [this] { DragOrigin = ViewRegion(); });
  connect(Image1, &TImage::Dragged, this, [this](QPoint total) {
    ExploreTo(Shifted(DragOrigin, total.x(), total.y(), ScreenWidth));
  });
  connect(Image1, &TImage::Hovered, this, &TForm1::ShowReadout);
  connect(Image1, &TImage::Left, this, [this] { ShowReadout(QPointF(-1, -1)); });
  connect(Explorer, &RegionRenderer::Finished, this, &TForm1::PictureRendered);

  // The habits of image viewers; Ctrl+= is Ctrl++ without the Shift that "+" needs.
  const QPointF centre(ScreenWidth / 2.0, ScreenWidth / 2.0);
  ZoomInAction->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  ZoomOutAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  ZoomResetAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  connect(ZoomInAction, &QAction::triggered, this, [this, centre] { ZoomAt(centre, 120); });
  connect(ZoomOutAction, &QAction::triggered, this, [this, centre] { ZoomAt(centre, -120); });
  connect(ZoomResetAction, &QAction::triggered, this, [this] {
    if (!Model->Region().IsDefault()) ExploreTo(PlaneRegion());
  });
  for (QAction* action : {ZoomInAction, ZoomOutAction, ZoomResetAction}) {
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
  }

  // Permanent widgets, so that the render time and other messages do not hide them.
  StatusBar1->insertPermanentWidget(0, StatusRegion);
  StatusBar1->insertPermanentWidget(1, StatusReadout);
  FitStatusFields();
  setAcceptDrops(true);
}

PlaneRegion TForm1::ViewRegion() const {
  // A picture saved at another width is shown unscaled: the panel shows its top-left part.
  if (ViewIsPicture && PixelsWidth > 1) return TopLeftPart(PictureRegion, PixelsWidth, ScreenWidth);
  return Model->Region();
}

void TForm1::ZoomAt(QPointF at, int delta) {
  const PlaneRegion view = ViewRegion();
  double factor = std::pow(ZoomStep, -delta / 120.0);
  if (factor > 1 && view.HalfWidth * factor > PlaneRegion::MaxHalfWidth) {
    factor = PlaneRegion::MaxHalfWidth / view.HalfWidth;
    if (!(factor > 1)) {
      StatusBar1->showMessage(QString::fromLatin1(ZoomOutLimit));
      return;
    }
  }
  // Pixel c covers panel x from c to c + 1; its sample is the grid point c.
  ExploreTo(ZoomedAbout(view, at.x() - 0.5, at.y() - 0.5, ScreenWidth, factor));
}

bool TForm1::ExploreTo(PlaneRegion region) {
  region.Center.re = std::clamp(region.Center.re, -PlaneRegion::MaxCenter, PlaneRegion::MaxCenter);
  region.Center.im = std::clamp(region.Center.im, -PlaneRegion::MaxCenter, PlaneRegion::MaxCenter);
  region.HalfWidth = std::min(region.HalfWidth, PlaneRegion::MaxHalfWidth);
  if (CheckRegion(region, ScreenWidth) != RegionProblem::None) {
    StatusBar1->showMessage(QString::fromLatin1(ZoomInLimit));
    return false;
  }
  Model->SetRegion(region);
  ViewIsPicture = false;
  ShowViewTransform();
  ShowRegion();
  Explore();
  return true;
}

void TForm1::Explore() {
  Explorer->Request(*Model, ScreenWidth, RenderTicket);
}

// Maps the last picture onto the view: pixel centres of both grids meet where their points do.
void TForm1::ShowViewTransform() {
  if (PixelsWidth < 2) return;
  const PlaneRegion view = Model->Region();
  const double toView = (ScreenWidth - 1) / (2 * view.HalfWidth);
  const double scale = toView * (2 * PictureRegion.HalfWidth) / (PixelsWidth - 1);
  const double dx = 0.5 - 0.5 * scale + (view.Right() - PictureRegion.Right()) * toView;
  const double dy = 0.5 - 0.5 * scale + (view.Top() - PictureRegion.Top()) * toView;
  Image1->SetPictureTransform(QTransform(scale, 0, 0, scale, dx, dy));
}

void TForm1::ShowRegion() {
  const PlaneRegion& region = Model->Region();
  ShowField(StatusRegion, region.IsDefault()
                              ? QString()
                              : QString::fromStdString(RegionText(region, ScreenWidth)));
}

void TForm1::ShowField(QLabel* field, const QString& text) {
  field->setText(text);
  FitStatusFields();
}

void TForm1::PictureRendered(const std::shared_ptr<RegionPicture>& picture) {
  if (picture->Ticket != RenderTicket || RenderBusy) return;
  Pixels = std::move(picture->Pixels);
  PixelsWidth = picture->Width;
  PictureRegion = picture->Region;
  Image1->SetPicture(picture->Picture);
  // A newer region may already be waiting: show this picture moved towards it meanwhile.
  ViewIsPicture = PictureRegion == Model->Region();
  if (!ViewIsPicture) ShowViewTransform();
  if (Animating) Texture->UpdateFromImage(Image1->Picture(), 0);
  StatusBar1->showMessage(QStringLiteral("Render time: %1 ms").arg(picture->Milliseconds));
  emit Rendered(PixelsWidth);
}

void TForm1::ShowReadout(QPointF at) {
  const int c = static_cast<int>(std::floor(at.x()));
  const int r = static_cast<int>(std::floor(at.y()));
  const PlaneRegion region = ViewIsPicture ? PictureRegion : Model->Region();
  const int32_t width = ViewIsPicture ? PixelsWidth : ScreenWidth;
  if (!Pixels || c < 0 || r < 0 || c >= width || r >= width) {
    ShowField(StatusReadout, QString());
    return;
  }
  const Complex z = GridPoint(region, c, r, width);
  // A copy evaluates, so that the model's error flag stays the compiler's.
  zCompiler probe = Model->Compiler;
  const Complex f = probe.Evaluate(z);
  const int digits = CoordinateDigits(region, width);
  ShowField(StatusReadout, QString::fromStdString(ReadoutText(z, f, digits)));
}

TextChunks TForm1::PictureDescription() const {
  return DescribePicture(QString::fromStdU16String(Model->Compiler.Source).toStdString(),
                         PictureRegion);
}

bool TForm1::OpenPicture(const QString& fileName) {
  auto refuse = [&](const QString& why) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Chromaplane"),
                    QStringLiteral("Cannot open \"%1\": %2").arg(fileName, why), QMessageBox::Ok,
                    this);
    box.exec();
    return false;
  };
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return refuse(file.errorString() + QStringLiteral("."));
  QByteArray bytes = file.readAll();
  const std::string problem = CheckPngStructure(bytes.toStdString());
  if (!problem.empty())
    return refuse(QStringLiteral("it is %1.").arg(QString::fromStdString(problem)));

  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, "png");
  TextChunks found;
  for (const QString& key : reader.textKeys())
    found.emplace_back(key.toStdString(), reader.text(key).toUtf8().toStdString());
  // Text after the pixels is read only with them.
  if (std::none_of(found.begin(), found.end(),
                   [](const auto& c) { return c.first == FormulaKeyword; })) {
    const QImage image = reader.read();
    if (image.isNull())
      return refuse(QStringLiteral("it is damaged: %1.").arg(reader.errorString()));
    for (const QString& key : image.textKeys())
      found.emplace_back(key.toStdString(), image.text(key).toUtf8().toStdString());
  }
  std::string formula, error;
  PlaneRegion region;
  if (!ReadDescription(found, ScreenWidth, &formula, &region, &error))
    return refuse(QString::fromStdString(error));

  const QString text = QString::fromStdString(formula);
  Model->SetFormula(text.toStdU16String());
  ShowCompileResult();
  eForm->setText(text);
  Model->SetRegion(region);
  ShowRegion();
  if (isVisible()) RenderPicture(ScreenWidth);
  return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!urls.isEmpty() && urls.front().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  OpenPicture(urls.front().toLocalFile());
}
