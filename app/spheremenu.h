#ifndef CHROMAPLANE_APP_SPHEREMENU_H
#define CHROMAPLANE_APP_SPHEREMENU_H

class QAction;
class QMenu;

// The panel's context-menu entries of the Riemann sphere view: "Riemann sphere" (checked while
// the view is on) and "Default orientation" (enabled while it is on), put before the window's
// own entries (from the menu's last separator on), or at the end of a menu without one.
void AddSphereEntries(QMenu* menu, QAction* riemannSphere, QAction* defaultOrientation);

#endif
