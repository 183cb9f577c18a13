#include "remoteview/session/session_loop.h"

#include <chrono>
#include <mutex>

#include "platform/system/identity.h"
#include "platform/system/tick_count.h"
#include "remoteview/caches/palette_setup.h"
#include "remoteview/session/session_params.h"
#include "remoteview/session/view_session.h"
#include "remoteview/session/view_texts.h"
#include "remoteview/stream/dispatcher.h"
#include "remoteview/surface/offscreen.h"
#include "remoteview/textmode/poll_exchange.h"
#include "remoteview/textmode/text_screen.h"

namespace zel::remoteview {
namespace {

constexpr auto kIdlePause = std::chrono::milliseconds(200);
constexpr int32_t kClipboardVersion = 2080;
constexpr int32_t kLockAtEndVersion = 2096;
// Names are read into 20-byte buffers.
constexpr size_t kNameLimit = 19;

SessionMode firstMode(int32_t osType) {
  return osType == kOsTextMode ? SessionMode::TextMode : SessionMode::DisplayOrders;
}

// Waits `pause` unless a stop is asked for meanwhile.
void pauseUnlessStopped(ViewSession& s, std::chrono::milliseconds pause) {
  std::unique_lock lock(s.stream.wakeLock);
  s.stream.wake.wait_for(lock, pause, [&] { return s.stream.stop.load(); });
}

void housekeeping(ViewSession& s) {
  ScreenState& screen = s.screen;
  const uint32_t shown = screen.noticeShownAt;
  const uint32_t displayMs = screen.noticeDisplayMs;
  if (screen.noticeShown && displayMs > 0 && system::tickCount() - shown >= displayMs) {
    screen.noticeShown = false;
    s.host.post(WindowMessage::CloseNotice);
  }
  textmode::blinkCursor(s);
}

void viewReset(ViewSession& s) {
  s.host.showStatus(std::string(viewText(kTextTransitioning)));
  s.stream.reinitialise = true;
  s.transport.reset();
  framebuffer::discard(s);
  s.stream.osType = s.transport.osType();
  s.stream.mode = firstMode(s.stream.osType);
}

void displayOrdersStep(ViewSession& s, bool& keepRunning) {
  StreamState& st = s.stream;
  if (st.reinitialise) reinitialiseDrawing(s);
  const int32_t result = s.transport.receive(s.receiveBuffer, s.settings.receiveTimeoutMs);
  if (result == kReceiveFailed) {
    keepRunning = false;
    return;
  }
  if (st.stop) {
    if (st.mode != SessionMode::TextMode) {
      st.stopAcknowledged = true;
    } else {
      st.stop = false;  // a switch in progress is not ended
    }
  }
  if (!st.stop && st.agentSwitch) st.mode = SessionMode::TextMode;
  if (result > 0) {
    dispatchBatch(s, std::span<const uint8_t>(s.receiveBuffer.data(), size_t(result)), false);
  } else if (result == kReceiveViewReset) {
    viewReset(s);
  } else if (result == kReceiveSessionEnd) {
    if (st.osType == kOsNoHandle || st.osType == kOsType4) {
      keepRunning = false;
      return;
    }
    st.reinitialise = true;
    st.mode = SessionMode::TextMode;
  }
  if (st.upstreamLost) keepRunning = false;
  if (!st.reinitialise && !st.agentSwitch && !s.upstream.flush(s.transport)) keepRunning = false;
}

}  // namespace

void appendSessionParams(ViewSession& s) {
  std::string computer =
      s.settings.computerName.empty() ? system::computerName() : s.settings.computerName;
  std::string user = s.settings.userName.empty() ? system::userName() : s.settings.userName;
  SessionParamsInput params;
  params.planes = s.colour.display.planes;
  params.bitsPerPixel = s.colour.display.bitsPerPixel;
  params.force16 = s.settings.force16;
  params.display640x350 = s.screen.localScreen == Size{640, 350};
  params.computerName = computer.substr(0, kNameLimit);
  params.userName = user.substr(0, kNameLimit);
  params.protocolType = s.transport.protocolType();
  params.maxPacketSize = s.settings.maxPacketSize;
  params.suppressWallpaper = s.settings.suppressWallpaper;
  params.colourDepth = s.settings.colourDepth;
  params.jpegQuality = s.settings.jpegQuality;
  params.lockout = s.settings.lockout;
  params.blankScreen = s.settings.blankScreen;
  s.upstream.append(buildSessionParams(params));
}

void reinitialiseDrawing(ViewSession& s) {
  {
    std::lock_guard lock(s.screen.drawing);
    setUpPalette(s);
    releaseAll(s, false);
  }
  appendSessionParams(s);
  const int32_t version = s.transport.version();
  if (version >= kLockAtEndVersion) {
    const uint8_t lock[2] = {UP_EOS_LOCK, s.settings.lockAtEnd};
    s.upstream.append(lock);
  }
  {
    std::lock_guard lock(s.screen.drawing);
    createOffscreenBitmap(s);
  }
  s.screen.noticeDisplayMs = s.settings.noticeDisplayMs;
  s.stream.reinitialise = false;
  if (s.hooks.clipboardAvailable() && version >= kClipboardVersion) {
    s.host.post(WindowMessage::ClipboardStart);
  }
}

void startSession(ViewSession& s) {
  s.receiveBuffer.resize(kReceiveBufferSize);
  s.stream.mode = SessionMode::Idle;
  s.stream.reinitialise = true;
  s.stream.osType = s.transport.osType();
  s.stream.mode = firstMode(s.stream.osType);
  textmode::startTextMode(s);
}

bool sessionLoopStep(ViewSession& s) {
  StreamState& st = s.stream;
  bool keepRunning = true;
  switch (st.mode) {
    case SessionMode::TextMode:
      if (st.osType == kOsNoHandle) {
        st.mode = SessionMode::DisplayOrders;
        st.reinitialise = true;
      } else {
        // The exchange paces itself by its poll interval.
        st.agentSwitch = false;
        textmode::exchangeStep(s);
      }
      break;
    case SessionMode::DisplayOrders:
      displayOrdersStep(s, keepRunning);
      break;
    case SessionMode::Idle:
      pauseUnlessStopped(s, kIdlePause);
      break;
  }
  housekeeping(s);
  return keepRunning && !st.stop;
}

void endSessionLoop(ViewSession& s) {
  s.host.post(WindowMessage::SuperMaximize, -1);
  s.host.post(WindowMessage::SessionEnded, intptr_t(s.stream.endText));
  s.container.reset();
}

void runSessionLoop(ViewSession& s) {
  startSession(s);
  while (!s.stream.stop && sessionLoopStep(s)) {
  }
  endSessionLoop(s);
}

}  // namespace zel::remoteview
