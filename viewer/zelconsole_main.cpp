// zelconsole: the viewer. Reads its command line (ending at once, with exit
// code 0, on any error, on -? and when a delayed start has nothing to do),
// waits for a delayed start, then shows the main frame, which connects the
// session-information control first and starts the tools asked for.
//
// SIGTERM and SIGINT close the frame as the operator would (messages saved
// when asked, settings written), or end a delayed start; the exit code is 0.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/system/pooled_threads.h"
#include "viewer/command_line.h"
#include "viewer/container_settings.h"
#include "viewer/main_frame.h"
#include "viewer/start_time.h"
#include "viewer/viewer_texts.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  (void)!::write(signalPipe[1], &byte, 1);
}

void catchEndSignals() {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

// Waits until the start time; false when the session ends meanwhile.
bool waitForStartTime(const zel::viewer::StartTime& start, QSocketNotifier* ending) {
  const auto wait = zel::viewer::delayedStartWait(start, std::chrono::system_clock::now());
  if (wait.count() <= 0) return true;
  QEventLoop loop;
  bool ended = false;
  // The steady clock measures the wait, as the tick count does.
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  const QMetaObject::Connection connection =
      QObject::connect(ending, &QSocketNotifier::activated, &loop, [&] {
        ended = true;
        loop.quit();
      });
  timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
  loop.exec();
  QObject::disconnect(connection);
  return !ended;
}

}  // namespace

int main(int argc, char** argv) {
  // The frame's caption, which also loads the language's texts.
  (void)zel::viewer::viewerText(zel::viewer::text_number::kCaption);

  std::vector<std::string> tokens(argv + (argc > 0 ? 1 : 0), argv + argc);
  const zel::viewer::ParsedCommandLine parsed = zel::viewer::parseCommandLine(tokens);
  const zel::viewer::StartupOptions* options = &parsed.options;
  if (options->coreServer) {
    (void)zel::registry::writeText(zel::registry::Hive::kLocalMachine, zel::viewer::kContainerKey,
                                   "CoreServer", *options->coreServer);
  }
  if (!parsed.run) return 0;

  catchEndSignals();
  // The toolkit sees none of the viewer's options.
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  zel::system::PooledThreadsSettle settle;
  QApplication application(toolkitArgc, toolkitArgv);
  QApplication::setApplicationName("zelconsole");
  auto* ending = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);

  if (options->startTime && !waitForStartTime(*options->startTime, ending)) return 0;

  // The frame alone ends the program, when it has been closed and has saved
  // its settings (not when some other window closes last).
  QApplication::setQuitOnLastWindowClosed(false);
  auto frame = std::make_unique<zel::viewer::MainFrame>(*options);
  QObject::connect(
      frame.get(), &zel::viewer::MainFrame::frameDestroyed, &application,
      [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  QObject::connect(ending, &QSocketNotifier::activated, frame.get(), [&frame] {
    char drained[16];
    while (::read(signalPipe[0], drained, sizeof drained) > 0) {
    }
    frame->close();
  });
  frame->showAsSaved();
  const int exitCode = QApplication::exec();
  frame.reset();
  return exitCode;
}
