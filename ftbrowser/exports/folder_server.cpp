// The component registration of the remote-files folder: its class key is
// what tells the viewer that file transfer is installed.
#include <string_view>

#include "platform/components/class_server.h"
#include "platform/components/server_exports.h"

namespace zel::ftbrowser {
namespace {

// The folder view is not served yet: creating it offers no interface.
void* createFolder(std::string_view) {
  return nullptr;
}

const components::ClassRegistration kRegistration{
    .classId = "{E8FAF807-ABD4-11D2-B14E-00C04F72C182}",
    .className = "Remote Computers",
    .progId = "",
    .versionIndependentProgId = "",
    .threadingModel = "Apartment",
    .control = false,
    .insertable = false,
    .programmable = false,
    .toolboxBitmap = std::nullopt,
    .miscStatus = std::nullopt,
    .typeLibrary = std::nullopt,
};

const components::ServedClass kClasses[] = {{kRegistration, &createFolder}};

}  // namespace
}  // namespace zel::ftbrowser

ZEL_SERVE_COMPONENT_CLASSES(zel::ftbrowser::kClasses)
