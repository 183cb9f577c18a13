#include "platform/components/class_server.h"

#include <filesystem>

#include "platform/components/server_exports.h"
#include "platform/modules/module_directory.h"

namespace zel::components {

int32_t createServedInstance(std::span<const ServedClass> classes, const char* classId,
                             const char* interfaceId, void** object) {
  if (object == nullptr) return kCreationFailed;
  *object = nullptr;
  if (classId == nullptr || interfaceId == nullptr) return kClassNotAvailable;
  for (const ServedClass& served : classes) {
    if (!sameClassId(served.registration.classId, classId)) continue;
    try {
      void* made = served.create(interfaceId);
      if (made == nullptr) return kNoInterface;
      *object = made;
      return kOk;
    } catch (...) {
      return kCreationFailed;
    }
  }
  return kClassNotAvailable;
}

int32_t registerServedClasses(std::span<const ServedClass> classes, const void* addressInLibrary) {
  try {
    const std::filesystem::path library = modules::modulePath(addressInLibrary);
    if (library.empty()) return kRegistrationFailed;
    for (size_t i = 0; i < classes.size(); ++i) {
      if (registerClass(classes[i].registration, library) != registry::Status::kOk) {
        for (size_t j = 0; j < i; ++j)
          (void)unregisterClass(classes[j].registration);
        return kRegistrationFailed;
      }
    }
    return kOk;
  } catch (...) {
    return kRegistrationFailed;
  }
}

int32_t unregisterServedClasses(std::span<const ServedClass> classes) {
  try {
    int32_t result = kOk;
    for (const ServedClass& served : classes) {
      if (unregisterClass(served.registration) != registry::Status::kOk) {
        result = kRegistrationFailed;
      }
    }
    return result;
  } catch (...) {
    return kRegistrationFailed;
  }
}

}  // namespace zel::components
