#ifndef CHROMAPLANE_TESTS_APP_RENDERWAIT_H
#define CHROMAPLANE_TESTS_APP_RENDERWAIT_H

#include <QtTest>

#include "app/rendercoordinator.h"
#include "app/renderjob.h"
#include "app/tform1.h"

// Until the window's renders (and a save's writing) are over and their results shown. Renders
// run off the window's thread, so every test that looks at a picture waits for it first.
inline bool RendersDone(const TForm1& form, int timeoutMs = 120000) {
  return QTest::qWaitFor(
      [&] { return !form.Render->Jobs->Busy() && !RenderCoordinator::RenderBusy; }, timeoutMs);
}

#endif
