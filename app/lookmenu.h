#ifndef CHROMAPLANE_APP_LOOKMENU_H
#define CHROMAPLANE_APP_LOOKMENU_H

#include <QObject>
#include <cstdint>

#include "model/colouring.h"

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

// The look entries of the panel's menu: the colourings (Ctrl+1 to Ctrl+5), the phase lines of
// the phase portrait, the axes (Ctrl+Shift+A) and the legend (Ctrl+Shift+L). It holds the look
// of the window's pictures and announces every change (Changed). What the user picks is
// remembered for the next start; a look shown for an opened picture is not.
class LookMenu : public QObject {
  Q_OBJECT

 public:
  // The phase-line counts that the menu offers.
  static constexpr int32_t PhaseLineChoices[] = {0, 4, 6, 8, 12, 16, 24, 36};

  // Adds the entries to menu and their keys to window, showing the remembered look.
  LookMenu(QMenu* menu, QWidget* window);

  QActionGroup* ColouringGroup;
  QMenu* PhaseLinesMenu;
  QActionGroup* PhaseLinesGroup;
  QAction* AxesAction;
  QAction* LegendAction;

  // How the window's pictures are coloured and what the flat view and saves draw over them.
  PictureLook Look;

  // The user's choice: shown, remembered for the next start and announced.
  void Choose(const PictureLook& look);
  // Shown and announced, not remembered: the look of an opened picture belongs to the window
  // that shows it.
  void Show(const PictureLook& look);

  // The look remembered from the last choice; what cannot be read is the default.
  static PictureLook Remembered();

 signals:
  // Look is now look; recolour when the colours changed, not only the overlays.
  void Changed(PictureLook look, bool recolour);

 private:
  void ShowInMenu();
};

#endif
