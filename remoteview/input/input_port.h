// What input forwarding needs of the control: a way to post the command
// messages of hotkeys, and a way for the session thread to have work done on
// the user-interface thread (the local lock lights are changed there).
#pragma once

#include <cstdint>
#include <functional>

namespace zel::remoteview::input {

class InputPort {
 public:
  virtual ~InputPort() = default;
  // Posts a command message (1025..1033) to the control; any thread.
  virtual void postCommand(uint32_t message) = 0;
  // Runs `work` later on the user-interface thread, unless the session it
  // belongs to has ended by then.
  virtual void runOnUiThread(std::function<void()> work) = 0;
};

}  // namespace zel::remoteview::input
