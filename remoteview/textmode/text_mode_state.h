// The state of a session's character screen and of the exchange with a
// text-mode agent. The screen is shown by display orders of a graphical
// agent (134, 135, 137, 179) or by the replies of a text-mode agent; the
// session thread changes it and the user-interface thread repaints from it,
// both under the drawing mutex. The exchange belongs to the session thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/font.h"
#include "remoteview/textmode/graphics_screen.h"

namespace zel::remoteview::textmode {

struct TextScreen {
  // A screen exists (order 135 or the exchange made it; order 130 ends it).
  bool active = false;
  uint16_t columns = 0;
  uint16_t rows = 0;
  // Characters and attributes together: rows x columns x 2.
  uint32_t cellBytes = 0;
  // (rows + 1) x columns each; empty while there is no screen.
  std::vector<uint8_t> characters;
  std::vector<uint8_t> attributes;
  int32_t cursorColumn = -1;
  int32_t cursorRow = -1;
  bool cursorDrawn = false;
  uint32_t lastCursorTick = 0;
  int32_t cellWidth = 8;
  int32_t cellHeight = 12;
  // Made when first needed; dropped when the screen is rebuilt.
  std::shared_ptr<gdi::Font> primaryFont;
  std::shared_ptr<gdi::Font> secondaryFont;
  uint16_t wideFont = 1;
  // The agent is in a video mode the viewer cannot show.
  bool unsupportedMode = false;

  bool hasPlanes() const { return !characters.empty() && !attributes.empty(); }
};

// The polling exchange with a text-mode agent (mode 2).
struct Exchange {
  bool initialised = false;
  // The screen the video mode gives (text set-up).
  uint16_t columns = 80;
  uint16_t rows = 25;
  uint32_t cellBytes = 4000;
  bool reinitialisePending = false;
  uint8_t videoMode = 3;
  // Read positions in the agent's video memory: characters at even
  // offsets, attributes at odd ones.
  std::array<uint32_t, 2> readPosition{0, 1};
  bool cycleChanged = false;
  bool lastCycleChanged = false;
  bool cycleComplete = false;
  // Back-off: the interval between polls, cycles without change counted at
  // the current level.
  uint32_t intervalMs = 0;
  uint32_t unchangedCount = 0;
  uint32_t level = 0;
  std::chrono::steady_clock::time_point lastPoll{};
  bool toDisplayOrders = false;
  uint32_t graphicsPolls = 0;
  uint8_t keyboardStatus = 0;
  bool codePageBit = false;
  std::chrono::steady_clock::time_point lastMouseSent{};
  // Requests in a row that brought no usable reply, and when the last one
  // did (or the exchange began).
  uint32_t failures = 0;
  std::chrono::steady_clock::time_point lastAnswer{};
  bool answerClockStarted = false;
  // Operator input taken from the send buffer that a request had no room
  // for (keys), or that came too soon after the last mouse events: sent
  // with the next polls, in order.
  std::vector<std::array<uint8_t, 4>> pendingKeys;
  std::vector<std::array<uint8_t, 6>> pendingMouse;
  // Figures for tests and measurements.
  uint64_t polls = 0;
  uint64_t cyclesCompleted = 0;
  uint64_t busyReplies = 0;
};

struct TextModeState {
  TextScreen screen;
  // The picture of a graphics video mode (the screen is inactive then).
  GraphicsScreen graphics;
  Exchange exchange;
  // The agent's code page and architecture value (order 180 may replace
  // the latter), read when the session starts.
  int32_t codePage = 0;
  uint16_t architecture = 0;
};

}  // namespace zel::remoteview::textmode
