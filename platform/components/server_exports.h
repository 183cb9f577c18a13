// What a library that serves component classes exports, and the codes its
// factory answers with. The host finds the library of a class through its
// registration (class_registry.h) and calls these by name; a library builds
// them from its table of classes with class_server.h.
//
//   extern "C" ZEL_COMPONENT_EXPORT int32_t ZelCreateInstance(const char* classId,
//                                                             const char* interfaceId,
//                                                             void** object);
//     Creates an object of the class classId ("{D168EA3D-...}", any case) and
//     stores in *object a pointer to its interface interfaceId (the
//     interface's id, "{D168EA3C-...}", any case), to be deleted through that
//     interface. Must be called on the host's user-interface thread for
//     classes that are widgets.
//   extern "C" ZEL_COMPONENT_EXPORT int32_t ZelRegisterServer(void);
//   extern "C" ZEL_COMPONENT_EXPORT int32_t ZelUnregisterServer(void);
//     Write or remove the registrations of every class the library serves,
//     naming the library's own file as its server.
#pragma once

#include <cstdint>

#define ZEL_COMPONENT_EXPORT __attribute__((visibility("default")))

// Defined by each component library (never by a host, which finds them by
// name in the library it loaded).
extern "C" {
ZEL_COMPONENT_EXPORT int32_t ZelCreateInstance(const char* classId, const char* interfaceId,
                                               void** object);
ZEL_COMPONENT_EXPORT int32_t ZelRegisterServer(void);
ZEL_COMPONENT_EXPORT int32_t ZelUnregisterServer(void);
}

namespace zel::components {

inline constexpr const char* kCreateInstanceExport = "ZelCreateInstance";
inline constexpr const char* kRegisterServerExport = "ZelRegisterServer";
inline constexpr const char* kUnregisterServerExport = "ZelUnregisterServer";

using CreateInstanceFunction = int32_t(const char* classId, const char* interfaceId, void** object);
using RegistrationFunction = int32_t();

// Results of the exports and of creation.
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kClassNotAvailable = -1;   // class not served or not registered
inline constexpr int32_t kNoInterface = -2;         // class does not offer the interface
inline constexpr int32_t kServerNotLoaded = -3;     // library or factory missing
inline constexpr int32_t kCreationFailed = -4;      // the object could not be made
inline constexpr int32_t kRegistrationFailed = -5;  // the registry refused the write

}  // namespace zel::components
