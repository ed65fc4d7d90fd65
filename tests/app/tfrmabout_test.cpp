/*
 * Checks the about box as a user meets it: layout and window flags, the styled text, the ways to
 * hide it and the page its pictures open. Qt Test calls init before and cleanup after each run of
 * a test function, and runs a function with a _data partner once per row, so each run starts with
 * a new, hidden box. The text tests compare a dump of the document with expected lines. main
 * creates the application object first, because the boxes made in init are widgets and need it.
 */
#include "app/tfrmabout.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>

#include "app/chromaplaneapplication.h"
#include "app/timage.h"
#include "documentdump.h"
#include "tests/leakcheck.h"

// Receives the addresses that the about box asks the desktop to open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Keeps the addresses in order of arrival, so comparing with a list of one also catches a second
  // opening.
  QList<QUrl> Opened;
 public slots:
  // QDesktopServices calls this by its name, given as a string, so it must stay a slot that takes
  // one QUrl.
  void Open(const QUrl& url) { Opened << url; }
};

class TfrmAboutTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void startsHiddenAtTheTopLeft();
  void textHasTheUsageLinesWithTheirStyles();
  void textEndsWithTheBackgroundPassage();
  void textIsSetInTahoma();
  void textIsReadOnlyAndTheLinkIsNoLink();
  void hides_data();
  void hides();
  void picturesOpenTheWebPage_data();
  void picturesOpenTheWebPage();

 private:
  std::unique_ptr<TfrmAbout> About;
};

void TfrmAboutTest::init() {
  About = std::make_unique<TfrmAbout>();
}

void TfrmAboutTest::cleanup() {
  // The test object is still alive when main looks for leaks; without this reset its last box
  // would be too.
  About.reset();
}

void TfrmAboutTest::startsHiddenAtTheTopLeft() {
  QVERIFY(!About->isVisible());
  QCOMPARE(About->windowTitle(), QString("about..."));
  QCOMPARE(About->size(), QSize(535, 601));
  // Equal limits mean that the user cannot resize the window.
  QCOMPARE(About->minimumSize(), About->maximumSize());
  QVERIFY(!(About->windowFlags() & Qt::WindowCloseButtonHint));
  QVERIFY(!(About->windowFlags() & Qt::WindowSystemMenuHint));
  About->show();
  QVERIFY(QTest::qWaitForWindowExposed(About.get()));
  QCOMPARE(About->pos(), QPoint(0, 0));
  QVERIFY(!About->isModal());

  const std::pair<QWidget*, QRect> layout[] = {
      {About->Image1, QRect(8, 8, 313, 81)},
      {About->Image2, QRect(460, 8, 72, 85)},
      {static_cast<QWidget*>(About->Label1), QRect(120, 120, 297, 25)},
      {About->RichEdit1, QRect(4, 168, 527, 394)},
      {About->btnOK, QRect(457, 568, 75, 25)}};
  // The rectangles are relative to each control's parent. QCOMPARE returns from the function at
  // the first mismatch, so the controls after it go unchecked in that run.
  for (const auto& [widget, rect] : layout) QCOMPARE(widget->geometry(), rect);
  QCOMPARE(About->RichEdit1->verticalScrollBar()->value(), 0);
  QCOMPARE(About->btnOK->text(), QString("&ok"));
  QVERIFY(About->btnOK->isDefault());
  // focusWidget names the child that has the focus within its window, so this holds even while
  // another program is active.
  QCOMPARE(About->focusWidget(), About->btnOK);
}

void TfrmAboutTest::textHasTheUsageLinesWithTheirStyles() {
  const QString blue = "#004dbb";
  // Each piece of text stands in brackets, followed by its style in braces: flags such as b or u,
  // the size, then a colour if one is set. A line without text shows its style alone.
  const QStringList expected = {
      "C: [Chromaplane]{b 12 #ff0000}",
      "L: {8}",
      "L: [Usage]{u 9 " + blue + "} [:]{9 " + blue + "}",
      "L: {9 " + blue + "}",
      "L: [* Select a predefined formula from the list or]{9 " + blue + "}",
      "L: [* Modify any formula or build a new one, use 'z' as te complex variable, press <enter> "
      "to evaluate]{9 " +
          blue + "}",
      "L: [* Predefined functions are: ]{9 " + blue +
          "} [sin, cos, tan , exp, log, acos, asin, atan ]{b 9 " + blue + "}",
      "L: [* Operators: ]{9 " + blue + "} [() * / - + ^]{b 9 " + blue + "}",
      "L: [* examples: ]{9 " + blue + "}",
      "L: {9 " + blue + "}",
      "L: [z]{b 9 " + blue + "}",
      "L: [1/z * sin(1/z)]{b 9 " + blue + "}",
      "L: [log(z)/z]{b 9 " + blue + "}",
      "L: {b 9 " + blue + "}",
      "L: [* click on the animation panel to switch between fixed image/animation]{9 " + blue + "}",
      "L: [* images can be saved at any resolution (render time may be long)]{9 " + blue + "}",
      "L: {8}",
      "L: [enjoy!]{8 #ff0000}",
      "L: {8}",
      "L: [https://chromaplane.example.org]{u 8 " + blue + "}",
      "L: {8}",
  };
  const QStringList lines = DumpDocument(*About->RichEdit1->document()).split('\n');
  // Strictly more, since the background passage follows these 21 lines.
  QVERIFY(lines.size() > expected.size());
  QCOMPARE(lines.mid(0, expected.size()).join('\n'), expected.join('\n'));
}

void TfrmAboutTest::textEndsWithTheBackgroundPassage() {
  const QStringList lines = DumpDocument(*About->RichEdit1->document()).split('\n');
  const QStringList expected = {
      "L: [Colouring a function of a complex variable by the phase of its value, so that the hue "
      "turns once around the colour wheel wherever the value circles zero once, is known as domain "
      "colouring. Zeros and poles show as the points where all the hues meet, turning one way "
      "round a zero and the other way round a pole. The pictures became common in the 1990s, when "
      "fast colour screens let anyone draw them, and Frank Farris gave the method its name; the "
      "rings of paler and deeper colour at the powers of e add the modulus to the phase.]{8}",
      "L: {8}",
      QString::fromUtf8("L: [Source: Elias Wegert, Visual Complex Functions: An Introduction with "
                        "Phase Portraits, Birkh\u00e4user, Basel 2012.]{8}"),
      "L: {8}",
  };
  // Starts after the 21 lines, 0 to 20, that textHasTheUsageLinesWithTheirStyles compares; a line
  // added there moves this number. Together the two tests cover the whole dump.
  QCOMPARE(lines.mid(21).join('\n'), expected.join('\n'));
}

void TfrmAboutTest::textIsSetInTahoma() {
  const QTextDocument* document = About->RichEdit1->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    // A block without text has no fragments, so its font is not looked at.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      QCOMPARE(it.fragment().charFormat().fontFamilies().toStringList(), QStringList{"Tahoma"});
    }
  }
}

void TfrmAboutTest::textIsReadOnlyAndTheLinkIsNoLink() {
  QVERIFY(About->RichEdit1->isReadOnly());
  const QTextDocument* document = About->RichEdit1->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it)
      QVERIFY(!it.fragment().charFormat().isAnchor());
  }
}

void TfrmAboutTest::hides_data() {
  QTest::addColumn<int>("how");
  QTest::newRow("ok button") << 0;
  QTest::newRow("enter") << 1;
  QTest::newRow("escape") << 2;
  QTest::newRow("enter with the focus in the text box") << 3;
}

void TfrmAboutTest::hides() {
  QFETCH(int, how);
  About->show();
  QVERIFY(QTest::qWaitForWindowExposed(About.get()));
  // Keys go straight to a control: another program on the display may hold the focus.
  switch (how) {
    case 0: QTest::mouseClick(About->btnOK, Qt::LeftButton); break;
    case 1: QTest::keyClick(About->btnOK, Qt::Key_Return); break;
    case 2: QTest::keyClick(About->btnOK, Qt::Key_Escape); break;
    case 3:
      About->RichEdit1->setFocus();
      // Makes sure that the row really starts from the text box and not from the button.
      QCOMPARE(About->focusWidget(), About->RichEdit1);
      QTest::keyClick(About->RichEdit1, Qt::Key_Return);
      break;
  }
  const QString text = About->RichEdit1->toPlainText();
  // Runs the event loop and asks again until the box is gone or the time is up.
  QTRY_VERIFY(!About->isVisible());
  // The same box, with the same text, comes back.
  About->show();
  QVERIFY(QTest::qWaitForWindowExposed(About.get()));
  QCOMPARE(About->RichEdit1->toPlainText(), text);
  QCOMPARE(About->RichEdit1->document()->firstBlock().text(), QString("Chromaplane"));
}

void TfrmAboutTest::picturesOpenTheWebPage_data() {
  QTest::addColumn<bool>("second");
  QTest::newRow("logo") << false;
  QTest::newRow("second picture") << true;
}

void TfrmAboutTest::picturesOpenTheWebPage() {
  QFETCH(bool, second);
  UrlCatcher catcher;
  // The handler holds for the whole process, so it is removed again below; while it is set, no
  // browser is started.
  QDesktopServices::setUrlHandler("https", &catcher, "Open");
  About->show();
  QVERIFY(QTest::qWaitForWindowExposed(About.get()));
  TImage* picture = second ? About->Image2 : About->Image1;
  QVERIFY(!picture->Picture().isNull());
  // The point lies inside both pictures, which measure 313 x 81 and 72 x 85.
  QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(10, 10));
  QDesktopServices::unsetUrlHandler("https");
  QCOMPARE(catcher.Opened, QList<QUrl>{QUrl(TfrmAbout::WebPage)});
  QVERIFY(About->isVisible());
  QCOMPARE(About->Image1->cursor().shape(), Qt::PointingHandCursor);
}

int main(int argc, char** argv) {
  ChromaplaneApplication application(argc, argv);
  TfrmAboutTest test;
  const int failed = QTest::qExec(&test, argc, argv);
  // Runs after the last cleanup but while the application object still exists.
  CheckLeaksNow();
  return failed;
}

#include "tfrmabout_test.moc"
