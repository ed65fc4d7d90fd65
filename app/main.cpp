#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/chromaplaneapplication.h"
#include "app/display.h"
#include "app/tform1.h"
#include "app/tfrmabout.h"

int main(int argc, char** argv) {
  // Without a display Qt would abort with a message about reinstalling; say what is wrong and
  // what works instead.
  const char* platform = PlatformArgument(argc, argv);
  if (!DisplayAvailable(platform ? platform : std::getenv("QT_QPA_PLATFORM"),
                        std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"))) {
    std::fprintf(stderr,
                 "chromaplane: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are "
                 "unset); chromaplane-cli renders pictures without one\n");
    return 1;
  }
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
