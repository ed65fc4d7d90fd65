#ifndef CHROMAPLANE_TESTS_VIEW3D_FIXTURE_H
#define CHROMAPLANE_TESTS_VIEW3D_FIXTURE_H

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "view3d/gltexture.h"
#include "view3d/topengl.h"

// Stands in for the main window's panel: a plain widget that counts the presses it receives.
class TestPanel : public QWidget {
 public:
  int Presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++Presses;
    event->accept();
  }
};

// Shows panel and waits until the view inside it has its GL context.
inline ::testing::AssertionResult ShowAndWait(QWidget& panel, TOpenGL& view) {
  panel.show();
  if (!QTest::qWaitForWindowExposed(&panel, 10000))
    return ::testing::AssertionFailure() << "panel never exposed";
  if (!QTest::qWaitFor([&] { return view.isValid(); }, 10000))
    return ::testing::AssertionFailure() << "no GL context";
  return ::testing::AssertionSuccess();
}

// Lets the event loop turn turns times, counted by a zero-interval timer: every event posted
// before is delivered, and a zero-interval timer of the program's gets as many chances to fire,
// however fast the machine is. False when the loop has not turned that often after a generous
// while.
inline bool TurnEventLoop(int turns) {
  QEventLoop loop;
  QTimer counter;
  counter.setInterval(0);
  int count = 0;
  QObject::connect(&counter, &QTimer::timeout, &loop, [&] {
    if (++count >= turns) loop.quit();
  });
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  counter.start();
  loop.exec();
  return count >= turns;
}

// A panel of the main window's size with a view in it, shown, with the main window's Resize.
class ShownView : public ::testing::Test {
 protected:
  void SetUp() override {
    panel.setFixedSize(512, 512);
    view = new TOpenGL(&panel);
    ASSERT_TRUE(ShowAndWait(panel, *view));
    view->Resize(512, 512);
  }

  TestPanel panel;
  TOpenGL* view = nullptr;  // owned by panel
};

// A picture of one colour.
inline QImage Uniform(int width, int height, QColor colour,
                      QImage::Format format = QImage::Format_BGR888) {
  QImage picture(width, height, format);
  picture.fill(colour);
  return picture;
}

#endif
