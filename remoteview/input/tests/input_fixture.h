// A session in display-order mode on a 1024 x 768 remote screen with the
// focus on its window, a keyboard forwarder and a mouse forwarder on it, an
// in-memory console keyboard and a port that records posted commands and
// runs user-interface work at once.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gdi/display.h"
#include "remoteview/input/hotkey_table.h"
#include "remoteview/input/input_port.h"
#include "remoteview/input/key_codes.h"
#include "remoteview/input/keyboard_forwarder.h"
#include "remoteview/input/local_keyboard.h"
#include "remoteview/input/mouse_forwarder.h"
#include "remoteview/input/synthetic_input.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview::input::testing {

using Record = std::vector<uint8_t>;

// A key record is the UP_KEY tag, the 16-bit word low byte first, then the scan code; word 0x8027
// gives bytes 0x27, 0x80.
inline Record key(uint16_t word, uint8_t scan) {
  return {UP_KEY, uint8_t(word), uint8_t(word >> 8), scan};
}
// Built with the same mouseRecord the forwarder uses, so expectations compare byte for byte.
inline Record mouse(uint8_t event, int16_t x, int16_t y) {
  const std::array<uint8_t, 6> r = mouseRecord(event, x, y);
  return Record(r.begin(), r.end());
}

class RecordingPort final : public InputPort {
 public:
  void postCommand(uint32_t message) override { commands.push_back(message); }
  // Runs the work at once, so anything a forwarder hands to the user-interface thread is done
  // before the call returns.
  void runOnUiThread(std::function<void()> work) override { work(); }
  std::vector<uint32_t> commands;
};

class KeyboardHooks final : public SessionHooks {
 public:
  // The session asks this hook for its keyboard forwarder, and it is null until the fixture's
  // constructor sets it.
  KeyboardForwarder* keyboard() override { return forwarder; }
  KeyboardForwarder* forwarder = nullptr;
};

struct InputFixture {
  // Members are built in declaration order, and session and keys take references to members
  // declared before them; reordering the members would hand them unbuilt objects.
  InputFixture()
      : session(transport, host, gdi::Display::trueColor(), &hooks),
        keys(session, hotkeys, port, console, synthetic),
        mice(session) {
    hooks.forwarder = &keys;
    session.stream.mode = SessionMode::DisplayOrders;
    session.screen.remote = Size{1024, 768};
    session.screen.focus = true;
    session.screen.viewActive = true;
    // Setting the keyboard types lets special keys go at once instead of waiting in the
    // forwarder's queue.
    keys.setKeyboardTypes(1, 1, false);
  }

  // The records waiting in the send buffer.
  std::vector<Record> records() const {
    const auto bytes = session.upstream.snapshot();
    const size_t length = session.upstream.length();
    std::vector<Record> out;
    for (size_t at = 0; at < length;) {
      // upstreamRule gives each record's length from its first byte; a zero length, or a record
      // running past the end, fails the test.
      const size_t n = upstreamRule(bytes[at]).length;
      if (n == 0 || at + n > length) {
        ADD_FAILURE() << "unknown record at " << at;
        break;
      }
      out.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + n));
      at += n;
    }
    return out;
  }
  // Flushing to the in-memory transport empties the send buffer between test phases.
  void clear() { session.upstream.flush(transport); }

  void press(uint8_t vk, uint8_t scan, bool extended = false, uint8_t modifiers = 0) {
    keys.keyMessage(KeyMessage{false, vk, scan, extended, modifiers});
  }
  void release(uint8_t vk, uint8_t scan, bool extended = false, uint8_t modifiers = 0) {
    keys.keyMessage(KeyMessage{true, vk, scan, extended, modifiers});
  }

  FeedTransport transport;
  NullViewHost host;
  KeyboardHooks hooks;
  ViewSession session;
  HotkeyTable hotkeys;
  RecordingPort port;
  MemoryKeyboard console;
  SyntheticInput synthetic;
  KeyboardForwarder keys;
  MouseForwarder mice;
};

}  // namespace zel::remoteview::input::testing
