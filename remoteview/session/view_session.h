// The state of one remote-control session: the stream position and flags of
// the session loop, the upstream send buffer, the container dictionary, the
// colour state and caches, the surfaces and the later families' tables. One
// session thread runs the loop and every order handler; the user-interface
// thread touches only the screen state (under the drawing mutex), the send
// buffer (under its lock) and the atomics.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "gdi/display.h"
#include "remoteview/caches/bitmap_caches.h"
#include "remoteview/caches/colour_state.h"
#include "remoteview/draw/drawing_state.h"
#include "remoteview/framebuffer/frame_buffer.h"
#include "remoteview/media/media_layer.h"
#include "remoteview/session/send_buffer.h"
#include "remoteview/session/session_hooks.h"
#include "remoteview/session/session_settings.h"
#include "remoteview/session/view_host.h"
#include "remoteview/session/view_transport.h"
#include "remoteview/stream/container_decoder.h"
#include "remoteview/stream/handler_table.h"
#include "remoteview/stream/trace.h"
#include "remoteview/surface/drawing_mutex.h"
#include "remoteview/surface/screen_state.h"
#include "remoteview/text/font_table.h"
#include "remoteview/text/glyph_font_table.h"
#include "remoteview/textmode/text_mode_state.h"

namespace zel::remoteview {

enum class SessionMode : uint8_t { Idle = 0, DisplayOrders = 1, TextMode = 2 };

inline constexpr size_t kReceiveBufferSize = 65535;

struct StreamState {
  uint8_t previousCode = 0;
  uint16_t invalidOrders = 0;
  // Orders run so far (those inside containers included), for measuring.
  std::atomic<uint64_t> ordersRun{0};
  // Read by the window as well.
  std::atomic<SessionMode> mode{SessionMode::Idle};
  bool reinitialise = false;
  bool agentSwitch = false;
  std::atomic<bool> stop{false};
  std::atomic<bool> stopAcknowledged{false};
  int32_t osType = 0;
  // How deep containers are nested in the batch being run.
  int containerDepth = 0;
  // While a batch that took the drawing mutex runs: its hold on the mutex,
  // when it last let go of it, and orders since the clock was last read.
  std::unique_lock<DrawingMutex>* batchHold = nullptr;
  std::chrono::steady_clock::time_point sliceStart;
  uint32_t ordersInSlice = 0;
  // Upstream records sent in the middle of a batch could not be sent.
  bool upstreamLost = false;
  // The text number of why the session ended, when the loop ended it (0:
  // the agent or the operator did).
  uint32_t endText = 0;
  // Wakes the loop's pauses when a stop is asked for or input arrives.
  std::mutex wakeLock;
  std::condition_variable wake;
};

class ViewSession {
 public:
  ViewSession(ViewTransport& transport, ViewHost& host, std::shared_ptr<gdi::Display> display,
              SessionHooks* hooks = nullptr, const HandlerTable* handlers = nullptr);
  ~ViewSession();
  ViewSession(const ViewSession&) = delete;
  ViewSession& operator=(const ViewSession&) = delete;

  ViewTransport& transport;
  ViewHost& host;
  SessionHooks& hooks;
  const HandlerTable& handlers;
  Trace trace;
  SessionSettings settings;

  StreamState stream;
  // Sized when the session loop starts: a session fed batches directly
  // needs none.
  std::vector<uint8_t> receiveBuffer;
  SendBuffer upstream;
  // Created by the first container order; replaced by a reset.
  std::unique_ptr<ContainerDecoder> container;

  ColourState colour;
  BitmapCaches caches;
  ScreenState screen;
  DrawingState drawing;
  FontTable fonts;
  GlyphFontTable glyphFonts;
  // The character screen and the text-mode exchange.
  textmode::TextModeState textMode;
  // Made by the first order 172; discarded by 130, a view reset and the
  // release of the caches.
  std::unique_ptr<framebuffer::FrameBuffer> frameBuffer;
  // The media library of the compressed-image orders, loaded by the first
  // of them.
  std::unique_ptr<media::MediaLayer> media;

  // Sets the stop flag and wakes the loop, its receive wait included (any
  // thread).
  void requestStop();

 private:
  SessionHooks defaultHooks_;
};

}  // namespace zel::remoteview
