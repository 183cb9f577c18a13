// zelboard-host: the clipboard host process. Started by a synchroniser;
// ends at once when another host is alive or nobody needs one.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdlib>

#include "clipboard/host/clipboard_host.h"
#include "clipboard/sync/shared_area.h"
#include "platform/kernel/event.h"
#include "platform/kernel/thread.h"
#include "platform/system/pooled_threads.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zel::clipboard;
  // The clipboard is the display's: on X11 the xcb platform, whatever
  // platform the starting process was told to use.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");  // NOLINT(concurrency-mt-unsafe)
  const char* display = std::getenv("DISPLAY");          // NOLINT(concurrency-mt-unsafe)
  if ((wayland == nullptr || wayland[0] == '\0') && display != nullptr && display[0] != '\0') {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  auto area = SharedArea::open();
  if (!area) return 1;
  zel::system::PooledThreadsSettle settle;
  QGuiApplication app(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  const zel::kernel::Handle self = zel::kernel::open_current_thread();
  {
    auto lock = area->lock(kAreaShortWaitMs);
    if (!lock || area->hostAlive() || area->registeredCount() <= 0) return 0;
    area->becomeHost(self);
    zel::kernel::reset_event(area->dieEvent());
  }
  int code = 1;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [] { QGuiApplication::quit(); });
    ::signal(SIGTERM, onSignal);
    ::signal(SIGINT, onSignal);
    ClipboardHost host(*area);
    if (host.start()) code = QGuiApplication::exec();
  }
  if (auto lock = area->lock(kAreaShortWaitMs)) area->leaveHost();
  zel::kernel::close_handle(self);
  return code;
}
