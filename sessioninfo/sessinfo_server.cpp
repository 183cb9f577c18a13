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
  // Any interface other than Isessinfo gets null. The cast to Isessinfo* makes the caller receive
  // that base's address.
  if (!components::sameClassId(interfaceId, Isessinfo::kInterfaceId)) return nullptr;
  return static_cast<Isessinfo*>(new SessinfoControl);
}

const components::ClassRegistration kRegistration = components::controlRegistration(
    kClassId, "sessinfo Class", kProgId, kVersionIndependentProgId,
    components::TypeLibraryRegistration{kTypeLibraryId, "1.0", "zelstats 1.0 Type Library"});

// The one served class, paired with its factory.
const components::ServedClass kClasses[] = {{kRegistration, &createSessinfo}};

}  // namespace
}  // namespace zel::sessinfo

ZEL_SERVE_COMPONENT_CLASSES(zel::sessinfo::kClasses)
