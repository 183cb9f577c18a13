// zelfiles [ADDRESS]: the remote files window, on its own. With an address
// it connects to that agent and shows the machine's drives.
#include <cstdio>
#include <cstring>
#include <string>

#include <QApplication>

#include "ftbrowser/window/remote_files_window.h"
#include "platform/system/pooled_threads.h"

namespace {

constexpr char kUsage[] =
    "usage: zelfiles [ADDRESS]\n"
    "Opens the remote files window; with ADDRESS (a host name or address, with an\n"
    "optional :port) it connects to the agent there and shows its drives.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string address;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argv[i][0] == '-' || !address.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    address = argv[i];
  }
  zel::system::PooledThreadsSettle settle;
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zelfiles"));
  zel::ftbrowser::window::RemoteFilesWindow window;
  window.show();
  if (!address.empty()) window.openMachine(address);
  return QApplication::exec();
}
