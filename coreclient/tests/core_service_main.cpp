// zelcoreservice: the test core service as a program, for the demo. It
// serves until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "coreclient/tests/test_core_service.h"
#include "platform/options/program_options.h"

namespace {

// Handed to the Program below, which answers a help request with it. The parser further down
// accepts a --misbehave mode only when it equals a name that misbehaviourName returns.
constexpr const char* kUsage =
    "usage: zelcoreservice [--address IP] [--port N] [--result N] [--secret TEXT]\n"
    "                      [--name HOST]... [--misbehave MODE] [--ca-out FILE]\n"
    "Serves the core service's StartRemoteControl web method over HTTPS on\n"
    "IP:N (default 127.0.0.1 and a free port), after NTLM authentication of\n"
    "the caller against the accounts of the file NTLM_USER_FILE names (lines\n"
    "DOMAIN:user:password). It answers with result N (default 0) and the\n"
    "secret TEXT (default issued-key). Its certificate is for the host names\n"
    "and addresses given with --name (default localhost and 127.0.0.1), from a\n"
    "test certificate authority made at start, whose certificate --ca-out\n"
    "copies to FILE (point the client's \"CA File\" setting at it).\n"
    "--misbehave: no-answer, status-500, second-401, malformed-xml, hostile-xml,\n"
    "wrong-certificate, slow-bytes, endless-headers, huge-body, huge-secret,\n"
    "bad-status-line, cut-off, no-ntlm.\n"
    "Prints the server name for the \"CoreServer\" setting, then serves until\n"
    "interrupted.\n";

}  // namespace

int main(int argc, char** argv) {
  using zel::coreclient::testing::Misbehaviour;
  const zel::options::Program program{"zelcoreservice", kUsage};
  // When this yields a value, main returns it at once and neither parses the rest nor serves.
  if (auto done = program.answerHelpOrVersion(argc, argv)) return *done;
  zel::coreclient::testing::CoreServiceOptions options;
  std::string caOut;
  bool namesGiven = false;
  zel::options::Arguments args(argc, argv);
  // An option whose value is missing or out of range fails its condition. It then falls past the
  // other comparisons to the branch that reports args.problem(), and the program exits with that
  // message.
  while (!args.done()) {
    const std::string_view arg = args.next();
    std::optional<std::string_view> text;
    std::optional<int64_t> number;
    if (arg == "--address" && (text = args.value(arg))) {
      options.address = *text;
    } else if (arg == "--port" && (number = args.number(arg, 1, 65535))) {
      options.port = static_cast<uint16_t>(*number);
    } else if (arg == "--result" && (number = args.number(arg, INT32_MIN, INT32_MAX))) {
      options.result = static_cast<int32_t>(*number);
    } else if (arg == "--secret" && (text = args.value(arg))) {
      options.secret = *text;
    } else if (arg == "--name" && (text = args.value(arg))) {
      // The first --name clears the default names and later ones append. For example, "--name a
      // --name b" gives {a, b}.
      if (!namesGiven) options.certificateNames.clear();
      namesGiven = true;
      options.certificateNames.emplace_back(*text);
    } else if (arg == "--ca-out" && (text = args.value(arg))) {
      caOut = *text;
    } else if (arg == "--misbehave" && (text = args.value(arg))) {
      bool known = false;
      // Compares the text with the name of every Misbehaviour value from 0 through kNoNtlm. A text
      // that matches none of them ends the program with an error.
      for (int m = 0; m <= static_cast<int>(Misbehaviour::kNoNtlm); ++m) {
        const auto mode = static_cast<Misbehaviour>(m);
        if (*text == zel::coreclient::testing::misbehaviourName(mode)) {
          options.misbehaviour = mode;
          known = true;
        }
      }
      if (!known) return program.fail("unknown misbehaviour '" + std::string(*text) + "'");
    } else if (!args.problem().empty()) {
      return program.fail(args.problem());
    } else {
      return program.fail(zel::options::unknownArgument(arg));
    }
  }
  // The signals are taken by sigwait below, on this thread only.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked before start() makes the serving thread, because a new thread inherits this mask.
  // SIGINT or SIGTERM therefore cannot land on that thread and take the default action; it waits
  // for sigwait here.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  zel::coreclient::testing::TestCoreService service(options);
  std::string error;
  if (!service.start(&error)) {
    std::fprintf(stderr, "zelcoreservice: %s\n", error.c_str());
    return zel::options::kExitFailed;
  }
  // The service keeps its CA file in a temporary folder that its destructor removes, so the copy
  // is what outlasts the process.
  if (!caOut.empty()) {
    std::error_code failed;
    std::filesystem::copy_file(service.caFile(), caOut,
                               std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) {
      std::fprintf(stderr, "zelcoreservice: cannot write %s: %s\n", caOut.c_str(),
                   failed.message().c_str());
      return zel::options::kExitFailed;
    }
  }
  // Flushed so that a script reading stdout through a pipe gets the name at once, while the
  // process goes on to block.
  std::printf("%s\n", service.serverName().c_str());
  std::fflush(stdout);
  int signal = 0;
  // Returning destroys the service, whose destructor stops and joins the serving thread and
  // deletes the temporary folder.
  sigwait(&stopSignals, &signal);
  return zel::options::kExitOk;
}
