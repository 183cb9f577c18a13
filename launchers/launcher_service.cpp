#include "launchers/launcher_service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <string>

#include "launchers/confirmed_launch.h"
#include "launchers/iexec2.h"
#include "launchers/launch_address.h"

namespace zel::launchers {

int LauncherService::ExecuteApp(const QString&) {
  return kNotImplemented;
}

int LauncherService::RemoteIP(const QString& address) {
  // The answer waits for the operator; the bus gets it from the callback.
  setDelayedReply(true);
  const QDBusMessage call = message();
  QDBusConnection bus = connection();
  const QByteArray bytes = address.toUtf8();
  const LaunchRequest request{std::string(bytes.constData(), static_cast<size_t>(bytes.size())),
                              std::string(kDefaultTool)};
  launchAfterConfirmation(request, [call, bus](const LaunchAnswer& answer) mutable {
    const QString message = QString::fromStdString(answer.message);
    switch (answer.outcome) {
      case LaunchOutcome::kStarted:
        bus.send(call.createReply(static_cast<int>(components::kSuccess)));
        break;
      case LaunchOutcome::kNotStarted:
        bus.send(call.createReply(static_cast<int>(components::kFail)));
        break;
      case LaunchOutcome::kRefused:
        bus.send(call.createErrorReply(QDBusError::InvalidArgs, message));
        break;
      case LaunchOutcome::kDeclined:
        bus.send(call.createErrorReply(kDeclinedError, message));
        break;
    }
  });
  return 0;
}

int LauncherService::RemoteIPX(const QString& address) {
  return RemoteIP(address);
}

int LauncherService::RemoteName(const QString&) {
  return components::kSuccess;
}

}  // namespace zel::launchers
