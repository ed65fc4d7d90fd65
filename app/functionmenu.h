#ifndef CHROMAPLANE_APP_FUNCTIONMENU_H
#define CHROMAPLANE_APP_FUNCTIONMENU_H

class QLineEdit;
class QMenu;

// The formula box's context menu: the line edit's own entries, then "Insert function" with
// every function of the language; choosing one inserts "name()" at the cursor and leaves the
// cursor between the parentheses.
namespace FunctionMenu {

// Replaces edit's context menu by the one above.
void Attach(QLineEdit* edit);

// The menu that a right click on edit shows; the caller owns it.
QMenu* Build(QLineEdit* edit);

}  // namespace FunctionMenu

#endif
