/*
 * Builds a fixed-size white dialog with two clickable pictures, a tagline, a read-only text box
 * and an OK button. The constructor creates the controls in its initialiser list before the set-up
 * steps place and fill them, so a step may use any control. A click on either picture runs the
 * same slot, which hands the web address to the desktop. The button closes the dialog, which hides
 * it and keeps its loaded text.
 */
#include "app/tfrmabout.h"

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>

#include "app/rtfreader.h"
#include "app/timage.h"

TfrmAbout* frmAbout = nullptr;

namespace {

// Tahoma where it is installed; otherwise the desktop's sans-serif font.
QFont TahomaFont(int pixelHeight) {
  QFont font(QStringLiteral("Tahoma"));
  font.setStyleHint(QFont::SansSerif);
  // A size in pixels keeps the text in proportion to the controls, whose geometry is also fixed in
  // pixels.
  font.setPixelSize(pixelHeight);
  return font;
}

}  // namespace

// CustomizeWindowHint drops the default window decorations, so with only the title hint added the
// frame asks for a title bar without a close button.
TfrmAbout::TfrmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      btnOK(new QPushButton(QStringLiteral("&ok"), this)),
      Image1(new TImage(this)),
      Label1(new QLabel(this)),
      Image2(new TImage(this)),
      RichEdit1(new QTextEdit(this)) {
  SetUpWindow();
  SetUpPictures();
  SetUpTagline();
  LoadAboutText();
  SetUpOkButton();
}

void TfrmAbout::SetUpWindow() {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("about..."));
  setFixedSize(535, 601);
  setFont(TahomaFont(11));
  setAutoFillBackground(true);
  QPalette page = palette();
  page.setColor(QPalette::Window, Qt::white);
  setPalette(page);
  move(0, 0);
}

// Both pictures open the web page; the second one sets the control's size.
void TfrmAbout::SetUpPictures() {
  Image1->setGeometry(8, 8, 313, 81);
  Image1->SetPicture(QImage(QStringLiteral(":/images/logo.png")));
  Image1->setCursor(Qt::PointingHandCursor);
  connect(Image1, &TImage::Click, this, &TfrmAbout::Image1Click);

  const QImage second(QStringLiteral(":/images/picture.png"));
  // A picture that fails to load has no size, so 72 by 85 keeps an area that can still be clicked.
  Image2->setGeometry(460, 8, second.isNull() ? 72 : second.width(),
                      second.isNull() ? 85 : second.height());
  Image2->SetPicture(second);
  connect(Image2, &TImage::Click, this, &TfrmAbout::Image1Click);
}

void TfrmAbout::SetUpTagline() {
  Label1->setGeometry(120, 120, 297, 25);
  Label1->setText(QStringLiteral("complex functions in colour"));
  Label1->setFont(TahomaFont(20));
  QPalette maroon = Label1->palette();
  maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
  Label1->setPalette(maroon);
  Label1->setStyleSheet(QStringLiteral("color: #800000;"));
}

// A text that cannot be read or parsed is replaced by the reason, in the box itself.
void TfrmAbout::LoadAboutText() {
  RichEdit1->setGeometry(4, 168, 527, 394);
  RichEdit1->setReadOnly(true);
  // Applies to text that sets no font of its own, including an error message shown in place of the
  // about text.
  RichEdit1->document()->setDefaultFont(TahomaFont(11));
  QFile about(QStringLiteral(":/ABOUT"));
  QString error;
  if (!about.open(QIODevice::ReadOnly)) {
    RichEdit1->setPlainText(
        QStringLiteral("The about text could not be read: %1").arg(about.errorString()));
  } else if (!RtfReader::Read(about.readAll(), RichEdit1->document(), &error)) {
    RichEdit1->setPlainText(error);
  }
  // Loading moved the box's own cursor along to the end; the text is read from the top.
  RichEdit1->moveCursor(QTextCursor::Start);
}

void TfrmAbout::SetUpOkButton() {
  btnOK->setGeometry(457, 568, 75, 25);
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &TfrmAbout::btnOKClick);

  setTabOrder(btnOK, RichEdit1);
  // With the focus on the button from the start, Enter or Space closes the box at once.
  btnOK->setFocus();
}

void TfrmAbout::Image1Click() {
  QDesktopServices::openUrl(QUrl(QString::fromLatin1(WebPage)));
}

void TfrmAbout::btnOKClick() {
  close();
}
