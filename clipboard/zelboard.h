// The exports of libzelboard.so, loaded by name by the remote view control
// (remoteview/control/clipboard_binding.h). One synchroniser per session.
#pragma once

#include <cstdint>

#define ZELBOARD_API extern "C" __attribute__((visibility("default")))

// The carrier's send callback: type 1 sends `buffer` (`length` bytes; byte 0
// is the carrier's to fill) to the agent; type 2 (buffer null) asks whether
// the clipboard found at the start is to be announced (non-zero: yes).
using ZelboardSendCallback = int32_t(int32_t type, uint8_t* buffer, int32_t length, void* context);

// A synchroniser for one session, or null when it cannot be registered
// (every one of the 32 slots taken, or the shared objects missing).
// `window` is the control's window; the synchroniser needs none.
ZELBOARD_API void* StartClipboardSync(void* window, ZelboardSendCallback* callback, void* context);
// Stops and frees a synchroniser; null is ignored.
ZELBOARD_API void StopClipboardSync(void* handle);
// One clipboard message from the agent (order 199 whole, `length` bytes at
// hand; `reserved` 0). Returns 1 in every case.
ZELBOARD_API int32_t HandleClipboardData(void* handle, const uint8_t* message, int32_t length,
                                         int32_t reserved);
