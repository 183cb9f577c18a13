// The launcher on the session bus: the four methods of IExec2 for programs
// that cannot load a library.
//
//   name       org.zel.Launcher (D-Bus activatable: org.zel.Launcher.service)
//   object     /org/zel/Launcher
//   interface  org.zel.Launcher.Exec2
//     ExecuteApp(s app)         -> i   0x80004001 (not implemented)
//     RemoteIP(s address)       -> i   0 once the viewer runs; 0x80004005
//                                      (-2147467259) when it could not start
//     RemoteIPX(s address)      -> i   the same as RemoteIP
//     RemoteName(s name)        -> i   0, nothing else
//
// RemoteIP asks the operator to confirm the address first (unless the
// operator trusts it) and answers when the operator has. Errors:
// org.freedesktop.DBus.Error.InvalidArgs for an address that is refused
// (the message says why), org.zel.Launcher.Error.Declined when the operator
// did not confirm.
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>

namespace zel::launchers {

inline constexpr const char* kServiceName = "org.zel.Launcher";
inline constexpr const char* kObjectPath = "/org/zel/Launcher";
inline constexpr const char* kInterfaceName = "org.zel.Launcher.Exec2";
inline constexpr const char* kDeclinedError = "org.zel.Launcher.Error.Declined";

class LauncherService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.zel.Launcher.Exec2")
 public:
  using QObject::QObject;

 public Q_SLOTS:
  int ExecuteApp(const QString& app);
  int RemoteIP(const QString& address);
  int RemoteIPX(const QString& address);
  int RemoteName(const QString& name);
};

}  // namespace zel::launchers
