// The panel's menu of colourings and overlays: what it offers, what a choice does to the
// picture, the flat view and the saved file, and that the choice outlives the window.

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <vector>

#include "app/chromaplaneapplication.h"
#include "app/lookmenu.h"
#include "app/rendercoordinator.h"
#include "app/tform1.h"
#include "app/tfrmabout.h"
#include "app/timage.h"
#include "isolatedsettings.h"
#include "modalanswers.h"
#include "model/pixelcolor.h"
#include "overlay/overlay.h"
#include "picture/picturetext.h"
#include "renderwait.h"
#include "tests/leakcheck.h"
#include "windowfixture.h"

// Drives the look menu of a real window and checks each choice against the window's state, its
// pixels, the saved file and the settings. Every test gets a freshly opened window from init, and
// cleanup closes it and clears the settings, so a remembered look cannot reach the next test.
// Expected pictures come from a separate model given the same formula and colours, so the window's
// pixels are not compared with themselves. Renders are waited for before pixels are read or a
// picture is saved or opened.
class LookTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void aNewUserSeesTheClassicPictureAndTheWindowsMenu();
  void thePanelMenuOffersTheChoicesWithAboutLast();
  void aColouringRendersTheModelsPictureAndIsRemembered();
  void overlaysCoverTheFlatViewOnly();
  void aSavedPictureReopensWithItsLook();
  void anOpenedPicturesLookIsNotRemembered();

 private:
  QAction* ColouringAction(Colouring kind);
  MainWindowFixture Window;
  // A reference to the fixture's own pointer, so it follows whatever window the fixture holds at
  // the moment. Window must stay declared above it, as members are initialised in that order.
  std::unique_ptr<TForm1>& Form = Window.Form;
  // One directory serves all the tests of the run and is deleted with the test object. It is made
  // current in init because the tests name the saved picture by a relative path.
  QTemporaryDir WorkDir;
};

void LookTest::init() {
  QVERIFY(QDir::setCurrent(WorkDir.path()));
  QVERIFY(Window.Open());
}

void LookTest::cleanup() {
  // The window goes first, so that anything it might store while closing is cleared as well.
  Window.Close();
  QSettings().clear();
}

// Finds the action by the enum value kept in its data, not by its title or place. The result is
// null if no action carries the value, and the callers use it unchecked, so a missing colouring
// ends the run with a crash.
QAction* LookTest::ColouringAction(Colouring kind) {
  for (QAction* action : Form->Looks->ColouringGroup->actions())
    if (action->data().toInt() == static_cast<int>(kind)) return action;
  return nullptr;
}

void LookTest::aNewUserSeesTheClassicPictureAndTheWindowsMenu() {
  QVERIFY(Form->Looks->Look == PictureLook{});
  QCOMPARE(Form->Model->Colours().Kind, Colouring::Classic);
  QVERIFY(Form->Image1->Overlay().isNull());
  // The window's own menu is as it was: a separator and About.
  const QList<QAction*> own = Form->SystemMenu->actions();
  QCOMPARE(own.size(), 2);
  QVERIFY(own[0]->isSeparator());
  QCOMPARE(own[1], Form->AboutAction);
}

void LookTest::thePanelMenuOffersTheChoicesWithAboutLast() {
  // Separators are written as "-", so one comparison covers the titles, their order and the
  // grouping.
  QStringList titles;
  for (QAction* action : Form->PanelMenu->actions())
    titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
  const QStringList expected = {"Classic",
                                "Phase portrait",
                                "Perceptual wheel",
                                "Colour-blind-safe wheel",
                                "Conformal grid",
                                "-",
                                "Phase lines",
                                "Axes",
                                "Legend",
                                "Zeros and poles",
                                "-",
                                QStringLiteral("&Parameters\u2026"),
                                "-",
                                "&Landscape",
                                "-",
                                "&Riemann sphere",
                                "&Default orientation",
                                "-",
                                QStringLiteral("&About\u2026")};
  QCOMPARE(titles, expected);
  QCOMPARE(Form->PanelMenu->actions().last(), Form->AboutAction);
  QVERIFY(ColouringAction(Colouring::Classic)->isChecked());
  // The phase lines belong to the phase portrait.
  QVERIFY(!Form->Looks->PhaseLinesMenu->isEnabled());
  // No wait follows: the menu has to be enabled by the time trigger returns.
  ColouringAction(Colouring::PhasePortrait)->trigger();
  QVERIFY(Form->Looks->PhaseLinesMenu->isEnabled());
  QCOMPARE(ColouringAction(Colouring::PhasePortrait)->shortcut(), QKeySequence("Ctrl+2"));
}

void LookTest::aColouringRendersTheModelsPictureAndIsRemembered() {
  // Shortcuts reach the active window only.
  Form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form->eForm, Qt::Key_3, Qt::ControlModifier);  // the perceptual wheel
  QVERIFY(RendersDone(*Form));
  // Finished pixels are not enough: they must also belong to the region the model has now, or the
  // comparison below would be with another view.
  QTRY_VERIFY(Form->Pixels != nullptr && Form->PictureRegion == Form->Model->Region());
  QCOMPARE(Form->Looks->Look.Colours.Kind, Colouring::Perceptual);
  Chromaplane model;
  model.SetFormula(Form->eForm->text().toStdU16String());
  model.SetColours(Form->Looks->Look.Colours);
  std::vector<uint32_t> want(512 * 512);
  model.RenderPixels(want.data(), 512, 512);
  QTRY_VERIFY(std::equal(want.begin(), want.end(), Form->Pixels.get()));
  QCOMPARE(QSettings().value("Picture/Colouring").toString(), QStringLiteral("perceptual"));

  // The next window starts with it.
  Window.Close();
  TForm1 next;
  QCOMPARE(next.Looks->Look.Colours.Kind, Colouring::Perceptual);
  QCOMPARE(next.Model->Colours().Kind, Colouring::Perceptual);
}

void LookTest::overlaysCoverTheFlatViewOnly() {
  Form->Looks->AxesAction->trigger();
  QVERIFY(Form->Looks->Look.Axes);
  QVERIFY(!Form->Image1->Overlay().isNull());
  // The picture itself (and so the solids' texture) stays the plain one.
  Chromaplane model;
  // This model gets no colours and so keeps its defaults, which match the classic look the window
  // opened with. Axes drawn into the pixels themselves would make the comparison fail.
  model.SetFormula(Form->eForm->text().toStdU16String());
  std::vector<uint32_t> want(512 * 512);
  model.RenderPixels(want.data(), 512, 512);
  QVERIFY(std::equal(want.begin(), want.end(), Form->Pixels.get()));
  Form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form->eForm, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(!Form->Looks->Look.Axes);
  QVERIFY(Form->Image1->Overlay().isNull());
}

void LookTest::aSavedPictureReopensWithItsLook() {
  constexpr int Side = 320;
  PictureLook look;
  look.Colours.Kind = Colouring::PhasePortrait;
  look.Colours.PhaseLines = 8;
  look.Legend = true;
  Form->Looks->Choose(look);
  QVERIFY(RendersDone(*Form));
  {
    // The answer has to be ready before the click, since the click brings up the question for the
    // side length. The text "320" must agree with Side.
    ModalAnswers modal({ModalAnswers::Input("320")});
    QTest::mouseClick(Form->sbSave, Qt::LeftButton);
    QVERIFY(RendersDone(*Form));
  }
  QImage saved;
  QVERIFY(saved.load("Chromaplane.png", "PNG"));
  QCOMPARE(saved.text("ChromaplaneColouring"), QStringLiteral("phase-portrait"));
  QCOMPARE(saved.text("ChromaplanePhaseLines"), QStringLiteral("8"));
  QCOMPARE(saved.text("ChromaplaneLegend"), QStringLiteral("1"));
  // The file holds the picture with the legend drawn over it (a picture this wide has one).
  QVERIFY(LayOutOverlay(Form->Model->Region(), Side, look).Legend);
  Chromaplane model;
  model.SetFormula(Form->eForm->text().toStdU16String());
  model.SetColours(look.Colours);
  std::vector<uint32_t> want(Side * Side);
  model.RenderPixels(want.data(), Side, Side);
  DrawOverlay(want.data(), Side, model.Region(), look);
  // The model keeps red in the lowest byte, while QImage::pixel has blue there, so the outer bytes
  // are swapped. For example 0xFF332211 gives 0x110000, 0x2200 and 0x33, together 0x112233. Alpha
  // is masked off on the file's side and never copied on the other.
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x)
      QCOMPARE(saved.pixel(x, y) & 0xFFFFFFu, ((want[y * Side + x] & 0xFF) << 16) |
                                                  (want[y * Side + x] & 0xFF00) |
                                                  ((want[y * Side + x] >> 16) & 0xFF));

  // Back to the default look first, so that the look found after opening can only have come from
  // the file.
  Form->Looks->Choose(PictureLook{});
  QVERIFY(RendersDone(*Form));
  QVERIFY(Form->OpenPicture("Chromaplane.png"));
  QVERIFY(RendersDone(*Form));
  QVERIFY(Form->Looks->Look == look);
  QCOMPARE(Form->Model->Colours().PhaseLines, 8);
}

// An opened picture's look is the window's while it shows it; the next start shows what the
// user last picked from the menu, and a pick after the opening is remembered again.
void LookTest::anOpenedPicturesLookIsNotRemembered() {
  PictureLook opened;
  opened.Colours.Kind = Colouring::Perceptual;
  opened.Axes = true;
  Form->Looks->Choose(opened);
  QVERIFY(RendersDone(*Form));
  {
    ModalAnswers modal({ModalAnswers::Input("64")});
    QTest::mouseClick(Form->sbSave, Qt::LeftButton);
    QVERIFY(RendersDone(*Form));
  }
  // Makes the look in the file and the user's last choice differ. Without this step the check of
  // the remembered look could not tell which of them was kept.
  Form->Looks->Choose(PictureLook{});
  QVERIFY(RendersDone(*Form));
  QVERIFY(Form->OpenPicture("Chromaplane.png"));
  QVERIFY(RendersDone(*Form));
  QVERIFY(Form->Looks->Look == opened);
  QCOMPARE(Form->Model->Colours().Kind, Colouring::Perceptual);
  QVERIFY(LookMenu::Remembered() == PictureLook{});
  {
    // A second window, built while the first still shows the opened picture, starts from the
    // remembered look. The block destroys it before the shortcut below is sent.
    TForm1 next;
    QVERIFY(next.Looks->Look == PictureLook{});
    QCOMPARE(next.Model->Colours().Kind, Colouring::Classic);
  }
  // A pick from the menu while the opened picture shows: the whole look now seen is remembered.
  Form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form->eForm, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  // The shortcut switches only the legend, yet the perceptual colouring and the axes that came
  // from the file must be remembered along with it.
  PictureLook picked = opened;
  picked.Legend = true;
  QVERIFY(Form->Looks->Look == picked);
  QVERIFY(LookMenu::Remembered() == picked);
}

int main(int argc, char** argv) {
  return RunWindowTest<LookTest>(argc, argv);
}

#include "look_test.moc"
