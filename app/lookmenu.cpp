/*
 * Turns menu entries into a picture look and keeps the current one in Look. A triggered entry
 * copies Look, changes one field and hands the copy to Choose, which writes it to the settings and
 * passes it to Show. Show stores it, sets the check marks from it and emits Changed, so the marks
 * follow Look and not the click.
 */
#include "app/lookmenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSettings>
#include <QWidget>

#include "model/colouring.h"

namespace {

// Where the look is remembered between runs.
const QString ColouringSetting = QStringLiteral("Picture/Colouring");
const QString PhaseLinesSetting = QStringLiteral("Picture/PhaseLines");
const QString AxesSetting = QStringLiteral("Picture/Axes");
const QString LegendSetting = QStringLiteral("Picture/Legend");

// The colouring is stored by name, not by number, so a stored setting does not depend on the order
// of the enum.
void Remember(const PictureLook& look) {
  QSettings settings;
  settings.setValue(ColouringSetting, QString::fromLatin1(ColouringName(look.Colours.Kind)));
  settings.setValue(PhaseLinesSetting, look.Colours.PhaseLines);
  settings.setValue(AxesSetting, look.Axes);
  settings.setValue(LegendSetting, look.Legend);
}

}  // namespace

// Runs in the constructor's initialiser list, before the entries exist, so it must not touch them.
PictureLook LookMenu::Remembered() {
  QSettings settings;
  PictureLook look;
  ParseColouring(
      settings.value(ColouringSetting, QStringLiteral("classic")).toString().toStdString(),
      &look.Colours.Kind);
  bool ok = false;
  const int lines = settings.value(PhaseLinesSetting, DefaultPhaseLines).toInt(&ok);
  // toInt gives 0 for text that is no number, and 0 is also the valid choice "None"; ok tells the
  // two apart.
  if (ok && lines >= 0 && lines <= MaxPhaseLines) look.Colours.PhaseLines = lines;
  look.Axes = settings.value(AxesSetting, false).toBool();
  look.Legend = settings.value(LegendSetting, false).toBool();
  return look;
}

LookMenu::LookMenu(QMenu* menu, QWidget* window)
    : QObject(window),
      ColouringGroup(new QActionGroup(this)),
      PhaseLinesMenu(nullptr),
      PhaseLinesGroup(new QActionGroup(this)),
      AxesAction(nullptr),
      LegendAction(nullptr),
      Look(Remembered()) {
  ColouringGroup->setExclusive(true);
  for (int32_t k = 0; k < ColouringCount; ++k) {
    const Colouring kind = static_cast<Colouring>(k);
    QAction* action = menu->addAction(QString::fromUtf8(ColouringTitle(kind)));
    action->setCheckable(true);
    action->setData(k);
    // Key_1 + k gives Ctrl+1 for k = 0 and Ctrl+5 for k = 4; past nine colourings the sum would
    // leave the digit keys.
    action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + k)));
    action->setShortcutContext(Qt::WindowShortcut);
    ColouringGroup->addAction(action);
    // An action that belongs to the window as well answers its key while the menu is closed.
    window->addAction(action);
    // triggered comes from the user's pick or key, not from setChecked; with toggled, ShowInMenu
    // would call Choose again.
    connect(action, &QAction::triggered, this, [this, kind] {
      PictureLook look = Look;
      look.Colours.Kind = kind;
      Choose(look);
    });
  }
  menu->addSeparator();
  PhaseLinesMenu = menu->addMenu(QStringLiteral("Phase lines"));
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
      Choose(look);
    });
  }
  AxesAction = menu->addAction(QStringLiteral("Axes"));
  AxesAction->setCheckable(true);
  AxesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
  LegendAction = menu->addAction(QStringLiteral("Legend"));
  LegendAction->setCheckable(true);
  LegendAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  for (QAction* overlay : {AxesAction, LegendAction}) {
    overlay->setShortcutContext(Qt::WindowShortcut);
    window->addAction(overlay);
  }
  connect(AxesAction, &QAction::triggered, this, [this](bool on) {
    PictureLook look = Look;
    look.Axes = on;
    Choose(look);
  });
  connect(LegendAction, &QAction::triggered, this, [this](bool on) {
    PictureLook look = Look;
    look.Legend = on;
    Choose(look);
  });
  ShowInMenu();
}

void LookMenu::Choose(const PictureLook& look) {
  // The whole look the user now sees, an opened picture's overlays included, is what the
  // next start shows.
  Remember(look);
  Show(look);
}

void LookMenu::Show(const PictureLook& look) {
  // Compared before Look is overwritten; afterwards the two would be equal and recolour false.
  const bool recolour =
      look.Colours.Kind != Look.Colours.Kind || look.Colours.PhaseLines != Look.Colours.PhaseLines;
  Look = look;
  ShowInMenu();
  emit Changed(Look, recolour);
}

void LookMenu::ShowInMenu() {
  // The data set in the constructor is the colouring's number here and the line count below, so
  // Look alone decides the marks.
  for (QAction* action : ColouringGroup->actions())
    action->setChecked(action->data().toInt() == static_cast<int>(Look.Colours.Kind));
  for (QAction* action : PhaseLinesGroup->actions())
    action->setChecked(action->data().toInt() == Look.Colours.PhaseLines);
  // The lines are the phase portrait's; with another colouring they wait greyed out.
  PhaseLinesMenu->setEnabled(Look.Colours.Kind == Colouring::PhasePortrait);
  AxesAction->setChecked(Look.Axes);
  LegendAction->setChecked(Look.Legend);
}
