// zelquery: opens the session-information channel of an agent through zellink
// (starting the proxy when needed), sends the agent query as a transaction,
// prints what the agent answered and the session's figures, then closes.
// With --connect it runs the whole connect sequence first (security
// negotiation, rights, the agent user's permission) and prints its outcome.
//
//   zelquery ADDRESS [--channel N] [--timeout MS] [--connect]
//   zelquery --help | --version
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/options/program_options.h"
#include "shared/agent_requests.h"
#include "transport/zellink.h"

namespace {

// The ranges stated here match the checks main applies to each option.
constexpr std::string_view kUsage =
    "usage: zelquery ADDRESS [--channel N] [--timeout MS] [--connect]\n"
    "       zelquery --help | --version\n"
    "  ADDRESS        agent address, e.g. 127.0.0.2, host:1761 or an address list a;b\n"
    "  --channel N    the session's channel to open, 0 to 6 (default 4)\n"
    "  --timeout MS   how long the agent has to answer the query (default 10000)\n"
    "  --connect      run the whole connect sequence first and print what it agreed\n";

const zel::options::Program kProgram{"zelquery", kUsage};

// The buffer is zeroed first, so the result is an empty string if GetTNMPErrorMessage writes
// nothing.
std::string errorText(int32_t code) {
  char text[512] = {};
  GetTNMPErrorMessage(code, text, sizeof text);
  return text;
}

// One buffer carries both directions: the encoded query is copied to its start, MakeRequestToUser
// sends requestLength bytes, and the reply overwrites the buffer up to its 8192-byte capacity. The
// call returns the reply length, and zero or less means no answer arrived within timeoutMs. The
// function returns the exit status, 0 or 1.
int query(ClientHandle handle, int32_t timeoutMs) {
  std::vector<uint8_t> buffer(8192);
  std::vector<uint8_t> request = zel::shared::encodeAgentQuery();
  std::memcpy(buffer.data(), request.data(), request.size());
  int32_t length = MakeRequestToUser(handle, buffer.data(), static_cast<int32_t>(request.size()),
                                     static_cast<int32_t>(buffer.size()), timeoutMs);
  if (length <= 0) {
    std::fprintf(stderr, "zelquery: the agent did not answer the query\n");
    return 1;
  }
  // Only the length bytes the agent returned are decoded, not the whole buffer.
  auto reply = zel::shared::decodeAgentQueryReply(
      std::span<const uint8_t>(buffer.data(), static_cast<size_t>(length)));
  if (!reply) {
    std::fprintf(stderr, "zelquery: the agent's answer could not be read\n");
    return 1;
  }
  std::printf("agent answered (%d bytes)%s\n", length, reply->busy ? ": busy" : "");
  std::printf("  version        0x%04X\n", reply->version);
  std::printf("  OS type        %u\n", reply->osType);
  std::printf("  flags          0x%08X\n", reply->flags);
  std::printf("  code page      %u\n", reply->codePage);
  std::printf("  architecture   %u\n", reply->architecture);
  // The in-use count and the names are printed only when the reply carried them.
  if (reply->inUseReported) std::printf("  in use         %u\n", reply->inUse);
  if (reply->hasNames) {
    std::printf("  machine        %s\n", reply->machineName.c_str());
    std::printf("  user           %s\n", reply->userName.c_str());
  }
  return 0;
}

// Runs ConnectToClient and prints what negotiation agreed; 0 when connected.
int connect(ClientHandle handle) {
  // The owner window is null and the core service is allowed. Any nonzero result is an error code,
  // printed both as text and as a number.
  const int32_t result = ConnectToClient(handle, nullptr, 1);
  if (result != 0) {
    std::fprintf(stderr, "zelquery: connect failed: %s (%d)\n", errorText(result).c_str(), result);
    return 1;
  }
  std::printf("connected\n");
  // Security type, encryption, rights and user security are what the connect sequence settled on,
  // so they are printed only after it succeeds.
  std::printf("  security type  %d%s\n", GetClientSecurityType(handle),
              IsEncryptionEnabled(handle) != 0 ? " (encrypted)" : "");
  std::printf("  rights         0x%02X\n", static_cast<unsigned>(GetViewerRights(handle)));
  std::printf("  user security  0x%02X\n", static_cast<unsigned>(GetUserSecurity(handle)));
  return 0;
}

// Each block prints only when its call reports success with 1. The loop drains the session's log
// until ReadLogMessage returns a negative value.
void printSessionFigures(ClientHandle handle) {
  char address[64] = {};
  if (GetClientAddrString(handle, address, sizeof address) == 1) {
    std::printf("session with %s\n", address);
  }
  ZelSessionInfoRecord info{};
  if (GetSessionInfo(handle, &info) == 1) {
    std::printf("  session age    %u ms\n", info.elapsedMs);
    std::printf("  sends          %u (%u bytes)\n", info.sendRequests, info.bytesSent);
    std::printf("  deliveries     %u (%u bytes)\n", info.messagesDelivered, info.bytesDelivered);
  }
  uint32_t tick = 0;
  uint32_t flags = 0;
  char text[512];
  while (ReadLogMessage(handle, &tick, &flags, text, sizeof text) >= 0) {
    std::printf("  log [%08X] %s\n", flags, text);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (auto done = kProgram.answerHelpOrVersion(argc, argv)) return *done;
  std::string address;
  // The defaults are channel 4, the session-information channel, and a ten-second answer time.
  int64_t channel = 4;
  int64_t timeoutMs = 10000;
  bool connectFirst = false;
  zel::options::Arguments args(argc, argv);
  while (!args.done()) {
    const std::string_view arg = args.next();
    if (arg == "--connect") {
      connectFirst = true;
    } else if (arg == "--channel" || arg == "--timeout") {
      const auto value = arg == "--channel" ? args.number(arg, 0, 6) : args.number(arg, 1, 600000);
      if (!value) return kProgram.fail(args.problem());
      (arg == "--channel" ? channel : timeoutMs) = *value;
    } else if (address.empty() && !arg.starts_with('-')) {
      address = arg;
    } else {
      return kProgram.fail(zel::options::unknownArgument(arg));
    }
  }
  if (address.empty()) return kProgram.fail("no ADDRESS given");

  int32_t error = 0;
  // An abort handle of 0 means none. On failure, error receives the code shown below.
  ClientHandle handle =
      GetClientHandleEx(address.c_str(), static_cast<int32_t>(channel), 0, &error);
  if (handle == nullptr) {
    std::fprintf(stderr, "zelquery: %s (error %d)\n", errorText(error).c_str(), error);
    return 1;
  }
  // Without --connect the query runs at once; with it, the query runs only if the connect
  // succeeded. The session figures print in every case before the handle is closed, and the exit
  // status is that of the first step that failed.
  int result = connectFirst ? connect(handle) : 0;
  if (result == 0) result = query(handle, static_cast<int32_t>(timeoutMs));
  printSessionFigures(handle);
  CloseClientHandle(handle);
  return result;
}
