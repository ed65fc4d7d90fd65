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
