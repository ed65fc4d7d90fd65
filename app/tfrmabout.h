#ifndef CHROMAPLANE_APP_TFRMABOUT_H
#define CHROMAPLANE_APP_TFRMABOUT_H

#include <QDialog>

class QLabel;
class QPushButton;
class QTextEdit;
class TImage;

// The about box: the maker's logo and a second picture (both open the maker's web page), a
// tagline, and the about text read from the RTF resource "ABOUT". Not modal; OK, Enter and Esc
// hide it, and showing it again shows the same text.
class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* WebPage = "https://chromaplane.example.org";

  // Builds the box hidden, at the top-left corner of the screen. owner, when given, keeps the
  // box in front of it.
  explicit TfrmAbout(QWidget* owner = nullptr);

  QPushButton* btnOK;
  TImage* Image1;
  QLabel* Label1;
  TImage* Image2;
  QTextEdit* RichEdit1;

  // Opens WebPage in the desktop's browser; the box stays open.
  void Image1Click();
  // Hides the box.
  void btnOKClick();

 private:
  // The constructor's steps, in the order it takes them.
  void SetUpWindow();
  void SetUpPictures();
  void SetUpTagline();
  void LoadAboutText();
  void SetUpOkButton();
};

// The one about box, created at start-up after the main window.
extern TfrmAbout* frmAbout;

#endif
