// The exports of libzelboard.so, as the remote view control calls them: a
// synchroniser per session, and the agent's clipboard messages handed in
// with the number of bytes at hand. No exception leaves the library.
#include <span>

#include "clipboard/zelboard.h"

#include "clipboard/sync/synchroniser.h"

using zel::clipboard::Synchroniser;

ZELBOARD_API void* StartClipboardSync(void* /*window*/, ZelboardSendCallback* callback,
                                      void* context) {
  try {
    return Synchroniser::start(callback, context).release();
  } catch (...) {
    return nullptr;
  }
}

ZELBOARD_API void StopClipboardSync(void* handle) {
  try {
    delete static_cast<Synchroniser*>(handle);
  } catch (...) {
  }
}

ZELBOARD_API int32_t HandleClipboardData(void* handle, const uint8_t* message, int32_t length,
                                         int32_t /*reserved*/) {
  if (handle == nullptr || message == nullptr || length <= 0) return 1;
  try {
    static_cast<Synchroniser*>(handle)->handle(std::span(message, size_t(length)));
  } catch (...) {
  }
  return 1;
}
