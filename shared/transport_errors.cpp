/*
 * Maps the transport's error codes to the texts the operator reads, through one switch. kSuccess
 * gives an empty view, and each other named code has a fixed message. Every code without a case of
 * its own falls to the default text: kFailed, any positive code other than kChannelHeld, and -19,
 * which has no constant. Each view points at a string literal, so it stays valid for the whole
 * run.
 */
#include "shared/transport_errors.h"

namespace zel::shared {

std::string_view transportErrorText(int32_t code) {
  using namespace transport_error;
  switch (code) {
    case kSuccess:
      return {};
    case kChannelHeld:
      return "This machine already has a session with the remote client.";
    case kAgentBusy:
      return "The client machine is already being accessed from another console.";
    case kNoRights:
    // Two codes share one text, so the message alone does not say which right was missing.
    case kNoChannelRight:
      return "You do not have rights to access the client machine.";
    case kNetWareMissing:
      return "Unable to get a security certificate.";
    case kNetWareUnreadable:
      return "The client has indicated the certificate is invalid, possibly because it has "
             "expired.";
    case kPermissionDenied:
      return "Remote user has denied permission.";
    case kPermissionTimedOut:
      return "The user did not grant permission before the timeout period elapsed.";
    case kPermissionUnavailable:
      return "Unable to ask the user for permission.";
    case kNotSupported:
      return "The control is not supported.";
    case kBadAddress:
      return "The remote client computer could not be contacted, possibly because the address "
             "is incorrect or not properly formatted.";
    case kNoAgent:
      return "Unable to locate the agent.";
    case kLocalMachine:
      return "You cannot access the local machine using this remote tool.";
    case kSessionLimit:
      // The 63 in this text matches the limit noted on kSessionLimit; if that limit changes, this
      // text must change with it.
      return "This console already has 63 sessions, the most it can hold; close one and try "
             "again.";
    default:
      return "Unable to send a request to the client.";
  }
}

}  // namespace zel::shared
