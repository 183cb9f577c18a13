#include "proxy/sealing_policy.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdlib>
#include <string>
#include <utility>

namespace zel::proxy {

namespace {

constexpr int kFranceCountryCode = 33;
constexpr int kDefaultCountryCode = 1;  // United States

// Calling codes of territories, for locale names whose data is not installed.
constexpr std::array<std::pair<std::string_view, int>, 40> kCallingCodes = {{
    {"US", 1},   {"CA", 1},   {"GB", 44}, {"IE", 353}, {"FR", 33},  {"BE", 32}, {"LU", 352},
    {"CH", 41},  {"DE", 49},  {"AT", 43}, {"NL", 31},  {"DK", 45},  {"SE", 46}, {"NO", 47},
    {"FI", 358}, {"IS", 354}, {"ES", 34}, {"PT", 351}, {"IT", 39},  {"GR", 30}, {"PL", 48},
    {"CZ", 420}, {"SK", 421}, {"HU", 36}, {"RO", 40},  {"BG", 359}, {"RU", 7},  {"UA", 380},
    {"TR", 90},  {"IL", 972}, {"JP", 81}, {"CN", 86},  {"TW", 886}, {"KR", 82}, {"IN", 91},
    {"AU", 61},  {"NZ", 64},  {"BR", 55}, {"MX", 52},  {"ZA", 27},
}};

std::optional<int> parseDigits(std::string_view text) {
  size_t start = text.find_first_of("0123456789");
  if (start == std::string_view::npos) return std::nullopt;
  int value = 0;
  for (size_t i = start; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000; ++i)
    value = value * 10 + (text[i] - '0');
  return value;
}

// The code the system's locale data gives for `name`, when it is installed.
std::optional<int> installedCountryCode(const std::string& name) {
  locale_t locale = newlocale(LC_TELEPHONE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return std::nullopt;
  std::optional<int> code = parseDigits(nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, locale));
  freelocale(locale);
  return code;
}

}  // namespace

LocaleFacts localeFacts(std::string_view localeName) {
  LocaleFacts facts;
  std::string_view base = localeName.substr(0, localeName.find_first_of(".@"));
  if (base.empty() || base == "C" || base == "POSIX") {
    facts.countryCode = kDefaultCountryCode;
    return facts;
  }
  size_t separator = base.find('_');
  std::string_view language = base.substr(0, separator);
  std::string_view territory =
      separator == std::string_view::npos ? std::string_view{} : base.substr(separator + 1);
  facts.frenchFrance = language == "fr" && territory == "FR";
  facts.countryCode = installedCountryCode(std::string(localeName));
  if (!facts.countryCode) {
    for (const auto& [name, code] : kCallingCodes) {
      if (name == territory) facts.countryCode = code;
    }
  }
  return facts;
}

bool sealingAllowed(const LocaleFacts& facts) {
  return !facts.frenchFrance && facts.countryCode && *facts.countryCode != kFranceCountryCode;
}

bool localeAllowsSealing() {
  std::string_view name;
  for (const char* variable : {"LC_ALL", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  return sealingAllowed(localeFacts(name));
}

}  // namespace zel::proxy
