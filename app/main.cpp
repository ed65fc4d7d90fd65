#include <exception>

#include "app/chromaplaneapplication.h"
#include "app/tfrmabout.h"
#include "app/tform1.h"

int main(int argc, char** argv) {
  ChromaplaneApplication application(argc, argv);
  try {
    application.ApplyStyle(QStringLiteral(":/amakrits.qss"));
    TForm1 form;
    Form1 = &form;
    TfrmAbout about(&form);
    frmAbout = &about;
    // "chromaplane FILE.png" opens a picture saved by the program before the window shows, so
    // that its first picture is that one; a file that cannot be opened says why and the
    // program starts as usual.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) form.OpenPicture(arguments.at(1));
    form.show();
    application.exec();
    frmAbout = nullptr;
    Form1 = nullptr;
  } catch (const std::exception& e) {
    ChromaplaneApplication::ShowException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ChromaplaneApplication::ShowException(QString());
  }
  return 0;
}
