// The exports of libzellaunch.so: the factory of the launcher object and its
// registration step.
#include <string_view>

#include "launchers/exec2_object.h"
#include "platform/components/class_server.h"
#include "platform/components/server_exports.h"

namespace zel::launchers {
namespace {

void* createExec2(std::string_view interfaceId) {
  if (!components::sameClassId(interfaceId, IExec2::kInterfaceId)) return nullptr;
  return static_cast<IExec2*>(new Exec2Object);
}

// A programmable class that is no control: no toolbox bitmap, no status bits.
components::ClassRegistration exec2Registration() {
  components::ClassRegistration registration;
  registration.classId = kClassId;
  registration.className = kClassName;
  registration.progId = kProgId;
  registration.versionIndependentProgId = kVersionIndependentProgId;
  registration.threadingModel = "Apartment";
  registration.programmable = true;
  registration.typeLibrary =
      components::TypeLibraryRegistration{kTypeLibraryId, "1.0", kTypeLibraryName};
  return registration;
}

const components::ClassRegistration kRegistration = exec2Registration();

const components::ServedClass kClasses[] = {{kRegistration, &createExec2}};

}  // namespace
}  // namespace zel::launchers

ZEL_SERVE_COMPONENT_CLASSES(zel::launchers::kClasses)
