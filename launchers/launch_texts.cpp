#include "launchers/launch_texts.h"

#include <array>

#include "platform/modules/module_directory.h"
#include "platform/texts/printf_format.h"
#include "platform/texts/text_resources.h"

namespace zel::launchers {
namespace {

const std::array<texts::BuiltinText, 1> kBuiltin{{
    {text_number::kCannotStart,
     "Unable to remote control the machine %S.\n\nCheck to make sure the remote control agent "
     "is running and you have permission to take control of this machine."},
}};

// Anchors the lookup of this module's directory.
const int kModuleAnchor = 0;

const texts::TextResources& resources() {
  // Never destroyed: a text may be wanted from a static destructor.
  static const texts::TextResources* loaded = new texts::TextResources(
      texts::TextResources::load(kBuiltin, modules::moduleDirectory(&kModuleAnchor), "launch.dll"));
  return *loaded;
}

}  // namespace

std::string cannotStartText(std::string_view address) {
  return texts::formatPrintf(resources().text(text_number::kCannotStart),
                             {texts::FormatArgument(address)});
}

}  // namespace zel::launchers
