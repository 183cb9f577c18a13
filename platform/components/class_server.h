// The library's side of component creation and registration: a table of the
// classes a library serves, and the work behind its three exports.
//
//   const components::ServedClass kClasses[] = {{kSessinfoRegistration, &createSessinfo}};
//   ZEL_SERVE_COMPONENT_CLASSES(kClasses)   // at global scope: the three exports
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/components/class_registry.h"
#include "platform/components/server_exports.h"

namespace zel::components {

// Makes an object and gives its interface interfaceId as a pointer to that
// interface; null when the class does not offer it (nothing is left made).
using ServedFactory = void* (*)(std::string_view interfaceId);

struct ServedClass {
  const ClassRegistration& registration;
  ServedFactory create;
};

// kOk with *object set; kClassNotAvailable, kNoInterface or kCreationFailed
// (also for an exception thrown by the factory) with *object null.
int32_t createServedInstance(std::span<const ServedClass> classes, const char* classId,
                             const char* interfaceId, void** object);

// Registers every class with the file of the library that contains
// addressInLibrary (a function of that library) as its server; on a failure
// the classes registered so far are removed again.
int32_t registerServedClasses(std::span<const ServedClass> classes, const void* addressInLibrary);
// Removes the registrations of every class; kOk also when none was there.
int32_t unregisterServedClasses(std::span<const ServedClass> classes);

}  // namespace zel::components

// Defines the library's three exports over its table of classes (a name
// reachable from the global namespace). The library's file is found through
// the address of ZelRegisterServer itself.
#define ZEL_SERVE_COMPONENT_CLASSES(classes)                                               \
  extern "C" ZEL_COMPONENT_EXPORT int32_t ZelCreateInstance(                               \
      const char* classId, const char* interfaceId, void** object) {                       \
    return ::zel::components::createServedInstance(classes, classId, interfaceId, object); \
  }                                                                                        \
  extern "C" ZEL_COMPONENT_EXPORT int32_t ZelRegisterServer() {                            \
    return ::zel::components::registerServedClasses(                                       \
        classes, reinterpret_cast<const void*>(&ZelRegisterServer));                       \
  }                                                                                        \
  extern "C" ZEL_COMPONENT_EXPORT int32_t ZelUnregisterServer() {                          \
    return ::zel::components::unregisterServedClasses(classes);                            \
  }
