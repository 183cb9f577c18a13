// Creation of a component by its ProgID: the ProgID names a class id, the
// class's registration names its library, the library is loaded and its
// factory export makes the object.
//
//   components::ComponentPtr<Isessinfo> info =
//   components::create<Isessinfo>("Zelstats.sessinfo.1"); if (info) info->StartSession();   //
//   absent when anything on the way is missing
//
// A server library, once loaded, stays loaded until the process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/modules/library.h"

namespace zel::components {

// A created object: a pointer to the interface asked for and the library that
// made it. Results are those of server_exports.h.
struct CreatedObject {
  int32_t result = -1;
  void* object = nullptr;
  std::shared_ptr<modules::Library> library;
};

CreatedObject createByProgId(std::string_view progId, std::string_view interfaceId);
CreatedObject createByClassId(std::string_view classId, std::string_view interfaceId);

// Owns an object created through its interface T (T has a virtual destructor
// and a static kInterfaceId).
template <typename T>
class ComponentPtr {
 public:
  ComponentPtr() = default;
  explicit ComponentPtr(CreatedObject created)
      : library_(std::move(created.library)), object_(static_cast<T*>(created.object)) {}
  ~ComponentPtr() { reset(); }
  ComponentPtr(ComponentPtr&& other) noexcept
      : library_(std::move(other.library_)), object_(std::exchange(other.object_, nullptr)) {}
  ComponentPtr& operator=(ComponentPtr&& other) noexcept {
    if (this != &other) {
      reset();
      library_ = std::move(other.library_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ComponentPtr(const ComponentPtr&) = delete;
  ComponentPtr& operator=(const ComponentPtr&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Deletes the object, then lets go of its library.
  void reset() {
    delete std::exchange(object_, nullptr);
    library_.reset();
  }

 private:
  std::shared_ptr<modules::Library> library_;
  T* object_ = nullptr;
};

template <typename T>
ComponentPtr<T> create(std::string_view progId) {
  CreatedObject created = createByProgId(progId, T::kInterfaceId);
  if (created.object == nullptr) return {};
  return ComponentPtr<T>(std::move(created));
}

}  // namespace zel::components
