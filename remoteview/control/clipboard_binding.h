// The clipboard synchroniser, loaded by name ("ZELBOARD.DLL", the file
// libzelboard.so beside the control's library) when first needed. It counts
// as available only when it exports all three of "StartClipboardSync",
// "StopClipboardSync" and "HandleClipboardData"; without it the control
// works the same, only the clipboards are not kept in step.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>

#include "platform/modules/library.h"

namespace zel::remoteview {

// The send callback the synchroniser calls: type 1 sends `buffer` (its byte
// 0 becomes the clipboard record's code) to the agent; type 2 asks whether
// the clipboard found at the start is to be announced.
using ClipboardSendFunction = int32_t(int32_t type, uint8_t* buffer, int32_t length, void* context);
using StartClipboardSyncFunction = void*(void* window, ClipboardSendFunction* callback,
                                         void* context);
using StopClipboardSyncFunction = void(void* handle);
// The whole order 199, and the number of its bytes at hand.
using HandleClipboardDataFunction = int32_t(void* handle, const uint8_t* message, int32_t length,
                                            int32_t reserved);

class ClipboardBinding {
 public:
  static constexpr const char* kLibraryName = "ZELBOARD.DLL";

  ClipboardBinding() = default;
  ~ClipboardBinding();
  ClipboardBinding(const ClipboardBinding&) = delete;
  ClipboardBinding& operator=(const ClipboardBinding&) = delete;

  // Loads the library on the first call; whether all three functions exist.
  bool available();
  // Stops a running synchronisation and starts one for `window`.
  void start(void* window, ClipboardSendFunction* callback, void* context);
  void stop();
  bool running() const;
  // Order 199 (session thread).
  void handleData(std::span<const uint8_t> order);

 private:
  mutable std::mutex lock_;
  bool tried_ = false;
  modules::Library library_;
  StartClipboardSyncFunction* start_ = nullptr;
  StopClipboardSyncFunction* stop_ = nullptr;
  HandleClipboardDataFunction* handle_ = nullptr;
  void* sync_ = nullptr;
};

}  // namespace zel::remoteview
