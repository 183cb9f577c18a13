#include "kbdfilter/control_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "kbdfilter/control_protocol.h"
#include "kbdfilter/packet_socket.h"
#include "platform/system/unix_socket_messages.h"

namespace zel::kbd {
namespace {

// How long a request waits for the service's reply.
constexpr time_t kReplyWaitSeconds = 5;

}  // namespace

std::unique_ptr<ControlClient> ControlClient::connect(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || !system::unixSocketAddress(path, address)) return nullptr;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  const timeval wait{kReplyWaitSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::optional<Packet> greeting = receivePacket(fd, kMaxPacket, true);
  std::optional<uint32_t> keyboards;
  if (greeting) keyboards = decodeGreeting(greeting->bytes);
  if (!keyboards || greeting->descriptor < 0) {
    if (greeting && greeting->descriptor >= 0) ::close(greeting->descriptor);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<ControlClient>(
      new ControlClient(fd, *keyboards, std::make_unique<EventFd>(greeting->descriptor)));
}

ControlClient::ControlClient(int socket, uint32_t keyboards, std::unique_ptr<EventFd> hotkeyEvent)
    : socket_(socket), keyboards_(keyboards), hotkeyEvent_(std::move(hotkeyEvent)) {}

ControlClient::~ControlClient() {
  ::close(socket_);
}

ControlResult ControlClient::control(uint32_t code, std::span<const uint8_t> input,
                                     size_t outputLength, int event) {
  Request r;
  r.operation = kOperationControl;
  r.code = code;
  r.outputLength = uint32_t(outputLength);
  r.input = input;
  return request(encodeRequest(r), event);
}

ControlResult ControlClient::read(size_t length) {
  Request r;
  r.operation = kOperationRead;
  r.outputLength = uint32_t(length);
  return request(encodeRequest(r), -1);
}

ControlResult ControlClient::request(std::span<const uint8_t> packet, int event) {
  std::lock_guard guard(lock_);
  if (!sendPacket(socket_, packet, event)) return ControlResult{kStatusDisconnected, {}};
  std::optional<Packet> reply = receivePacket(socket_, kMaxPacket, true);
  if (!reply) {
    // No answer in time: a late one would be taken for the next request's,
    // so the connection ends here.
    ::shutdown(socket_, SHUT_RDWR);
    return ControlResult{kStatusDisconnected, {}};
  }
  if (reply->descriptor >= 0) ::close(reply->descriptor);
  std::optional<ControlResult> result = decodeReply(reply->bytes);
  return result ? *result : ControlResult{kStatusDisconnected, {}};
}

}  // namespace zel::kbd
