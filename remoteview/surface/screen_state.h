// The drawing surfaces of a session and the state of its screen window: the
// offscreen copy of the remote screen, the window's own pixels, the view
// origin, the cursor slots, the saved screen area and the notice timing.
//
// The session thread draws and the user-interface thread paints, resizes and
// scrolls; everything here except the atomics is used under the drawing
// mutex.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "gdi/device_context.h"
#include "gdi/display.h"
#include "gdi/surface.h"
#include "remoteview/surface/cursor_shape.h"
#include "remoteview/surface/drawing_mutex.h"
#include "remoteview/surface/view_geometry.h"
#include "remoteview/surface/view_scale.h"

namespace zel::remoteview {

inline constexpr int kCursorSlots = 20;
// Largest remote screen the viewer keeps an offscreen copy of (per side).
inline constexpr int32_t kMaxRemoteSide = 8192;

struct SavedArea {
  std::shared_ptr<gdi::Surface> bitmap;  // null when nothing is saved
  gdi::Rect rect;                        // where it came from (remote or window coordinates)
};

class ScreenState {
 public:
  explicit ScreenState(std::shared_ptr<gdi::Display> display);

  std::shared_ptr<gdi::Display> display;
  // Orders batches of the session thread against the window's painting.
  DrawingMutex drawing;

  Size remote;
  Size localScreen{1920, 1080};
  // Largest side of an offscreen bitmap or saved area (lowered by tools that
  // must keep their memory small).
  int32_t maxSide = kMaxRemoteSide;

  // The offscreen bitmap, selected into its memory device context; null when
  // there is none.
  bool offscreenEnabled = true;
  std::unique_ptr<gdi::DeviceContext> offscreenDc;
  // A memory device context for bitmaps of the caches (the session palette
  // selected).
  std::unique_ptr<gdi::DeviceContext> memoryDc;

  // The window: its client size, the view origin, and its pixels (null while
  // the client area is empty), all in remote pixels: the drawing orders draw
  // on the window at the remote position less the origin.
  Size client;
  gdi::Point origin;
  // How the picture is scaled in the window, and the window pixel of the
  // scaled picture shown at the client's top-left (equal to the origin at
  // 1:1). Set through setViewOrigin, which keeps the origin in step.
  ViewScale scale;
  gdi::Point viewOrigin;
  gdi::Point windowScreenPos;
  bool superMaximized = false;
  bool maximizedPlacement = false;
  std::atomic<bool> focus{false};
  std::atomic<bool> viewActive{false};
  std::atomic<bool> pointerOverClient{false};
  std::unique_ptr<gdi::DeviceContext> windowDc;
  // Window pixels drawn since the window was last told.
  gdi::Rect windowDrawn;

  std::array<std::shared_ptr<const CursorShape>, kCursorSlots> cursors;
  std::shared_ptr<const CursorShape> currentCursor;  // null: the standard arrow

  SavedArea saved;

  bool textModeScreen = false;
  bool mouseBlock = false;
  // Pointer following (order 113).
  std::atomic<uint32_t> lastLocalInputTick{0};
  bool pointerKnown = false;
  gdi::Point lastPointer;

  // The notice shown over the picture; its display time is 0 until the
  // settings are read.
  std::atomic<bool> noticeShown{false};
  std::atomic<uint32_t> noticeShownAt{0};
  std::atomic<uint32_t> noticeDisplayMs{0};

  gdi::Surface* offscreen() { return offscreenDc ? &offscreenDc->surface() : nullptr; }
  // The screen as a bitmap source: the offscreen bitmap, else the window.
  gdi::DeviceContext* screenDc() { return offscreenDc ? offscreenDc.get() : windowDc.get(); }

  // Moves the view to window pixel `view` of the scaled picture (and the
  // origin to the remote pixel it shows).
  void setViewOrigin(gdi::Point view);
  // The remote screen's size in window pixels at the current scale.
  Size viewSize() const { return scaledSize(remote, scale); }

  // Replaces the window's pixels for a new client size (blank until painted).
  void resizeWindow(Size newClient);
  // Records window pixels that changed.
  void noteWindowDrawn(const gdi::Rect& rect);
  // Selects `palette` into every device context.
  void selectPalette(const std::shared_ptr<gdi::LogicalPalette>& palette);

 private:
  std::shared_ptr<gdi::LogicalPalette> palette_;
};

}  // namespace zel::remoteview
