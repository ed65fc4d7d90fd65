#include "app/spheremenu.h"

#include <QMenu>

void AddSphereEntries(QMenu* menu, QAction* riemannSphere, QAction* defaultOrientation) {
  // Before the window's own entries, which stay last: they start at the menu's last separator.
  QAction* windowPart = nullptr;
  for (QAction* action : menu->actions())
    if (action->isSeparator()) windowPart = action;
  if (windowPart == nullptr) {
    menu->addAction(riemannSphere);
    menu->addAction(defaultOrientation);
    return;
  }
  menu->insertSeparator(windowPart);
  menu->insertActions(windowPart, {riemannSphere, defaultOrientation});
}
