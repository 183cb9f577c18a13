#include "launchers/trusted_addresses.h"

#include <cctype>
#include <string>

#include "platform/registry/registry.h"

namespace zel::launchers {
namespace {

std::string valueName(std::string_view address) {
  std::string name(address);
  for (char& c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

bool isTrustedAddress(std::string_view address) {
  return registry::readNumber(registry::Hive::kCurrentUser, kTrustedAddressesKey,
                              valueName(address))
             .value_or(0) == 1;
}

bool trustAddress(std::string_view address) {
  return registry::writeNumber(registry::Hive::kCurrentUser, kTrustedAddressesKey,
                               valueName(address), 1) == registry::Status::kOk;
}

}  // namespace zel::launchers
