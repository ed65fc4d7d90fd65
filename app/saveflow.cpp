/*
 * Turns the text of an input box into a checked pixel width, and the outcome of a write into a
 * status message or the exception display. AskWidth blocks in modal boxes until the user answers.
 * Report takes all it needs as arguments, so nothing is remembered between the two.
 */
#include "app/saveflow.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QWidget>

#include "app/chromaplaneapplication.h"
#include "app/wholenumber.h"
#include "model/chromaplane.h"

namespace {

// The message box of the save dialog: no owner, no icon, no title, one OK button.
void PlainMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
  box.exec();
}

}  // namespace

SaveFlow::SaveFlow(QWidget* window) : QObject(window), Window(window) {}

bool SaveFlow::AskWidth(int32_t* width) {
  bool confirmed = false;
  QString text = QInputDialog::getText(Window, QStringLiteral("Dimension of saved file"),
                                       QStringLiteral("width in pixels"), QLineEdit::Normal,
                                       QStringLiteral("0"), &confirmed);
  // A cancelled box returns a null string, which must not reach the number parser and its fallback
  // width.
  if (!confirmed) text = QStringLiteral("0");
  // Compared as text before parsing, so this quiet exit leaves *width untouched.
  if (text == QStringLiteral("0")) return false;

  if (!ParseWholeNumber(text, width)) {
    PlainMessage(QStringLiteral("wrong number format, 1024 assigned"));
    *width = BadNumberWidth;
  }
  // The fallback width passes through this check too. After a refusal *width still holds the
  // rejected number, so callers must go by the return value.
  if (*width < 1 || *width > Chromaplane::MaxWidth) {
    PlainMessage(QStringLiteral("The width must be from 1 to %1 pixels; %2 is outside, so nothing "
                                "was saved.")
                     .arg(Chromaplane::MaxWidth)
                     .arg(*width));
    return false;
  }
  return true;
}

void SaveFlow::Report(PictureResult result, const QString& error) {
  switch (result) {
    case PictureResult::Done:
      emit Status(QStringLiteral("Image saved to file \"%1\"").arg(QLatin1String(SaveFileName)));
      break;
    case PictureResult::Cancelled: emit Status(QStringLiteral("Save cancelled")); break;
    case PictureResult::Failed: ChromaplaneApplication::ShowException(error); break;
  }
}
