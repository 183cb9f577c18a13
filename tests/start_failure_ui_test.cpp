// A process with a Qt user interface and a copy of zellink beside its dialog
// library but without the proxy program: the open fails and the operator
// sees why in a message box captioned with zellink's caption.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/system/pooled_threads.h"

namespace {

namespace fs = std::filesystem;

TEST(ProxyStartFailure, IsShownInAMessageBox) {
  const fs::path directory =
      fs::temp_directory_path() / ("zellink-alone-ui-" + std::to_string(getpid()));
  fs::create_directories(directory);
  fs::copy_file(ZELLINK_FILE, directory / "libzellink.so", fs::copy_options::overwrite_existing);
  fs::copy_file(ZELLINKUI_FILE, directory / "libzellinkui.so",
                fs::copy_options::overwrite_existing);
  // The copy in the scratch folder is loaded, not ZELLINK_FILE, so the library sits beside the
  // copied dialog library with no proxy program next to it.
  void* module = dlopen((directory / "libzellink.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using Open = void* (*)(const char*, int32_t, uint32_t, int32_t*);
  auto open = reinterpret_cast<Open>(dlsym(module, "GetClientHandleEx"));
  ASSERT_NE(open, nullptr);

  std::string caption;
  std::string text;
  // The timer's handler runs only while an event loop turns, such as that of a message box shown
  // during the open call. It records the box's caption and text and accepts it, so the call can
  // return.
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box != nullptr && box->isVisible()) {
        caption = box->windowTitle().toStdString();
        text = box->text().toStdString();
        box->accept();
      }
    }
  });
  closer.start();
  // Starts at 99 so the check below proves that open wrote -1.
  int32_t code = 99;
  EXPECT_EQ(open("127.0.0.2", 1, 0, &code), nullptr);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(caption, "Marlvane");
  // rfind at position 0 checks that the text starts with this prefix; the reason in parentheses
  // varies, so only the start and the ending are compared.
  EXPECT_EQ(text.rfind("The communications module zelrelay could not be initialized (", 0), 0u)
      << text;
  EXPECT_NE(text.find(").  Remote Control will not be available."), std::string::npos);
  fs::remove_all(directory);
}

}  // namespace

int main(int argc, char** argv) {
  // Declared before the application so it is destroyed after it, as locals end in reverse order.
  zel::system::PooledThreadsSettle settle;
  // Constructed before gtest reads the arguments; message boxes and timers need it.
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
