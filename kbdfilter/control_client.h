// The viewer's side of the control endpoint: a connection to the service
// that gives the hotkey event at connect, and the device-control and read
// requests, one at a time (calls from several threads wait for each other).
// A request waits for its reply at most a few seconds, and not at all once
// the service has gone.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "kbdfilter/event_fd.h"
#include "kbdfilter/filter_driver.h"

namespace zel::kbd {

class ControlClient {
 public:
  // Null when nobody serves `path`, the service refused this user, or it
  // spoke something else.
  static std::unique_ptr<ControlClient> connect(const std::string& path);
  ~ControlClient();
  ControlClient(const ControlClient&) = delete;
  ControlClient& operator=(const ControlClient&) = delete;

  // Keyboards the service had attached when this client connected.
  uint32_t keyboards() const { return keyboards_; }
  // Readable while the hotkey event is set.
  int hotkeyEvent() const { return hotkeyEvent_->fd(); }
  // Signals (hang-up) when the service has gone.
  int socket() const { return socket_; }

  // `event`: the descriptor sent with the request (capture on), or -1.
  ControlResult control(uint32_t code, std::span<const uint8_t> input, size_t outputLength,
                        int event = -1);
  ControlResult read(size_t length);

 private:
  ControlClient(int socket, uint32_t keyboards, std::unique_ptr<EventFd> hotkeyEvent);
  ControlResult request(std::span<const uint8_t> packet, int event);

  std::mutex lock_;
  const int socket_;
  const uint32_t keyboards_;
  const std::unique_ptr<EventFd> hotkeyEvent_;
};

}  // namespace zel::kbd
