#ifndef CHROMAPLANE_APP_SAVEFLOW_H
#define CHROMAPLANE_APP_SAVEFLOW_H

#include <QObject>
#include <QString>
#include <cstdint>

#include "picture/picturefile.h"

class QWidget;

// The dialogue of the save button: which width to save at, and what came of the writing.
class SaveFlow : public QObject {
  Q_OBJECT

 public:
  static constexpr int32_t BadNumberWidth = 1024;  // the save width after a bad number
  static constexpr const char* SaveFileName = "Chromaplane.png";

  explicit SaveFlow(QWidget* window);

  // Asks for the width in the input box ("0", cancel and closing mean no save). A text that
  // is not a whole number says "wrong number format, 1024 assigned" and saves at 1024; a
  // width outside 1..Chromaplane::MaxWidth says so and saves nothing. True with *width when a
  // picture is to be saved.
  bool AskWidth(int32_t* width);

  // What came of writing the file: "Image saved to file "Chromaplane.png"" or "Save
  // cancelled" as Status, and a failure (error: "Cannot write ...") in the program's
  // exception display.
  void Report(PictureResult result, const QString& error);

 signals:
  void Status(QString text);

 private:
  QWidget* Window;
};

#endif
