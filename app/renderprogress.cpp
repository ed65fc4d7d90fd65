#include "app/renderprogress.h"

#include <QCoreApplication>
#include <QProgressDialog>

RenderProgress::RenderProgress(QWidget* owner, int32_t width)
    : Owner(owner), Label(QStringLiteral("Rendering %1 × %1 pixels…").arg(width)) {
  Clock.start();
}

RenderProgress::~RenderProgress() = default;

void RenderProgress::Update(int32_t rowsDone, int32_t rows) {
  if (!Dialog && Clock.elapsed() >= ShowAfterMs) {
    Dialog = std::make_unique<QProgressDialog>(Label, QStringLiteral("Cancel"), 0, rows, Owner);
    Dialog->setWindowTitle(QStringLiteral("Chromaplane"));
    Dialog->setWindowModality(Qt::ApplicationModal);
    Dialog->setAutoClose(false);
    Dialog->setAutoReset(false);
    Dialog->setMinimumDuration(0);
    QObject::connect(Dialog.get(), &QProgressDialog::canceled, [this] { Cancelled = true; });
    Dialog->show();
  }
  if (Dialog) {
    Dialog->setValue(rowsDone);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  } else {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

void RenderProgress::NextStage(const QString& text) {
  Label = text;
  if (!Dialog) return;
  Dialog->setLabelText(Label);
  Dialog->setValue(0);
}
