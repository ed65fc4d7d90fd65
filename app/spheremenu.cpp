#include "app/spheremenu.h"

#include <QMenu>

void AddSphereEntries(QMenu* menu, QAction* riemannSphere, QAction* defaultOrientation) {
  menu->addAction(riemannSphere);
  menu->addAction(defaultOrientation);
}
