// Telling the operator that the proxy could not be started: every open of
// this process fails until it can be.
#pragma once

#include <string>
#include <string_view>

namespace zel::transport {

// The text of the notice for a start that failed with `reason`.
std::string proxyStartFailureText(std::string_view reason);

// Writes the notice to standard error and, in a process with a user
// interface, shows it in a message box owned by the active window.
void reportProxyStartFailure(std::string_view reason);

}  // namespace zel::transport
