#include "app/tform1.h"

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <string>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolButton>

#include "app/chromaplaneapplication.h"
#include "app/renderprogress.h"
#include "app/timage.h"
#include "app/tfrmabout.h"
#include "app/tpanel.h"
#include "app/wholenumber.h"
#include "formula/matherror.h"
#include "picture/picturefile.h"
#include "picture/pictureimage.h"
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
  explicit AnimationPause(QTimer& timer) : Timer(timer), WasActive(timer.isActive()) { Timer.stop(); }
  ~AnimationPause() {
    if (WasActive) Timer.start();
  }
  AnimationPause(const AnimationPause&) = delete;
  AnimationPause& operator=(const AnimationPause&) = delete;
  QTimer& Timer;
  bool WasActive;
};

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
      StatusError(new QLabel(this)),
      SystemMenu(new QMenu(this)),
      AboutAction(new QAction(QStringLiteral("&About\u2026"), this)) {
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
    const auto t0 = std::chrono::steady_clock::now();
    if (W < 1 || W > Chromaplane::MaxWidth) {
      Pixels.reset();
      PixelsWidth = 0;
      throw std::length_error("A picture must be from 1 to " + std::to_string(Chromaplane::MaxWidth) +
                              " pixels wide; " + std::to_string(W) + " cannot be rendered.");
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
      return false;
    }
    if (result == PictureResult::Failed)
      throw std::runtime_error("The picture could not be rendered: " + error + ".");
    Pixels = std::move(buffer);
    PixelsWidth = W;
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
  std::future<PictureResult> saving = std::async(std::launch::async, [&] {
    return SavePng(SaveFileName, pixels, width, {}, control, &error);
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
    case 9:
      Image1Click();
      break;
    case 27:
      close();
      break;
    default:
      break;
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
  StatusError->setText(Model->Compiler.Error ? QString::fromStdU16String(Model->Compiler.ErrorMessage)
                                             : QString());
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
