#ifndef CHROMAPLANE_APP_LANDSCAPEMENU_H
#define CHROMAPLANE_APP_LANDSCAPEMENU_H

class PictureOpener;
class QMenu;
class RenderCoordinator;

// The landscape's place in the window: its entry "Landscape" in the panel's menu, in a group of
// its own before the sphere's entries (or before the window's own, from the menu's last
// separator on, without them), and pictures of a landscape opened into it. Nothing where render
// has no landscape (no 3-D view).
void AddLandscapeEntry(QMenu* menu, RenderCoordinator* render, PictureOpener* opener);

#endif
