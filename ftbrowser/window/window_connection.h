// The window's way to a machine's connection: an open one of the
// connection table, or a new one made on the calling thread (it may show
// the transport's dialogs), joining another tool's session to that machine
// when there is one.
#pragma once

#include <cstdint>
#include <string>

#include "ftbrowser/connection/connection.h"

namespace zel::ftbrowser::window {

ConnectionRef windowConnection(const std::string& address, int32_t* error, std::string* text);
// An open connection to `address` only; empty when there is none.
ConnectionRef openConnection(const std::string& address);

}  // namespace zel::ftbrowser::window
