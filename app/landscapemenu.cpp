/*
 * Finds the place for the landscape's entry by scanning the menu's separators, and connects the
 * opener's signal to the coordinator. The sphere's action must already be in the menu to be found.
 */
#include "app/landscapemenu.h"

#include <QAction>
#include <QMenu>

#include "app/landscapeview.h"
#include "app/pictureopener.h"
#include "app/rendercoordinator.h"
#include "app/riemannview.h"

void AddLandscapeEntry(QMenu* menu, RenderCoordinator* render, PictureOpener* opener) {
  if (render->Landscape == nullptr) return;
  QObject::connect(opener, &PictureOpener::LandscapeViewFound, render,
                   &RenderCoordinator::OpenLandscape);
  QAction* entry = render->Landscape->LandscapeAction;
  // The group begins at a separator: the one that opens the sphere's entries, else the one
  // that opens the window's own.
  const QList<QAction*> actions = menu->actions();
  QAction* before = nullptr;
  for (int i = 0; i < actions.size(); ++i) {
    if (!actions[i]->isSeparator()) continue;
    const bool opensSphere = render->Sphere != nullptr && i + 1 < actions.size() &&
                             actions[i + 1] == render->Sphere->SphereAction;
    if (opensSphere) {
      before = actions[i];
      break;
    }
    // Overwritten at each separator, so without the sphere the last one remains.
    before = actions[i];
  }
  if (before == nullptr) {
    menu->addSeparator();
    menu->addAction(entry);
    return;
  }
  // The old separator then closes the new group: "A, separator, B" becomes "A, separator,
  // Landscape, separator, B".
  menu->insertSeparator(before);
  menu->insertAction(before, entry);
}
