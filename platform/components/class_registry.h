// Registrations of component classes under HKEY_CLASSES_ROOT:
//
//   CLSID\{class id}                  default: the class name
//     InprocServer32                  default: the library file; "ThreadingModel"
//     ProgID, VersionIndependentProgID
//     Control, Insertable, Programmable (empty keys, when flagged)
//     ToolboxBitmap32                 "<library>, <resource>"
//     MiscStatus, MiscStatus\1        "0", the misc status
//     TypeLib, Version                the type library id and its version
//   <ProgID>                          default: the class name; CLSID; Insertable
//   <version-independent ProgID>      default: the class name; CLSID; CurVer
//   TypeLib\{id}\<version>            default: the type library's name
//
// Everything a registration writes goes in one registry write, and so does
// everything an unregistration removes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/registry/status.h"

namespace zel::components {

struct TypeLibraryRegistration {
  std::string id;       // "{03BCC6B3-...}"
  std::string version;  // "1.0"
  std::string name;     // "zelstats 1.0 Type Library"
};

struct ClassRegistration {
  std::string classId;    // "{D168EA3D-...}", braces included
  std::string className;  // "sessinfo Class"
  std::string progId;     // "Zelstats.sessinfo.1"
  std::string versionIndependentProgId;
  std::string threadingModel = "Apartment";
  bool control = false;
  bool insertable = false;
  bool programmable = false;
  std::optional<uint32_t> toolboxBitmap;
  std::optional<uint32_t> miscStatus;
  std::optional<TypeLibraryRegistration> typeLibrary;
};

// The registration every control of the viewer shares: apartment threaded,
// insertable and programmable, with the toolbox bitmap and status bits of a
// windowed control; only its names and its type library differ.
inline ClassRegistration controlRegistration(std::string classId, std::string className,
                                             std::string progId,
                                             std::string versionIndependentProgId,
                                             TypeLibraryRegistration typeLibrary) {
  return ClassRegistration{
      .classId = std::move(classId),
      .className = std::move(className),
      .progId = std::move(progId),
      .versionIndependentProgId = std::move(versionIndependentProgId),
      .threadingModel = "Apartment",
      .control = true,
      .insertable = true,
      .programmable = true,
      .toolboxBitmap = 101,
      .miscStatus = 131473,
      .typeLibrary = std::move(typeLibrary),
  };
}

// Whether text is a class id in registry form: "{" 8-4-4-4-12 hex digits "}".
bool isClassId(std::string_view text);
// Class ids compared as the registry does, without regard to case.
bool sameClassId(std::string_view a, std::string_view b);

// "CLSID\{...}" for a class id.
std::string classKeyPath(std::string_view classId);
// Whether HKCR "CLSID\{classId}" opens: how the viewer tells which tools exist.
bool classKeyOpens(std::string_view classId);

// Writes the keys above, naming serverLibrary (an absolute path) as the
// class's in-process server. kInvalidArgument, without writing, for a
// malformed class or type-library id or an empty class name.
registry::Status registerClass(const ClassRegistration& registration,
                               const std::filesystem::path& serverLibrary);
// Removes the keys registerClass wrote; what is already gone is no failure.
registry::Status unregisterClass(const ClassRegistration& registration);

// The class id that a ProgID names: its "CLSID" subkey, or, for a
// version-independent ProgID without one, that of its "CurVer".
std::optional<std::string> classIdFromProgId(std::string_view progId);
// The library file registered as the class's in-process server.
std::optional<std::filesystem::path> serverLibraryOf(std::string_view classId);

}  // namespace zel::components
