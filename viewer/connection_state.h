// The viewer's connection as one state that every indicator reads: the
// frame's title, the status bar's icon, the notice in the view area and the
// title of the Diagnostics pane. Only the frame changes it, on its thread,
// from the operator's actions and the tools' events.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zel::viewer {

enum class ConnectionPhase {
  kIdle,          // no address to connect to yet
  kConnecting,    // the session-information control is connecting
  kConnected,     // the master session runs
  kStartingView,  // connected; remote control is connecting (the agent may ask its user)
  kViewing,       // remote control runs
  kFailed,        // the last connect failed (see code and whileConnected)
  kLost,          // a session that ran has ended by itself
  kReconnecting,  // a session that ran was lost; the viewer connects again by itself
};

struct ConnectionState {
  ConnectionPhase phase = ConnectionPhase::kIdle;
  // The address as the operator gave it.
  std::string address;
  // The agent's machine name once connected.
  std::string agentName;
  // The failure code of a failed connect (kFailed).
  int32_t code = 0;
  // kFailed: the master session still runs; a tool (remote control) failed.
  bool whileConnected = false;
  // kFailed: the session's messages at the failure, which tell causes the
  // code cannot (a refused port, a time-out, an answer that is no agent's).
  std::vector<std::string> messages;
  // kConnecting: the viewer connects by itself, at start-up, to the address
  // used last (the operator gave none).
  bool lastUsedAddress = false;
  // kReconnecting: why the session was lost, the attempt coming (from 1) and
  // the seconds until it (0: under way); restarting when the agent had
  // accepted a reboot, so the viewer waits for it to come back.
  std::string lostReason;
  int32_t reconnectAttempt = 0;
  int32_t reconnectSeconds = 0;
  bool restarting = false;
};

// What the indicators show for a state.
struct ConnectionView {
  bool iconConnected = false;
  // The status icon's tooltip and the Diagnostics pane's suffix.
  std::string summary;
  // The notice in the view area; empty headline: no notice (the remote
  // screen is shown).
  std::string headline;
  std::string detail;
  bool retry = false;
  // Reconnect now and Cancel (while the viewer reconnects by itself).
  bool reconnect = false;
};

ConnectionView describeConnection(const ConnectionState& state);

// One plain sentence for the failure code of a connect to `address`, made
// more precise by the session's messages where they name the cause.
std::string failureReason(int32_t code, const std::string& address,
                          std::span<const std::string> messages = {});

// Whether the master session runs in this state.
bool masterConnected(const ConnectionState& state);

}  // namespace zel::viewer
