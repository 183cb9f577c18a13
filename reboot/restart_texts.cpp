#include "reboot/restart_texts.h"

#include <array>

#include "platform/modules/module_directory.h"
#include "platform/texts/text_resources.h"

namespace zel::reboot {

namespace {

const std::array<texts::BuiltinText, 8> kBuiltin{{
    {text_number::kRebootSent, "The reboot command was sent.  The client will be rebooted in %s."},
    {text_number::kUserCancelled, "The user cancelled the reboot request."},
    {text_number::kRebooting, "The remote machine is rebooting."},
    {text_number::kDroppedBytes,
     "Reboot: %s bytes of a malformed answer from the agent were dropped."},
    {text_number::kDialogTitle, "Reboot the Remote Computer"},
    {text_number::kPromptLabel, "Remote &user prompt:"},
    {text_number::kTimeoutLabel, "&Timeout (seconds):"},
    {text_number::kSaveSettings, "&Save these settings"},
}};

// Anchors the lookup of this library's directory.
const int kModuleAnchor = 0;

const texts::TextResources& resources() {
  // Never destroyed: texts may be wanted from static destructors.
  static const texts::TextResources* loaded = new texts::TextResources(texts::TextResources::load(
      kBuiltin, modules::moduleDirectory(&kModuleAnchor), "restart.dll"));
  return *loaded;
}

}  // namespace

std::string_view restartText(uint32_t number) {
  return resources().text(number);
}

}  // namespace zel::reboot
