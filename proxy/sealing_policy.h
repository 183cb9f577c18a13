// Whether the NT authentication may ask for sealing on this machine. It never
// does when the system's default locale is French (France), when the
// locale's telephone country code is 33, or when no country code can be read
// for it. The default locale is the one LC_ALL, else LANG names; none (or
// "C", "POSIX") stands for the system's default of United States English.
#pragma once

#include <optional>
#include <string_view>

namespace zel::proxy {

struct LocaleFacts {
  bool frenchFrance = false;
  std::optional<int> countryCode;
};

// What a locale name ("fr_FR.UTF-8", "de_CH", "C") says.
LocaleFacts localeFacts(std::string_view localeName);

bool sealingAllowed(const LocaleFacts& facts);

// The rule for this process's default locale.
bool localeAllowsSealing();

}  // namespace zel::proxy
