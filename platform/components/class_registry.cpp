#include "platform/components/class_registry.h"

#include <algorithm>
#include <cctype>

#include "platform/registry/batch.h"
#include "platform/registry/registry.h"

namespace zel::components {

namespace {

constexpr registry::Hive kRoot = registry::Hive::kClassesRoot;

std::string join(std::string_view parent, std::string_view child) {
  std::string path(parent);
  path += '\\';
  path += child;
  return path;
}

void writeProgIdKey(registry::Batch& batch, const std::string& progId,
                    const ClassRegistration& registration, bool versionIndependent) {
  batch.writeText(progId, "", registration.className);
  batch.writeText(join(progId, "CLSID"), "", registration.classId);
  if (versionIndependent) {
    if (!registration.progId.empty()) {
      batch.writeText(join(progId, "CurVer"), "", registration.progId);
    }
  } else if (registration.insertable) {
    batch.createKey(join(progId, "Insertable"));
  }
}

bool isValid(const ClassRegistration& registration) {
  if (!isClassId(registration.classId) || registration.className.empty()) return false;
  return !registration.typeLibrary ||
         (isClassId(registration.typeLibrary->id) && !registration.typeLibrary->version.empty());
}

}  // namespace

bool isClassId(std::string_view text) {
  static constexpr std::string_view kShape = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  if (text.size() != kShape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (kShape[i] != 'x') {
      if (c != kShape[i]) return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

bool sameClassId(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string classKeyPath(std::string_view classId) {
  return join("CLSID", classId);
}

bool classKeyOpens(std::string_view classId) {
  return registry::Key::open(kRoot, classKeyPath(classId)).has_value();
}

registry::Status registerClass(const ClassRegistration& registration,
                               const std::filesystem::path& serverLibrary) {
  if (!isValid(registration) || !serverLibrary.is_absolute()) {
    return registry::Status::kInvalidArgument;
  }
  const std::string classKey = classKeyPath(registration.classId);
  const std::string library = serverLibrary.string();
  registry::Batch batch(kRoot);
  // A registration replaces the previous one whole, so that no stale subkey
  // of an older version survives.
  batch.deleteKey(classKey);
  batch.writeText(classKey, "", registration.className);
  batch.writeText(join(classKey, "InprocServer32"), "", library);
  batch.writeText(join(classKey, "InprocServer32"), "ThreadingModel", registration.threadingModel);
  if (!registration.progId.empty()) {
    batch.writeText(join(classKey, "ProgID"), "", registration.progId);
    writeProgIdKey(batch, registration.progId, registration, false);
  }
  if (!registration.versionIndependentProgId.empty()) {
    batch.writeText(join(classKey, "VersionIndependentProgID"), "",
                    registration.versionIndependentProgId);
    writeProgIdKey(batch, registration.versionIndependentProgId, registration, true);
  }
  if (registration.control) batch.createKey(join(classKey, "Control"));
  if (registration.insertable) batch.createKey(join(classKey, "Insertable"));
  if (registration.programmable) batch.createKey(join(classKey, "Programmable"));
  if (registration.toolboxBitmap) {
    batch.writeText(join(classKey, "ToolboxBitmap32"), "",
                    library + ", " + std::to_string(*registration.toolboxBitmap));
  }
  if (registration.miscStatus) {
    batch.writeText(join(classKey, "MiscStatus"), "", "0");
    batch.writeText(join(classKey, "MiscStatus\\1"), "", std::to_string(*registration.miscStatus));
  }
  if (registration.typeLibrary) {
    const TypeLibraryRegistration& typeLibrary = *registration.typeLibrary;
    batch.writeText(join(classKey, "TypeLib"), "", typeLibrary.id);
    batch.writeText(join(classKey, "Version"), "", typeLibrary.version);
    batch.writeText(join(join("TypeLib", typeLibrary.id), typeLibrary.version), "",
                    typeLibrary.name);
  }
  return batch.commit();
}

registry::Status unregisterClass(const ClassRegistration& registration) {
  if (!isValid(registration)) return registry::Status::kInvalidArgument;
  registry::Batch batch(kRoot);
  batch.deleteKey(classKeyPath(registration.classId));
  if (!registration.progId.empty()) batch.deleteKey(registration.progId);
  if (!registration.versionIndependentProgId.empty()) {
    batch.deleteKey(registration.versionIndependentProgId);
  }
  if (registration.typeLibrary) batch.deleteKey(join("TypeLib", registration.typeLibrary->id));
  return batch.commit();
}

std::optional<std::string> classIdFromProgId(std::string_view progId) {
  if (progId.empty()) return std::nullopt;
  if (auto classId = registry::readText(kRoot, join(progId, "CLSID"), "");
      classId && !classId->empty()) {
    return classId;
  }
  auto current = registry::readText(kRoot, join(progId, "CurVer"), "");
  if (!current || current->empty() || *current == progId) return std::nullopt;
  auto classId = registry::readText(kRoot, join(*current, "CLSID"), "");
  if (!classId || classId->empty()) return std::nullopt;
  return classId;
}

std::optional<std::filesystem::path> serverLibraryOf(std::string_view classId) {
  auto library = registry::readText(kRoot, join(classKeyPath(classId), "InprocServer32"), "");
  if (!library || library->empty()) return std::nullopt;
  return std::filesystem::path(*library);
}

}  // namespace zel::components
