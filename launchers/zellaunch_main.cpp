// zellaunch: opens the viewer on an agent for a script, a link or another
// program.
//
//   zellaunch [--tool TOOL] ADDRESS   starts the viewer at once (no question:
//                                     the caller is the operator's own script)
//   zellaunch --url URL               the handler of zel:// links: asks the
//                                     operator to confirm first
//   zellaunch --service               serves org.zel.Launcher on the session bus
#include <QApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "launchers/confirmed_launch.h"
#include "launchers/launch_address.h"
#include "launchers/launch_texts.h"
#include "launchers/launcher_service.h"
#include "launchers/viewer_start.h"
#include "platform/options/program_options.h"
#include "platform/system/pooled_threads.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: zellaunch [--tool TOOL] ADDRESS\n"
    "       zellaunch --url zel://ADDRESS[?tool=TOOL]\n"
    "       zellaunch --service\n"
    "Opens the remote control viewer (zelconsole) on the agent ADDRESS: a host name\n"
    "(with an optional four-digit port, pc7:2000), a dotted IPv4 address or an IPX\n"
    "address (00000001:00A0C9123456[#socket]).\n"
    "\n"
    "  --tool TOOL  the tool to start: \"remote control\" (the default), \"chat\",\n"
    "               \"file transfer\", \"reboot\" or \"remote execute\"\n"
    "  --url URL    open a zel:// link (the desktop's handler of the scheme); the\n"
    "               operator confirms the address first unless told not to ask again\n"
    "  --service    serve org.zel.Launcher (/org/zel/Launcher, interface\n"
    "               org.zel.Launcher.Exec2) on the session bus\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "Exit codes: 0 the viewer was started (or the service ended), 1 it was not\n"
    "(not confirmed, or it could not be started), 2 a refused address, link or option.\n";

int launchNow(const zel::options::Program& program, std::string_view address,
              std::string_view tool) {
  if (std::string problem = zel::launchers::addressProblem(address); !problem.empty()) {
    return program.fail(problem);
  }
  const std::string name = zel::launchers::toolName(tool);
  if (name.empty()) {
    return program.fail("\"" + zel::launchers::printable(tool) + "\" is no tool of the viewer");
  }
  const zel::process::StartResult started =
      zel::launchers::startViewer(zel::launchers::LaunchRequest{std::string(address), name});
  if (!started) {
    std::fprintf(stderr, "zellaunch: %s (%s)\n", zel::launchers::cannotStartText(address).c_str(),
                 started.reason.c_str());
    return zel::options::kExitFailed;
  }
  return zel::options::kExitOk;
}

int openUrl(int argc, char** argv, std::string_view url) {
  zel::system::PooledThreadsSettle settle;
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  std::optional<int> exitCode;
  zel::launchers::openLaunchUrl(url, [&exitCode](int code) {
    exitCode = code;
    QCoreApplication::exit(code);
  });
  return exitCode ? *exitCode : application.exec();
}

int serve(int argc, char** argv) {
  zel::system::PooledThreadsSettle settle;
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "zellaunch: no session bus: %s\n",
                 bus.lastError().message().toUtf8().constData());
    return zel::options::kExitFailed;
  }
  zel::launchers::LauncherService service;
  if (!bus.registerObject(zel::launchers::kObjectPath, &service, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(zel::launchers::kServiceName)) {
    std::fprintf(stderr, "zellaunch: cannot serve %s: %s\n", zel::launchers::kServiceName,
                 bus.lastError().message().toUtf8().constData());
    return zel::options::kExitFailed;
  }
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const zel::options::Program program{"zellaunch", kUsage};
  if (auto done = program.answerHelpOrVersion(argc, argv)) return *done;
  zel::options::Arguments args(argc, argv);
  std::string_view tool = zel::launchers::kDefaultTool;
  std::optional<std::string_view> address;
  while (!args.done()) {
    const std::string_view arg = args.next();
    if (arg == "--service" && argc == 2) return serve(argc, argv);
    if (arg == "--url" && argc == 3) return openUrl(argc, argv, args.next());
    if (arg == "--tool") {
      auto value = args.value(arg);
      if (!value) return program.fail(args.problem());
      tool = *value;
    } else if (!address && !arg.starts_with("--")) {
      address = arg;
    } else {
      return program.fail(zel::options::unknownArgument(arg));
    }
  }
  if (!address) return program.fail("no agent address given");
  return launchNow(program, *address, tool);
}
