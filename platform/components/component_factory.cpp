#include "platform/components/component_factory.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/components/class_registry.h"
#include "platform/components/server_exports.h"

namespace zel::components {

namespace {

// Server libraries stay loaded for the life of the process once loaded, as
// in the component world: the objects they made, their static state and the
// type data they gave the toolkit may be needed to the very end.
std::shared_ptr<modules::Library> serverLibrary(const std::filesystem::path& file) {
  static std::mutex* lock = new std::mutex;
  static auto* loaded = new std::map<std::filesystem::path, std::shared_ptr<modules::Library>>;
  std::lock_guard guard(*lock);
  auto found = loaded->find(file);
  if (found != loaded->end()) return found->second;
  auto library = std::make_shared<modules::Library>(
      modules::Library::load(file.parent_path(), file.filename().string()));
  if (!library->loaded()) return library;
  loaded->emplace(file, library);
  return library;
}

}  // namespace

CreatedObject createByProgId(std::string_view progId, std::string_view interfaceId) {
  std::optional<std::string> classId = classIdFromProgId(progId);
  if (!classId) return CreatedObject{kClassNotAvailable, nullptr, nullptr};
  return createByClassId(*classId, interfaceId);
}

CreatedObject createByClassId(std::string_view classId, std::string_view interfaceId) {
  CreatedObject created;
  created.result = kClassNotAvailable;
  std::optional<std::filesystem::path> file = serverLibraryOf(classId);
  if (!file) return created;
  created.result = kServerNotLoaded;
  std::shared_ptr<modules::Library> library = serverLibrary(*file);
  if (!library->loaded()) return created;
  auto* factory = library->function<CreateInstanceFunction>(kCreateInstanceExport);
  if (factory == nullptr) return created;
  const std::string classText(classId);
  const std::string interfaceText(interfaceId);
  void* object = nullptr;
  created.result = factory(classText.c_str(), interfaceText.c_str(), &object);
  if (created.result != kOk || object == nullptr) {
    if (created.result == kOk) created.result = kCreationFailed;
    return created;
  }
  created.object = object;
  created.library = std::move(library);
  return created;
}

}  // namespace zel::components
