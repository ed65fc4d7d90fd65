// Test entry for the programs that open windows: GL widgets need a QApplication.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/leakcheck.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  CheckLeaksNow();
  return failed;
}
