// The exports of libzelscreen.so: the factory of the remote view control and
// its registration step.
#include <string_view>

#include "platform/components/class_server.h"
#include "platform/components/server_exports.h"
#include "remoteview/control/iremotecontrol.h"
#include "remoteview/control/remote_control.h"

namespace zel::remoteview {
namespace {

void* createRemoteControl(std::string_view interfaceId) {
  if (!components::sameClassId(interfaceId, IRemoteControl::kInterfaceId)) return nullptr;
  return static_cast<IRemoteControl*>(new RemoteControl);
}

const components::ClassRegistration kRegistration = components::controlRegistration(
    kClassId, "RemoteControl Class", kProgId, kVersionIndependentProgId,
    components::TypeLibraryRegistration{kTypeLibraryId, "1.0", "zelscreen 1.0 Type Library"});

const components::ServedClass kClasses[] = {{kRegistration, &createRemoteControl}};

}  // namespace
}  // namespace zel::remoteview

ZEL_SERVE_COMPONENT_CLASSES(zel::remoteview::kClasses)
