// The exports of libzelrestart.so: the factory of the reboot control and its
// registration step.
#include <string_view>

#include "platform/components/class_server.h"
#include "platform/components/server_exports.h"
#include "reboot/izelreboot.h"
#include "reboot/reboot_control.h"

namespace zel::reboot {
namespace {

void* createReboot(std::string_view interfaceId) {
  if (!components::sameClassId(interfaceId, Izelreboot::kInterfaceId)) return nullptr;
  return static_cast<Izelreboot*>(new RebootControl);
}

const components::ClassRegistration kRegistration = components::controlRegistration(
    kClassId, "zelreboot Class", kProgId, kVersionIndependentProgId,
    components::TypeLibraryRegistration{kTypeLibraryId, "1.0", "zelrestart 1.0 Type Library"});

const components::ServedClass kClasses[] = {{kRegistration, &createReboot}};

}  // namespace
}  // namespace zel::reboot

ZEL_SERVE_COMPONENT_CLASSES(zel::reboot::kClasses)
