/*
 * Keeps the font slots and the console's ANSI code page, which is taken from the locale once at
 * construction; the installed families are read lazily and cached.
 */
#include "remoteview/text/font_table.h"

#include <cstdlib>
#include <string>

#include "platform/texts/language.h"

namespace zel::remoteview {

FontTable::FontTable() : ansiCodePage(localAnsiCodePage()) {}

const std::vector<gdi::FontFamily>& FontTable::families() {
  // Read only on the first call; an empty list is cached too and never read again.
  if (!families_) families_ = gdi::fontFamilies();
  return *families_;
}

void FontTable::release() {
  for (FontSlot& slot : entries)
    slot = FontSlot{};
}

int localAnsiCodePage() {
  std::string locale;
  // The first non-empty variable wins, so LC_ALL overrides the other two.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      locale = v;
      break;
    }
  }
  const std::string language = texts::languageAbbreviation(locale);
  if (language == "JPN") return 932;
  if (language == "CHS" || language == "ZHI") return 936;
  if (language == "KOR") return 949;
  if (language == "CHT" || language == "ZHH" || language == "ZHM") return 950;
  return 1252;
}

}  // namespace zel::remoteview
