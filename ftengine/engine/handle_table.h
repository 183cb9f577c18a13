// The handles the library hands to its host (sessions and copy handles) are
// the addresses of live objects. Every export looks its handle up here before
// it uses it, so a handle that was closed, or a value that never was a
// handle, is refused instead of being followed. Lookups hand out shared
// ownership: an object stays valid while a call works on it even if another
// thread closes its handle meanwhile.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

namespace zel::ftengine {

template <class T>
class HandleTable {
 public:
  void add(const std::shared_ptr<T>& object) {
    std::lock_guard<std::mutex> hold(lock_);
    objects_[object.get()] = object;
  }

  // The live object a handle names, or null.
  std::shared_ptr<T> find(const void* handle) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
  }

  // Forgets a handle; returns its object (null when it named none).
  std::shared_ptr<T> remove(const void* handle) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = objects_.find(handle);
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<T> object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

 private:
  mutable std::mutex lock_;
  std::unordered_map<const void*, std::shared_ptr<T>> objects_;
};

}  // namespace zel::ftengine
