#include "viewer/connection_state.h"

#include "platform/texts/message_format.h"
#include "shared/agent_requests.h"
#include "shared/client_address.h"
#include "shared/transport_errors.h"

namespace zel::viewer {

namespace {

namespace error = shared::transport_error;

std::string withAddress(std::string_view pattern, const std::string& address) {
  return texts::formatMessage(pattern, {std::string_view(address)});
}

// Said beside the reason whenever the address carries a port that is not used.
std::string portNote(const std::string& address) {
  return shared::portIgnoredForDotted(address)
             ? "The port is ignored for a dotted IPv4 address; use a host name to choose a port."
             : std::string();
}

bool saidAnywhere(std::span<const std::string> messages, std::string_view part,
                  std::string_view also = {}) {
  for (const std::string& message : messages) {
    if (message.find(part) != std::string::npos &&
        (also.empty() || message.find(also) != std::string::npos)) {
      return true;
    }
  }
  return false;
}

// The cause the transport and the proxy logged, where the code is not precise.
std::string causeFromMessages(int32_t code, const std::string& address,
                              std::span<const std::string> messages) {
  if (saidAnywhere(messages, "did not answer as a remote-control agent")) {
    return withAddress(
        "%1 accepted the connection but did not answer as a remote-control agent; another "
        "program may use the agent's port.",
        address);
  }
  if (saidAnywhere(messages, "stopped answering while its user was being asked")) {
    return withAddress(
        "The agent at %1 stopped answering while its user was being asked for permission.",
        address);
  }
  if (code == error::kNoAgent) {
    if (saidAnywhere(messages, " refused the TCP connection on port ")) {
      return withAddress(
          "%1 refused the connection on the agent's port: no agent runs there, or it listens "
          "on another port.",
          address);
    }
    if (saidAnywhere(messages, "The TCP connection to ", " timed out.")) {
      return withAddress(
          "The connection to %1 timed out: the machine is off or unreachable, or a firewall "
          "drops the traffic.",
          address);
    }
  }
  return {};
}

std::string joined(std::string first, const std::string& second) {
  if (second.empty()) return first;
  if (first.empty()) return second;
  return first + "\n" + second;
}

}  // namespace

bool masterConnected(const ConnectionState& state) {
  switch (state.phase) {
    case ConnectionPhase::kConnected:
    case ConnectionPhase::kStartingView:
    case ConnectionPhase::kViewing:
      return true;
    case ConnectionPhase::kFailed:
      return state.whileConnected;
    default:
      return false;
  }
}

std::string failureReason(int32_t code, const std::string& address,
                          std::span<const std::string> messages) {
  if (std::string cause = causeFromMessages(code, address, messages); !cause.empty()) {
    return cause;
  }
  switch (code) {
    case error::kNoAgent:
      return withAddress(
          "No agent answered at %1: the machine may be off or unreachable, or its "
          "remote-control agent is not running.",
          address);
    case error::kBadAddress:
      return withAddress("The address %1 could not be read or found; check its spelling.", address);
    case error::kLocalMachine:
      return withAddress("%1 is this machine; the console does not control itself.", address);
    case error::kAgentBusy:
    case shared::negotiation_result::kBusy:
      return withAddress("The agent at %1 is already being used from another console.", address);
    case error::kNoRights:
    case error::kNoChannelRight:
      return withAddress("The agent at %1 refused: you have no rights for this tool there.",
                         address);
    case error::kPermissionDenied:
      return withAddress("The user at %1 denied permission.", address);
    case error::kPermissionTimedOut:
      return withAddress("The user at %1 did not answer the request for permission in time.",
                         address);
    case error::kPermissionUnavailable:
      return withAddress("The request for permission at %1 was cancelled or could not be shown.",
                         address);
    case error::kNotSupported:
      return withAddress("The agent at %1 does not support this tool.", address);
    case error::kSessionLimit:
      return "This console already has 63 sessions open, the most its connection proxy serves; "
             "close one and try again.";
    case error::kChannelHeld:
      return withAddress("Another program of this machine already uses this tool with %1.",
                         address);
    case shared::negotiation_result::kCredentialsRequired:
      return withAddress(
          "The agent at %1 did not accept the user name and password (or none were given).",
          address);
    case shared::negotiation_result::kNoAnswer:
      return withAddress("The agent at %1 stopped answering while the session was being set up.",
                         address);
    case shared::negotiation_result::kCertificateInvalid:
    case shared::negotiation_result::kNoCertificate:
      return withAddress("The agent at %1 did not accept this console's certificate.", address);
    default:
      return withAddress(
          "The connection to %1 failed; the session messages in Diagnostics tell more.", address);
  }
}

ConnectionView describeConnection(const ConnectionState& state) {
  ConnectionView view;
  view.iconConnected = masterConnected(state);
  const std::string& address = state.address;
  const std::string name = state.agentName.empty() ? address : state.agentName;
  switch (state.phase) {
    case ConnectionPhase::kIdle:
      view.summary = "Not connected";
      view.headline = "Not connected";
      view.detail = "Type the address of an agent in the address box and press Enter.";
      break;
    case ConnectionPhase::kConnecting:
      view.summary = withAddress("Connecting to %1", address);
      view.headline = withAddress("Connecting to %1...", address);
      view.detail = joined(state.lastUsedAddress
                               ? std::string("This is the address used last; type another one "
                                             "in the address box to go elsewhere.")
                               : std::string(),
                           portNote(address));
      break;
    case ConnectionPhase::kConnected:
      view.summary = withAddress("Connected to %1", name);
      view.headline = view.summary;
      view.detail = "Tools > Remote Control shows its screen.";
      break;
    case ConnectionPhase::kStartingView:
      view.summary = withAddress("Connected to %1", name);
      view.headline = withAddress("Starting remote control of %1...", name);
      view.detail = "The agent may ask its user for permission first.";
      break;
    case ConnectionPhase::kViewing:
      view.summary = withAddress("Connected to %1", name);
      break;
    case ConnectionPhase::kFailed:
      view.summary = withAddress(
          state.whileConnected ? "Remote control of %1 failed" : "Could not connect to %1",
          address);
      view.headline = view.summary;
      view.detail = joined(failureReason(state.code, address, state.messages), portNote(address));
      view.retry = true;
      break;
    case ConnectionPhase::kLost:
      view.summary = withAddress("The connection to %1 ended", address);
      view.headline = view.summary;
      view.detail = state.lostReason.empty() ? "The agent closed the session or stopped answering."
                                             : state.lostReason;
      view.retry = true;
      break;
    case ConnectionPhase::kReconnecting: {
      view.summary = state.restarting ? withAddress("Waiting for %1 to restart", address)
                                      : withAddress("The connection to %1 was lost", address);
      view.headline = view.summary;
      const std::string attempt = std::to_string(state.reconnectAttempt);
      const std::string when = state.reconnectSeconds > 0
                                   ? "Reconnecting in " + std::to_string(state.reconnectSeconds) +
                                         (state.reconnectSeconds == 1 ? " second" : " seconds") +
                                         " (attempt " + attempt + ")."
                                   : "Reconnecting now (attempt " + attempt + ")...";
      const std::string why =
          state.restarting ? "The agent accepted a reboot; the viewer waits for it to come back."
          : state.lostReason.empty() ? "The agent closed the session or stopped answering."
                                     : state.lostReason;
      view.detail = why + "\n" + when;
      view.reconnect = true;
      break;
    }
  }
  return view;
}

}  // namespace zel::viewer
