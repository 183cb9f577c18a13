// The exports of libzelstats.so: the factory of the session-information
// control and its registration step.
#include <string_view>

#include "platform/components/class_server.h"
#include "platform/components/server_exports.h"
#include "sessioninfo/isessinfo.h"
#include "sessioninfo/sessinfo_control.h"

namespace zel::sessinfo {
namespace {

void* createSessinfo(std::string_view interfaceId) {
  if (!components::sameClassId(interfaceId, Isessinfo::kInterfaceId)) return nullptr;
  return static_cast<Isessinfo*>(new SessinfoControl);
}

const components::ClassRegistration kRegistration{
    .classId = kClassId,
    .className = "sessinfo Class",
    .progId = kProgId,
    .versionIndependentProgId = kVersionIndependentProgId,
    .threadingModel = "Apartment",
    .control = true,
    .insertable = true,
    .programmable = true,
    .toolboxBitmap = 101,
    .miscStatus = 131473,
    .typeLibrary =
        components::TypeLibraryRegistration{kTypeLibraryId, "1.0", "zelstats 1.0 Type Library"},
};

const components::ServedClass kClasses[] = {{kRegistration, &createSessinfo}};

}  // namespace
}  // namespace zel::sessinfo

extern "C" ZEL_COMPONENT_EXPORT int32_t ZelCreateInstance(const char* classId,
                                                          const char* interfaceId, void** object) {
  return zel::components::createServedInstance(zel::sessinfo::kClasses, classId, interfaceId,
                                               object);
}

extern "C" ZEL_COMPONENT_EXPORT int32_t ZelRegisterServer() {
  return zel::components::registerServedClasses(zel::sessinfo::kClasses,
                                                reinterpret_cast<const void*>(&ZelRegisterServer));
}

extern "C" ZEL_COMPONENT_EXPORT int32_t ZelUnregisterServer() {
  return zel::components::unregisterServedClasses(zel::sessinfo::kClasses);
}
