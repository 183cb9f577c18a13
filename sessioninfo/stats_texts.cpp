/*
 * Looks up the control's texts by number. resources() loads them once from the library's own
 * directory, with kBuiltin as the defaults. statsText either returns a text as it stands or
 * formats it printf-style with one string inserted for its %s.
 */
#include "sessioninfo/stats_texts.h"

#include <array>

#include "platform/modules/module_directory.h"
#include "platform/texts/printf_format.h"
#include "platform/texts/text_resources.h"

namespace zel::sessinfo {

namespace {

const std::array<texts::BuiltinText, 10> kBuiltin{{
    {text_number::kColumnTitle, "Session messages"},
    {text_number::kCaption, "Remote Control"},
    {text_number::kTextFiles, "Text Files"},
    {text_number::kNoConnection,
     "No connection could be made to %s, probably because the address is invalid."},
    {text_number::kAttempting, "Attempting to contact agent on %s"},
    {text_number::kPortIgnored,
     "The port of %s is ignored for a dotted IPv4 address; use a host name to choose a port."},
    {text_number::kMessageDialogTitle, "Session Message"},
    {text_number::kCloseButton, "&Close"},
    {text_number::kClearMessages, "&Clear Messages"},
    {text_number::kSaveMessages, "&Save Messages"},
}};

// Anchors the lookup of this library's directory.
const int kModuleAnchor = 0;

const texts::TextResources& resources() {
  // Never destroyed: texts may be wanted from static destructors.
  static const texts::TextResources* loaded = new texts::TextResources(
      texts::TextResources::load(kBuiltin, modules::moduleDirectory(&kModuleAnchor), "stats.dll"));
  return *loaded;
}

}  // namespace

// The view points into resources that are never destroyed, so it stays valid for the life of the
// process.
std::string_view statsText(uint32_t number) {
  return resources().text(number);
}

std::string statsText(uint32_t number, std::string_view insert) {
  return texts::formatPrintf(statsText(number), {texts::FormatArgument(insert)});
}

}  // namespace zel::sessinfo
