// "Zeros and poles" in the panel's menu: off until chosen, then the marks of the flat
// picture's zeros and poles with their orders, following the picture, named in the readout.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>

#include "app/rendercoordinator.h"
#include "app/rootsoverlay.h"
#include "app/statusfields.h"
#include "app/tform1.h"
#include "app/timage.h"
#include "windowfixture.h"

class RootsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(Window.Open()); }
  void cleanup() { Window.Close(); }
  void theEntryIsOffUntilChosen();
  void theKeyMarksEveryZeroAndPoleWithItsOrder();
  void theMarksFollowTheFormula();
  void restingOnAMarkNamesItInTheReadout();

 private:
  RootsOverlay* Roots() const { return Form->findChild<RootsOverlay*>(); }
  // Turns the marks on with the key and waits for them.
  bool MarksOn();
  MainWindowFixture Window;
  std::unique_ptr<TForm1>& Form = Window.Form;
};

bool RootsTest::MarksOn() {
  QSignalSpy shown(Roots(), &RootsOverlay::MarkersShown);
  Form->activateWindow();
  if (!QTest::qWaitForWindowActive(Form.get())) return false;
  QTest::keyClick(Form->eForm, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  return Roots()->Action->isChecked() && (shown.count() > 0 || shown.wait(20000));
}

void RootsTest::theEntryIsOffUntilChosen() {
  QVERIFY(Roots() != nullptr);
  QAction* action = Roots()->Action;
  QVERIFY(Form->PanelMenu->actions().contains(action));
  QCOMPARE(action->text(), QStringLiteral("Zeros and poles"));
  QVERIFY(action->isCheckable());
  QVERIFY(!action->isChecked());
  QCOMPARE(action->shortcut(), QKeySequence("Ctrl+Shift+O"));
  QVERIFY(Roots()->Markers().empty());
}

void RootsTest::theKeyMarksEveryZeroAndPoleWithItsOrder() {
  QVERIFY(Window.EnterFormula(QStringLiteral("(z-1)*(z-i)^2*(z+1)^3/(z+i)")));
  QVERIFY(MarksOn());
  std::vector<RootMarker> marks = Roots()->Markers();
  QCOMPARE(marks.size(), size_t(4));
  std::sort(marks.begin(), marks.end(),
            [](const RootMarker& a, const RootMarker& b) { return a.X < b.X; });
  // The default square at 512: pixel (511 - 511 * (re + 3) / 6, 511 - 511 * (im + 3) / 6).
  const struct {
    FeatureKind Kind;
    int Order;
    double X, Y;
  } want[] = {{FeatureKind::Zero, 1, 511.0 / 3, 255.5},
              {FeatureKind::Zero, 2, 255.5, 511.0 / 3},
              {FeatureKind::Pole, 1, 255.5, 1022.0 / 3},
              {FeatureKind::Zero, 3, 1022.0 / 3, 255.5}};
  for (size_t i = 0; i < 4; ++i) {
    QCOMPARE(marks[i].Kind, want[i].Kind);
    QCOMPARE(marks[i].Order, want[i].Order);
    QVERIFY(std::fabs(marks[i].X - want[i].X) < 1e-6);
    QVERIFY(std::fabs(marks[i].Y - want[i].Y) < 1e-6);
  }
  QWidget* layer = Form->Image1->findChild<QWidget*>(QStringLiteral("RootMarks"));
  QVERIFY(layer != nullptr);
  // The same key turns them off.
  QTest::keyClick(Form->eForm, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(!Roots()->Action->isChecked());
  QVERIFY(Roots()->Markers().empty());
}

void RootsTest::theMarksFollowTheFormula() {
  QVERIFY(Window.EnterFormula(QStringLiteral("z^2")));
  QVERIFY(MarksOn());
  QCOMPARE(Roots()->Markers().size(), size_t(1));
  QCOMPARE(Roots()->Markers()[0].Order, 2);
  QSignalSpy shown(Roots(), &RootsOverlay::MarkersShown);
  QVERIFY(Window.EnterFormula(QStringLiteral("1/(z-1)")));
  QVERIFY(shown.count() > 0 || shown.wait(20000));
  QCOMPARE(Roots()->Markers().size(), size_t(1));
  QCOMPARE(Roots()->Markers()[0].Kind, FeatureKind::Pole);
}

void RootsTest::restingOnAMarkNamesItInTheReadout() {
  QVERIFY(Window.EnterFormula(QStringLiteral("(z-1)*(z-i)^2*(z+1)^3/(z+i)")));
  QVERIFY(MarksOn());
  QCOMPARE(Roots()->Describe(255.5, 511.0 / 3), QStringLiteral("zero of order 2 at 0 + 1i"));
  QCOMPARE(Roots()->Describe(256, 1022.0 / 3 + 1), QStringLiteral("pole of order 1 at 0 - 1i"));
  QCOMPARE(Roots()->Describe(100, 100), QString());
  if (Form->Render->Animates()) Form->Image1Click();  // the flat picture
  QVERIFY(Form->Image1->isVisible());
  QTest::mouseMove(Form->Image1, QPoint(256, 171));
  QTRY_COMPARE(Form->Status->Readout->text(), QStringLiteral("zero of order 2 at 0 + 1i"));
  QTest::mouseMove(Form->Image1, QPoint(60, 60));
  QTRY_VERIFY(!Form->Status->Readout->text().contains(QStringLiteral("order")));
}

int main(int argc, char** argv) {
  return RunWindowTest<RootsTest>(argc, argv);
}

#include "roots_test.moc"
