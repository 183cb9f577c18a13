#include "remoteview/control/clipboard_binding.h"

namespace zel::remoteview {
namespace {

// A function of this library: the synchroniser is looked for beside it.
void libraryAnchor() {}

}  // namespace

ClipboardBinding::~ClipboardBinding() {
  stop();
}

bool ClipboardBinding::available() {
  std::lock_guard guard(lock_);
  if (!tried_) {
    tried_ = true;
    library_ =
        modules::Library::loadBeside(reinterpret_cast<const void*>(&libraryAnchor), kLibraryName);
    if (library_) {
      start_ = library_.function<StartClipboardSyncFunction>("StartClipboardSync");
      stop_ = library_.function<StopClipboardSyncFunction>("StopClipboardSync");
      handle_ = library_.function<HandleClipboardDataFunction>("HandleClipboardData");
      if (!start_ || !stop_ || !handle_) {
        start_ = nullptr;
        stop_ = nullptr;
        handle_ = nullptr;
        library_.unload();
      }
    }
  }
  return start_ != nullptr;
}

void ClipboardBinding::start(void* window, ClipboardSendFunction* callback, void* context) {
  if (!available()) return;
  stop();
  std::lock_guard guard(lock_);
  sync_ = start_(window, callback, context);
}

void ClipboardBinding::stop() {
  std::lock_guard guard(lock_);
  if (sync_ != nullptr && stop_ != nullptr) stop_(sync_);
  sync_ = nullptr;
}

bool ClipboardBinding::running() const {
  std::lock_guard guard(lock_);
  return sync_ != nullptr;
}

void ClipboardBinding::handleData(std::span<const uint8_t> order) {
  std::lock_guard guard(lock_);
  if (sync_ == nullptr || handle_ == nullptr) return;
  handle_(sync_, order.data(), int32_t(order.size()), 0);
}

}  // namespace zel::remoteview
