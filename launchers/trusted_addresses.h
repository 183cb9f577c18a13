// The addresses the operator lets the URL handler and the D-Bus service
// connect to without asking: HKCU "...\Remote Control\Launcher\Trusted
// Addresses", one 32-bit value per address (named by the address in lower
// case, 1 when trusted). The operator's own settings, never the machine's.
#pragma once

#include <string_view>

namespace zel::launchers {

inline constexpr char kTrustedAddressesKey[] =
    "SOFTWARE\\Omrex\\Korvane\\Remote Control\\Launcher\\Trusted Addresses";

bool isTrustedAddress(std::string_view address);
// False when the setting could not be written.
bool trustAddress(std::string_view address);

}  // namespace zel::launchers
