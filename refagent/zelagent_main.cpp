// zelagent: runs the reference agent until interrupted.
//
//   zelagent [--address A] [--port P] [--version V] [--os-type T] [--flags F]
//            [--machine NAME] [--user NAME] [--busy] [--in-use N]
//            [--rights R] [--user-security S] [--code-page C]
//            [--security-type T] [--session-key TEXT] [--negotiation-result R]
//            [--busy-answers N] [--permission STATUS] [--permission-then STATUS]
//            [--permission-delay MS] [--bad-sums N] [--udp] [--no-tcp] [--refuse-view]
//            [--nt-required] [--nt-account DOMAIN\USER] [--keep-alive MS]
//            [--ft-root DIR [--ft-system windows|unix|mac] [--ft-execute]]
//            [--certificates FOLDER] [--netware ID:NAME]
//
// --netware names the agent's NetWare object for security type 5: its
// object id and its server (or, with --flags 0x1000, its directory tree).
//
// --certificates takes the agent's certificate and key for its machine name
// from FOLDER/agents/<machine>.pem and .key and the authority from
// FOLDER/CBA_TL_DB/authority.pem (as zelksx makes them); with
// --security-type 4 the agent then demands certificate security.
//
// --udp also answers the request link in datagrams on the request port;
// --no-tcp makes that port refuse TCP connections, so that the console falls
// back to UDP. --refuse-view holds the view port (request port + 1) but
// refuses its connections. --nt-required (with --security-type 2 or 3) wants
// the console to pass NT authentication first, by any account of the file
// that NTLM_USER_FILE names (lines DOMAIN:user:password); --nt-account wants
// that one account. --keep-alive sets how often the agent keeps the view
// link alive when the console is silent (agents of version 0x800 or later;
// 0 never, 10000 by default). --session-key is the key text of security type
// 6 (RC4 on the view link). --permission-then gives the user's answer to every
// prompt after the first (which --permission gives): "--permission 2
// --permission-then 33" refuses a console until it has come back through the
// core service.
//
// With --ft-root the agent serves DIR (and nothing outside it) to the
// console's file transfer on channels 3 and 6 of the view link.
//
//   zelagent ... [--scene WxH] [--frame-buffer BITS] [--scene-seconds N]
//                [--write-scene FILE]
//
// --scene serves the desktop scene on the remote-control channel: the
// console's session parameters start it (again), and the keys the console
// sends are typed into the last line of the scene's first window. --write-scene writes the
// scene as an order recording and exits. --frame-buffer 8, 16 or 32 sends the
// same desktop as pixels in a frame buffer of that depth.
//
// --text-mode makes it a text-mode agent (OS type 16): a character screen
// with a command prompt that the console polls on the request link; the
// keys it sends are typed at the prompt. --text-orders shows the same screen
// from a graphical agent, in display orders on the remote-control channel.
//
// --clipboard DIR gives the agent a clipboard that the console keeps in
// step with its own during remote control (the console does so with agents
// of --version 0x820 or later): lines typed at the terminal copy text, a BMP
// picture or entries of DIR, and paste what the console offers into
// DIR/received ("help" lists them).
//
//   zelagent ... [--chat echo|script|refuse|silent] [--chat-reply TEXT]...
//                [--chat-end-after N] [--reboot rebooting|cancelled|accepted|silent]
//
// The agent's user chats on channel 1: by default the chat is accepted and
// each line is echoed; --chat-reply gives the lines typed in answer, one per
// line received (then echo again); --chat refuse ends every chat at once,
// --chat silent never answers; --chat-end-after ends the chat after N lines.
// Texts travel in the agent's code page (--code-page). The reboot request on
// channel 2 is answered as --reboot says (accepted by default); the machine
// is never restarted.
//
// With --udp the view link also answers in datagrams on the view port (the
// request port + 1). --faults-to-console and --faults-from-console
// LOSS,DUPLICATE,REORDER,DELAY make the agent lose, double, reorder (hold
// back 10 ms longer than the delay) and delay that share of the datagrams in
// that direction (shares from 0 to 1, the delay in milliseconds); --seed
// replays a run's faults; --resend MS is how long its unacknowledged
// datagrams wait before they go again (1000 by default). SIGUSR1 resets the
// datagram view link, SIGUSR2 ends the session from the agent's side.
// --ipx NNNNNNNN:NNNNNNNNNNNN enters the agent's UDP address under that IPX
// address in the machine's IPX map, so that consoles reach it by the IPX
// address.
//
// Numbers may be given in decimal or with 0x in hexadecimal.
//
//   zelagent --help | --version
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/options/program_options.h"
#include "platform/registry/registry.h"
#include "refagent/chat_agent_service.h"
#include "refagent/clip/clip_agent_commands.h"
#include "refagent/ft_agent_channel.h"
#include "refagent/reboot_agent_service.h"
#include "refagent/reference_agent.h"
#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/frame_buffer_scene.h"
#include "refagent/scene/input_echo.h"
#include "refagent/scene/scene_service.h"
#include "shared/client_address.h"

namespace {

constexpr std::string_view kUsage =
    "usage: zelagent [--address A] [--port P] [--version V] [--os-type T]\n"
    "                [--flags F] [--machine NAME] [--user NAME] [--busy]\n"
    "                [--in-use N] [--rights R] [--user-security S] [--code-page C]\n"
    "                [--security-type T] [--session-key TEXT] [--negotiation-result R]\n"
    "                [--busy-answers N] [--permission STATUS] [--permission-then STATUS]\n"
    "                [--permission-delay MS] [--bad-sums N] [--udp] [--no-tcp] [--refuse-view]\n"
    "                [--nt-required] [--nt-account DOMAIN\\USER] [--keep-alive MS]\n"
    "                [--ft-root DIR [--ft-system windows|unix|mac] [--ft-execute]]\n"
    "                [--certificates FOLDER] [--netware ID:NAME]\n"
    "                [--scene WxH] [--frame-buffer 8|16|32] [--scene-seconds N]\n"
    "                [--write-scene FILE]\n"
    "                [--clipboard DIR] [--text-mode | --text-orders]\n"
    "                [--chat echo|script|refuse|silent] [--chat-reply TEXT]...\n"
    "                [--chat-end-after N] [--reboot rebooting|cancelled|accepted|silent]\n"
    "                [--faults-to-console L,D,R,MS] [--faults-from-console L,D,R,MS]\n"
    "                [--seed N] [--resend MS] [--ipx NETWORK:NODE]\n"
    "       zelagent --help | --version\n"
    "Runs the reference agent until interrupted. --version V sets the agent's\n"
    "protocol version; --version alone prints this build's version.\n"
    "Numbers may be given in decimal or with 0x in hexadecimal.\n";

const zel::options::Program kProgram{"zelagent", kUsage};

// The options whose value is a text, and those whose value is a number.
constexpr std::string_view kTextOptions[] = {
    "--ft-root",           "--ft-system",           "--address", "--machine",      "--user",
    "--session-key",       "--nt-account",          "--scene",   "--write-scene",  "--clipboard",
    "--faults-to-console", "--faults-from-console", "--ipx",     "--certificates", "--netware"};
constexpr std::string_view kNumberOptions[] = {"--port",
                                               "--version",
                                               "--os-type",
                                               "--flags",
                                               "--in-use",
                                               "--rights",
                                               "--user-security",
                                               "--code-page",
                                               "--security-type",
                                               "--negotiation-result",
                                               "--busy-answers",
                                               "--permission",
                                               "--permission-then",
                                               "--permission-delay",
                                               "--bad-sums",
                                               "--keep-alive",
                                               "--scene-seconds",
                                               "--seed",
                                               "--resend",
                                               "--frame-buffer"};

template <size_t N>
bool isOneOf(std::string_view option, const std::string_view (&options)[N]) {
  return std::find(std::begin(options), std::end(options), option) != std::end(options);
}

// How the agent's services answer, beyond its profile.
struct Scenarios {
  zel::refagent::NegotiationScenario negotiation;
  zel::refagent::PermissionScenario permission;
  zel::refagent::CodeScenario code;
  std::optional<std::chrono::milliseconds> keepAlive;
  zel::refagent::DatagramInjection datagramFaults;
  std::chrono::milliseconds resend{1000};
  std::string ipx;
  std::string certificates;  // the folder zelksx keeps
};

// LOSS,DUPLICATE,REORDER,DELAY; false when it does not read so.
bool parseFaults(const std::string& text, zel::refagent::DatagramFaults& faults) {
  double loss = 0, duplicate = 0, reorder = 0;
  unsigned delay = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%lf,%lf,%lf,%u%c", &loss, &duplicate, &reorder, &delay, &end) !=
      4) {
    return false;
  }
  for (double share : {loss, duplicate, reorder}) {
    if (!(share >= 0 && share <= 1)) return false;
  }
  if (delay > 60000) return false;
  faults.loss = loss;
  faults.duplicate = duplicate;
  faults.reorder = reorder;
  faults.delay = std::chrono::milliseconds(delay);
  return true;
}

// The desktop scene, when asked for.
struct SceneRequest {
  bool serve = false;
  std::string writeTo;
  zel::refagent::scene::SceneOptions options;
  // A text-mode agent (--text-mode) instead of a graphical one, or a
  // graphical agent whose screen is a character screen (--text-orders).
  bool textMode = false;
  bool textOrders = false;
  // 8, 16 or 32: the desktop goes as pixels in a frame buffer.
  int frameBufferBits = 0;
};

zel::refagent::scene::OrderRecording sceneRecording(const SceneRequest& r) {
  if (r.frameBufferBits == 0) return zel::refagent::scene::buildDesktopScene(r.options);
  return zel::refagent::scene::buildFrameBufferScene(r.options, r.frameBufferBits).recording;
}

// The chat and reboot services' settings.
struct UserRequest {
  zel::refagent::ChatAgentOptions chat;
  zel::refagent::RebootReply reboot = zel::refagent::RebootReply::kAccepted;
};

// Takes the chat and reboot options; false when `arg` is none of them or its
// value is wrong.
bool parseUserOption(const std::string& arg, const std::string& value, UserRequest& user) {
  using zel::refagent::ChatAnswer;
  if (arg == "--chat") {
    if (value == "echo" || value == "script") {
      user.chat.answer = ChatAnswer::kAccept;
      user.chat.echo = value == "echo";
    } else if (value == "refuse") {
      user.chat.answer = ChatAnswer::kRefuse;
    } else if (value == "silent") {
      user.chat.answer = ChatAnswer::kSilent;
    } else {
      return false;
    }
  } else if (arg == "--chat-reply") {
    user.chat.replies.push_back(value);
  } else if (arg == "--chat-end-after") {
    char* end = nullptr;
    const unsigned long n = std::strtoul(value.c_str(), &end, 0);
    if (end == value.c_str() || *end != '\0' || n > 1000000) return false;
    user.chat.endAfterLines = static_cast<int>(n);
  } else if (arg == "--reboot") {
    const auto reply = zel::refagent::rebootReplyNamed(value);
    if (!reply) return false;
    user.reboot = *reply;
  } else {
    return false;
  }
  return true;
}

// Reads the command line; the problem, naming the argument, when it is wrong.
std::optional<std::string> parse(int argc, char** argv, zel::refagent::AgentOptions& options,
                                 Scenarios& scenarios, zel::refagent::ft::FtServerOptions& files,
                                 SceneRequest& scene, std::string& clipboardFolder,
                                 UserRequest& user) {
  using zel::refagent::ft::Personality;
  auto& p = options.profile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--busy") {
      p.busy = true;
      continue;
    }
    if (arg == "--ft-execute") {
      files.allowExecute = true;
      continue;
    }
    if (arg == "--text-orders") {
      // A graphical agent showing a character screen in display orders.
      scene.textOrders = true;
      continue;
    }
    if (arg == "--text-mode") {
      // A text-mode agent: OS type 16, its resident code loaded.
      p.osType = 16;
      p.loadedCodeType = 1;
      scene.textMode = true;
      continue;
    }
    if (arg == "--udp" || arg == "--no-tcp" || arg == "--refuse-view" || arg == "--nt-required") {
      if (arg == "--udp") options.udp = true;
      if (arg == "--no-tcp") options.tcp = false;
      if (arg == "--refuse-view") options.refuseViewPort = true;
      if (arg == "--nt-required") scenarios.negotiation.ntAccountRequired = true;
      continue;
    }
    if (arg.starts_with("--chat") || arg == "--reboot") {
      if (i + 1 >= argc) return arg + " needs a value";
      const std::string value = argv[++i];
      if (!parseUserOption(arg, value, user)) return arg + " does not take '" + value + "'";
      continue;
    }
    if (!isOneOf(arg, kTextOptions) && !isOneOf(arg, kNumberOptions)) {
      return zel::options::unknownArgument(arg);
    }
    if (i + 1 >= argc) return arg + " needs a value";
    const char* value = argv[++i];
    const std::string wrongValue = arg + " does not take '" + value + "'";
    const std::optional<int64_t> number = zel::options::parseInteger(value, 0, 0xFFFFFFFF);
    const auto n = static_cast<unsigned long>(number.value_or(0));
    if (arg == "--ft-root") {
      files.root = value;
    } else if (arg == "--clipboard") {
      clipboardFolder = value;
    } else if (arg == "--ft-system") {
      const std::string system = value;
      if (system == "windows") {
        files.personality = Personality::Windows;
      } else if (system == "unix") {
        files.personality = Personality::UnixTime;
      } else if (system == "mac") {
        files.personality = Personality::Mac;
      } else {
        return wrongValue;
      }
    } else if (arg == "--address") {
      options.address = value;
    } else if (arg == "--machine") {
      p.machineName = value;
    } else if (arg == "--user") {
      p.userName = value;
    } else if (arg == "--session-key") {
      p.sessionKey = value;
    } else if (arg == "--certificates") {
      scenarios.certificates = value;
    } else if (arg == "--netware") {
      // ID:NAME: the object id at bytes 2..5, the name from byte 6.
      const char* colon = std::strchr(value, ':');
      const std::string name = colon != nullptr ? colon + 1 : "";
      if (colon == nullptr || name.size() > 93) return wrongValue;
      const unsigned long id = std::strtoul(value, nullptr, 0);
      p.netWareIdentity.fill(0);
      for (int byte = 0; byte < 4; ++byte)
        p.netWareIdentity[2 + byte] = static_cast<uint8_t>(id >> (8 * byte));
      std::copy(name.begin(), name.end(), p.netWareIdentity.begin() + 6);
    } else if (arg == "--nt-account") {
      scenarios.negotiation.ntAccountRequired = true;
      scenarios.negotiation.ntAccount = value;
    } else if (arg == "--scene") {
      int w = 0, h = 0;
      if (std::sscanf(value, "%dx%d", &w, &h) != 2 || w < 64 || h < 64 || w > 8192 || h > 8192) {
        return wrongValue;
      }
      scene.serve = true;
      scene.options.width = static_cast<int16_t>(w);
      scene.options.height = static_cast<int16_t>(h);
    } else if (arg == "--write-scene") {
      scene.writeTo = value;
    } else if (arg == "--faults-to-console" || arg == "--faults-from-console") {
      auto& faults = arg == "--faults-to-console" ? scenarios.datagramFaults.toConsole
                                                  : scenarios.datagramFaults.fromConsole;
      if (!parseFaults(value, faults)) return wrongValue;
    } else if (arg == "--ipx") {
      const zel::shared::ClientAddress ipx = zel::shared::parseClientAddress(value);
      if (!ipx.isValid() || !ipx.isIpx()) return wrongValue;
      scenarios.ipx = zel::shared::formatClientAddress(ipx);
    } else if (!number) {
      return wrongValue;
    } else if (arg == "--port" && n <= 0xFFFF) {
      options.port = static_cast<uint16_t>(n);
    } else if (arg == "--version" && n <= 0xFFFF) {
      p.version = static_cast<uint16_t>(n);
    } else if (arg == "--os-type" && n <= 0xFFFF) {
      p.osType = static_cast<uint16_t>(n);
    } else if (arg == "--flags") {
      p.flags = static_cast<uint32_t>(n);
    } else if (arg == "--in-use" && n <= 0xFFFF) {
      p.inUse = static_cast<uint16_t>(n);
    } else if (arg == "--rights") {
      p.rights = static_cast<uint32_t>(n);
    } else if (arg == "--user-security" && n <= 0xFF) {
      p.userSecurity = static_cast<uint8_t>(n);
    } else if (arg == "--code-page" && n <= 0xFFFF) {
      p.codePage = static_cast<uint16_t>(n);
    } else if (arg == "--security-type" && n <= 0xFF) {
      p.securityType = static_cast<uint8_t>(n);
    } else if (arg == "--negotiation-result" && n <= 0xFFFF) {
      p.negotiationResult = static_cast<uint16_t>(n);
    } else if (arg == "--busy-answers" && n <= 1000) {
      scenarios.negotiation.busyAnswers = static_cast<int>(n);
    } else if (arg == "--permission" && n <= 0xFFFF) {
      scenarios.permission.answers.front() = static_cast<int32_t>(n);
    } else if (arg == "--permission-then" && n <= 0xFFFF) {
      scenarios.permission.answers.resize(1);
      scenarios.permission.answers.push_back(static_cast<int32_t>(n));
    } else if (arg == "--permission-delay" && n <= 3600000) {
      scenarios.permission.delay = std::chrono::milliseconds(n);
    } else if (arg == "--bad-sums" && n <= 1000) {
      scenarios.code.badSums = static_cast<int>(n);
    } else if (arg == "--keep-alive" && n <= 3600000) {
      scenarios.keepAlive = std::chrono::milliseconds(n);
    } else if (arg == "--seed") {
      scenarios.datagramFaults.seed = static_cast<uint32_t>(n);
    } else if (arg == "--resend" && n >= 1 && n <= 3600000) {
      scenarios.resend = std::chrono::milliseconds(n);
    } else if (arg == "--scene-seconds" && n >= 1 && n <= 3600) {
      scene.options.durationMs = static_cast<uint32_t>(n) * 1000;
    } else if (arg == "--frame-buffer" && (n == 8 || n == 16 || n == 32)) {
      scene.frameBufferBits = static_cast<int>(n);
    } else {
      return wrongValue;
    }
  }
  if (scene.textOrders && (scene.serve || scene.textMode)) {
    return "--text-orders takes neither --scene nor --text-mode";
  }
  // Refusing TCP leaves only datagrams to answer on.
  if (!options.tcp && !options.udp) return "--no-tcp needs --udp (nothing would answer)";
  if (!scenarios.ipx.empty() && !options.udp) return "--ipx needs --udp (IPX travels in UDP)";
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  zel::refagent::AgentOptions options;
  Scenarios scenarios;
  zel::refagent::ft::FtServerOptions files;
  SceneRequest sceneRequest;
  std::string clipboardFolder;
  UserRequest user;
  if (auto done = kProgram.answerHelpOrVersion(argc, argv)) return *done;
  if (const auto problem =
          parse(argc, argv, options, scenarios, files, sceneRequest, clipboardFolder, user)) {
    return kProgram.fail(*problem);
  }
  if (!sceneRequest.writeTo.empty()) {
    const auto recording = sceneRecording(sceneRequest);
    if (!zel::refagent::scene::saveRecording(recording, sceneRequest.writeTo)) {
      std::fprintf(stderr, "zelagent: cannot write %s\n", sceneRequest.writeTo.c_str());
      return 1;
    }
    std::printf("zelagent: wrote %zu messages to %s\n", recording.messages.size(),
                sceneRequest.writeTo.c_str());
    return 0;
  }
  // The signals are taken by sigwait below, so they are blocked before any
  // thread starts and every thread inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  zel::refagent::ReferenceAgent agent(options);
  std::string error;
  if (sceneRequest.textMode) {
    agent.setTextAgent(std::make_shared<zel::refagent::textmode::TextAgent>());
  }
  if (!scenarios.certificates.empty()) {
    const std::filesystem::path folder = scenarios.certificates;
    const std::string machine = options.profile.machineName;
    auto certificates = zel::refagent::AgentCertificates::load(
        folder / "agents" / (machine + ".pem"), folder / "agents" / (machine + ".key"),
        folder / "CBA_TL_DB" / "authority.pem", &error);
    if (!certificates) {
      std::fprintf(stderr, "zelagent: %s in %s (zelksx agent %s %s makes them)\n", error.c_str(),
                   folder.c_str(), folder.c_str(), machine.c_str());
      return 1;
    }
    agent.setCertificates(std::move(certificates));
  }
  agent.services().setNegotiationScenario(scenarios.negotiation);
  agent.services().setPermissionScenario(scenarios.permission);
  agent.services().setCodeScenario(scenarios.code);
  if (scenarios.keepAlive) agent.view().setKeepAliveInterval(*scenarios.keepAlive);
  agent.datagramView().setInjection(scenarios.datagramFaults);
  agent.datagramView().setRetransmitInterval(scenarios.resend);
  if (!agent.start(&error)) {
    std::fprintf(stderr, "zelagent: cannot listen on %s:%u: %s\n", options.address.c_str(),
                 options.port, error.c_str());
    return 1;
  }
  std::unique_ptr<zel::refagent::ft::FtViewChannel> fileTransfer, remoteExecute;
  if (!files.root.empty()) {
    files.computerName = options.profile.machineName;
    fileTransfer = std::make_unique<zel::refagent::ft::FtViewChannel>(agent.view(), files, 3);
    remoteExecute = std::make_unique<zel::refagent::ft::FtViewChannel>(agent.view(), files, 6);
    if (!fileTransfer->server().valid()) {
      std::fprintf(stderr, "zelagent: cannot serve %s\n", files.root.c_str());
      return 1;
    }
  }
  std::unique_ptr<zel::refagent::scene::SceneService> scene;
  std::unique_ptr<zel::refagent::scene::InputEcho> echo;
  if (sceneRequest.serve) {
    scene = std::make_unique<zel::refagent::scene::SceneService>(sceneRecording(sceneRequest), 1.0);
    scene->attach(agent.view());
    echo = std::make_unique<zel::refagent::scene::InputEcho>(
        zel::refagent::scene::typingLine(sceneRequest.options));
    echo->attach(agent.view());
  }
  if (sceneRequest.textOrders) {
    zel::refagent::scene::OrderRecording screen;
    screen.messages.push_back({0, 0, zel::refagent::textmode::TextAgent().screenOrders()});
    scene = std::make_unique<zel::refagent::scene::SceneService>(std::move(screen), 1.0);
    scene->attach(agent.view());
  }
  std::unique_ptr<zel::refagent::clip::ClipAgentService> clipboard;
  std::unique_ptr<zel::refagent::clip::ClipAgentCommands> clipboardCommands;
  if (!clipboardFolder.empty()) {
    clipboard = std::make_unique<zel::refagent::clip::ClipAgentService>(clipboardFolder);
    clipboard->attach(agent.view());
    clipboardCommands =
        std::make_unique<zel::refagent::clip::ClipAgentCommands>(*clipboard, STDIN_FILENO);
  }
  user.chat.codePage = options.profile.codePage;
  user.chat.name = options.profile.machineName;
  const auto chat = std::make_unique<zel::refagent::ChatAgentService>(agent.view(), user.chat);
  const auto reboot = std::make_unique<zel::refagent::RebootAgentService>(agent.view(), user.reboot,
                                                                          options.profile.codePage);
  std::printf("zelagent: listening on %s:%u (%s%s%s)\n", agent.address().c_str(), agent.port(),
              options.tcp ? "TCP" : "TCP refused", options.udp ? ", UDP" : "",
              options.refuseViewPort ? ", view port refused" : "");
  if (!scenarios.ipx.empty()) {
    const std::string target = agent.address() + ":" + std::to_string(agent.port());
    const auto map =
        zel::registry::Key::create(zel::registry::Hive::kLocalMachine, zel::shared::kIpxMapKey);
    if (!map || map->writeText(scenarios.ipx, target) != zel::registry::Status::kOk) {
      std::fprintf(stderr, "zelagent: cannot enter %s in the IPX map\n", scenarios.ipx.c_str());
      return 1;
    }
    std::printf("zelagent: IPX %s maps to %s\n", scenarios.ipx.c_str(), target.c_str());
  }
  std::fflush(stdout);
  int received = 0;
  while (sigwait(&signals, &received) == 0 && (received == SIGUSR1 || received == SIGUSR2)) {
    if (received == SIGUSR1) agent.datagramView().sendReset();
    if (received == SIGUSR2) agent.datagramView().sendEnd();
  }
  clipboardCommands.reset();
  if (clipboard) clipboard->stop();
  if (echo) echo->stop();
  if (scene) scene->stop();
  remoteExecute.reset();
  fileTransfer.reset();
  agent.stop();
  std::printf("zelagent: stopped\n");
  return 0;
}
