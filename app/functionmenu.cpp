/*
 * Extends a line edit's standard context menu with a submenu filled from FunctionTable. Attach has
 * Build make a fresh menu for each request, so the entries match the edit's state at that moment.
 */
#include "app/functionmenu.h"

#include <QLineEdit>
#include <QMenu>

#include "formula/functiontable.h"

namespace FunctionMenu {

QMenu* Build(QLineEdit* edit) {
  QMenu* menu = edit->createStandardContextMenu();
  menu->addSeparator();
  QMenu* functions = menu->addMenu(QObject::tr("Insert function"));
  functions->setObjectName(QStringLiteral("InsertFunction"));
  for (const FunctionInfo& f : FunctionTable) {
    const QString name = QString::fromLatin1(f.Name);
    // The names alone keep the menu narrow; what each computes shows as its tool tip.
    QAction* action = functions->addAction(name);
    action->setToolTip(QString::fromUtf8(f.Meaning) + QStringLiteral("; branch cuts: ") +
                       QString::fromUtf8(f.Cut));
    action->setData(name);
    // With edit as context object, the connection ends when edit is destroyed.
    QObject::connect(action, &QAction::triggered, edit, [edit, name] {
      edit->insert(name + QStringLiteral("()"));
      // Steps back over ")" without selecting: "sin()" leaves the cursor after "(".
      edit->cursorBackward(false, 1);
    });
  }
  functions->setToolTipsVisible(true);
  functions->setEnabled(!edit->isReadOnly());
  return menu;
}

void Attach(QLineEdit* edit) {
  edit->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(edit, &QWidget::customContextMenuRequested, edit, [edit](const QPoint& at) {
    QMenu* menu = Build(edit);
    // popup returns at once, so the menu must delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(edit->mapToGlobal(at));
  });
}

}  // namespace FunctionMenu
