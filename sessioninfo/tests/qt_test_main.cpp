// main() of the tests that need a QApplication (offscreen under ctest).
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/system/pooled_threads.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  zel::system::PooledThreadsSettle settle;
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
