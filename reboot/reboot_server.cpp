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

const components::ClassRegistration kRegistration{
    .classId = kClassId,
    .className = "zelreboot Class",
    .progId = kProgId,
    .versionIndependentProgId = kVersionIndependentProgId,
    .threadingModel = "Apartment",
    .control = true,
    .insertable = true,
    .programmable = true,
    .toolboxBitmap = 101,
    .miscStatus = 131473,
    .typeLibrary =
        components::TypeLibraryRegistration{kTypeLibraryId, "1.0", "zelrestart 1.0 Type Library"},
};

const components::ServedClass kClasses[] = {{kRegistration, &createReboot}};

}  // namespace
}  // namespace zel::reboot

ZEL_SERVE_COMPONENT_CLASSES(zel::reboot::kClasses)
