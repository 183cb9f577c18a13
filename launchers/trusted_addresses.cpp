#include "launchers/trusted_addresses.h"

#include "launchers/launch_address.h"
#include "platform/registry/registry.h"

namespace zel::launchers {
bool isTrustedAddress(std::string_view address) {
  return registry::readNumber(registry::Hive::kCurrentUser, kTrustedAddressesKey,
                              addressKey(address))
             .value_or(0) == 1;
}

bool trustAddress(std::string_view address) {
  return registry::writeNumber(registry::Hive::kCurrentUser, kTrustedAddressesKey,
                               addressKey(address), 1) == registry::Status::kOk;
}

}  // namespace zel::launchers
