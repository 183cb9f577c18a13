// The exports behind the viewer's remote execute bar and Tools > File
// Transfer: a remote-execute connection that may ask the operator, a
// program started and its status polled (both logged in the session
// messages), and the remote program browser (a dialog of the caller's
// GUI thread).
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <QApplication>
#include <QThread>
#include <QWidget>

#include "ftbrowser/connection/connect.h"
#include "ftbrowser/connection/connection_table.h"
#include "ftbrowser/exports/export_support.h"
#include "ftbrowser/window/remote_browse_dialog.h"
#include "ftbrowser/zelfiles.h"
#include "platform/process/detached_start.h"
#include "transport/export_guard.h"

using zel::transport::guarded;
using namespace zel::ftbrowser;

namespace {

// Anchors the lookup of this library's directory.
const int kModuleAnchor = 0;

// A desktop the window can be shown on: a display, and not the offscreen
// platform that tests and headless runs choose.
bool desktopAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && std::string_view(platform) == "offscreen") return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// The engine's text of a failure without its line end.
std::string oneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

}  // namespace

extern "C" {

ZELFILES_API ZelFilesConnection* StartExecuteSession(void* owner, const char* address,
                                                     int32_t* error) {
  return guarded<ZelFilesConnection*>(nullptr, [&]() -> ZelFilesConnection* {
    if (error != nullptr) *error = -1;
    if (address == nullptr) return nullptr;
    ConnectRequest request;
    request.owner = owner;
    request.address = address;
    request.messages = true;
    request.channelType = ZEL_CHANNEL_REMOTE_EXECUTE;
    CConnection* connection = connect(request, error);
    // After the transport has made its connect and disconnect events, so
    // that the monitor finds them.
    ConnectionTable::instance().startMonitor();
    return reinterpret_cast<ZelFilesConnection*>(connection);
  });
}

ZELFILES_API int32_t StopExecuteSession(ZelFilesConnection* connection) {
  return guarded<int32_t>(0, [&] {
    endCallersUse(connection, true);
    return 0;
  });
}

ZELFILES_API int32_t ExecuteApp(ZelFilesConnection* handle, const char* commandLine, int32_t start,
                                FT_EXEC_STATUS* status) {
  return guarded<int32_t>(-1, [&]() -> int32_t {
    ConnectionRef connection(CConnection::acquire(handle));
    if (!connection || commandLine == nullptr || status == nullptr) return -1;
    *status = FT_EXEC_STATUS{};
    const int32_t result = FTRemoteExecute(connection->session(), commandLine, start, status);
    noteEngineResult(*connection, result);
    if (result == 0) {
      logFiles(*connection, ZEL_MESSAGE_INFORMATION, text_number::kExecuted, commandLine,
               status->processId, connection->address().c_str());
    } else {
      logFiles(*connection, ZEL_MESSAGE_INFORMATION, text_number::kExecuteFailed, commandLine,
               connection->address().c_str(), oneLine(engineErrorText(result)).c_str());
    }
    return result;
  });
}

ZELFILES_API int32_t GetAppStatus(ZelFilesConnection* handle, FT_EXEC_STATUS* status) {
  return guarded<int32_t>(-1, [&]() -> int32_t {
    ConnectionRef connection(CConnection::acquire(handle));
    if (!connection || status == nullptr) return -1;
    const int32_t result = FTQueryRemoteExecuteStatus(connection->session(), status->runId, status);
    noteEngineResult(*connection, result);
    if (result == 0 && status->running == 0) {
      logFiles(*connection, ZEL_MESSAGE_INFORMATION, text_number::kTerminated, status->processId,
               static_cast<int32_t>(status->exitCode), connection->address().c_str());
    }
    return result;
  });
}

ZELFILES_API int32_t BrowseForExe(ZelFilesConnection* handle, void* owner, char* buffer,
                                  int32_t size) {
  return guarded<int32_t>(-1, [&]() -> int32_t {
    ConnectionRef connection(CConnection::acquire(handle));
    if (!connection || connection->closed() || buffer == nullptr || size <= 0) return -1;
    // The browser is a dialog of the caller's GUI thread: there must be one.
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr || QThread::currentThread() != application->thread()) return -1;
    // The owner is used only when it is one of this process's windows.
    QWidget* parent = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (static_cast<void*>(window) == owner) parent = window;
    }
    const std::string initial(buffer, strnlen(buffer, static_cast<size_t>(size)));
    const std::optional<std::string> chosen =
        zel::ftbrowser::window::browseForProgram(std::move(connection), initial, parent);
    std::memset(buffer, 0, static_cast<size_t>(size));
    // A path that does not fit is not cut to another file's name.
    if (!chosen) return 0;
    if (chosen->size() >= static_cast<size_t>(size)) return -1;
    std::memcpy(buffer, chosen->data(), chosen->size());
    return 0;
  });
}

ZELFILES_API int32_t Launch(void) {
  return guarded<int32_t>(0, [] {
    // The remote files window is a program of its own beside this library,
    // as a file manager is: it runs on after the caller.
    if (desktopAvailable()) (void)zel::process::startBeside(&kModuleAnchor, "zelfiles");
    return 0;
  });
}

}  // extern "C"
