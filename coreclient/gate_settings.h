// The core service client's settings, under HKLM
// "SOFTWARE\Omrex\Korvane\Remote Control\Core Service":
//   "Connect Timeout"     32-bit number, ms to reach the server and finish
//                         the TLS handshake (default 15000)
//   "Answer Timeout"      32-bit number, ms from a request to its complete
//                         answer (default 30000)
//   "CA File"             text, a PEM file of certificate authorities trusted
//                         besides the system's (for a private core server)
//   "Legacy TLS Servers"  multi-text, host names of core servers that may
//                         still speak TLS 1.0 or 1.1; every other server
//                         must speak TLS 1.2 or later
// Time-outs outside 100 ms .. 10 minutes take the default.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zel::coreclient {

inline constexpr std::string_view kSettingsKey =
    "SOFTWARE\\Omrex\\Korvane\\Remote Control\\Core Service";

struct GateSettings {
  std::chrono::milliseconds connectTimeout{15000};
  std::chrono::milliseconds answerTimeout{30000};
  std::string caFile;
  std::vector<std::string> legacyTlsServers;

  bool legacyTlsAllowed(std::string_view host) const;
};

GateSettings readGateSettings();

}  // namespace zel::coreclient
