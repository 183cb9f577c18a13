/*
 * Runs the polling exchange with a text-mode agent, one step per exchangeStep call. A step first
 * checks the silence limit. It then initialises (sending the agent code and setting up the text
 * screen or graphics picture), or re-initialises after a failure, or polls. A poll waits out a
 * back-off interval and asks for the next run of cells or plane bytes together with pending key
 * and mouse input. It then applies the reply or handles a mode change. All of this state lives in
 * the session's Exchange, and screen changes are made under the drawing mutex.
 */
#include "remoteview/textmode/poll_exchange.h"

#include <algorithm>
#include <mutex>

#include "remoteview/caches/palette_setup.h"
#include "remoteview/input/key_codes.h"
#include "remoteview/input/keyboard_forwarder.h"
#include "remoteview/session/view_session.h"
#include "remoteview/session/view_texts.h"
#include "remoteview/textmode/nec_cells.h"
#include "remoteview/textmode/poll_messages.h"
#include "remoteview/textmode/text_screen.h"

namespace zel::remoteview::textmode {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kNoCodeTaken = 0xFE;
// A graphics mode refreshes its palette once per this many polls plus one, because the count must
// exceed the value.
constexpr uint32_t kGraphicsPollsPerPalette = 50;
constexpr auto kMouseSpacing = std::chrono::milliseconds(54);
// Requests without a usable reply before the silence limit counts.
constexpr uint32_t kFailuresBeforeGivingUp = 3;
// These key words are sent in the re-initialisation request when BIOS keyboard stuffing is off.
constexpr uint16_t kModifierReleases[] = {157, 170, 182, 184};

bool nec(const ViewSession& s) {
  return isNecArchitecture(s.textMode.architecture);
}

// Ends the session: the exchange cannot go on.
void giveUp(ViewSession& s, const char* why) {
  // Sets the end text and the stop flag, and nothing in this file clears them.
  s.trace(1, "Text-mode exchange ended: %s", why);
  s.stream.endText = kTextTextModeLost;
  s.stream.stop = true;
}

void resetBackOff(Exchange& x) {
  // An interval of 0 makes the next poll due at once.
  x.intervalMs = 0;
  x.unchangedCount = 0;
  x.level = 0;
}

// Only a usable answer clears the failure count and restarts the silence clock. Busy replies count
// as usable.
void noteAnswer(Exchange& x, bool usable) {
  if (usable) {
    x.failures = 0;
    x.lastAnswer = Clock::now();
  } else {
    ++x.failures;
  }
}

bool silentTooLong(const ViewSession& s) {
  const Exchange& x = s.textMode.exchange;
  // Both conditions must hold. Three failures inside the silence window, or a long silence with
  // fewer failures, do not end the session.
  return x.failures >= kFailuresBeforeGivingUp &&
         Clock::now() - x.lastAnswer >= std::chrono::milliseconds(s.settings.textModeSilenceMs);
}

void textSetUp(ViewSession& s, uint8_t mode) {
  Exchange& x = s.textMode.exchange;
  TextScreen& t = s.textMode.screen;
  // A cursor position of -1 means no cursor has been placed yet.
  t.cursorColumn = t.cursorRow = -1;
  t.cursorDrawn = false;
  x.graphicsPolls = 0;
  x.rows = 25;
  const uint16_t architecture = s.textMode.architecture;
  if (nec(s)) {
    x.columns = 80;
    x.cellBytes = 4000;
    // For NEC agents with mode bit 0 set, architecture bit 0 gives 4960 bytes, and its absence
    // gives 3200.
    if ((architecture & 1) && (mode & 1)) x.cellBytes += 960;
    if (!(architecture & 1) && (mode & 1)) x.cellBytes -= 800;
  } else if (mode > 2) {
    x.columns = 80;
    x.cellBytes = 4000;
  } else {
    x.columns = 40;
    x.cellBytes = 2000;
  }
}

uint8_t requestCodeType(ViewSession& s);

// Asks the agent for the palette of a graphics mode (`atLeastOne`: even
// where the mode's set-up makes no request) and applies the replies.
void requestPalettes(ViewSession& s, bool atLeastOne) {
  const GraphicsScreen& g = s.textMode.graphics;
  if (!g.active) return;
  // For example, a mode needing no palette requests sends none at set-up but one on each periodic
  // refresh.
  const uint32_t requests = std::max<uint32_t>(paletteRequestsFor(g.mode), atLeastOne ? 1 : 0);
  for (uint32_t k = 0; k < requests; ++k) {
    std::array<uint8_t, kReplyLimit> buffer{};
    buffer[0] = requestCodeType(s);
    buffer[1] = kKindPalette;
    const int32_t n =
        s.transport.request(buffer, int32_t(kPaletteRequestBytes), kReplyLimit, kRequestTimeoutMs);
    // A transport failure abandons the remaining requests, while an unparsable reply skips only
    // that one.
    if (n <= 0) return;
    const auto reply = parsePaletteReply(std::span<const uint8_t>(buffer.data(), size_t(n)));
    if (!reply) {
      s.trace(1, "Text-mode palette reply too short: %d bytes", n);
      continue;
    }
    std::lock_guard lock(s.screen.drawing);
    applyPalette(s, *reply);
  }
}

// The graphics set-up for `mode`; a mode the viewer cannot show keeps its
// page (see noteVideoMode).
void graphicsSetUp(ViewSession& s, uint8_t mode) {
  Exchange& x = s.textMode.exchange;
  x.graphicsPolls = 0;
  x.cellBytes = 0;
  const GraphicsMode* description = graphicsMode(mode);
  {
    std::lock_guard lock(s.screen.drawing);
    // A mode without a description ends the text screen and sizes the remote screen to 640 x 480
    // only if it has no size yet. No palette is requested in that case.
    if (!description) {
      endTextScreen(s);
      if (s.screen.remote.width == 0) applyScreenSize(s, 640, 480, false);
      return;
    }
    setUpGraphics(s, *description);
  }
  // This runs after the lock scope closes, since requestPalettes takes the drawing lock for each
  // reply itself.
  requestPalettes(s, false);
}

// Modes of 20 and above, and graphics modes without a description, cannot
// be shown: the page says so.
void noteVideoMode(ViewSession& s, uint8_t mode) {
  // NEC agents are never marked unsupported.
  const bool unsupported =
      !nec(s) &&
      (mode >= 20 || (isGraphicsMode(mode, s.textMode.architecture) && !graphicsMode(mode)));
  std::lock_guard lock(s.screen.drawing);
  // The whole window is redrawn only when the flag changes.
  if (s.textMode.screen.unsupportedMode != unsupported) {
    s.textMode.screen.unsupportedMode = unsupported;
    s.host.windowDrawn(gdi::Rect{0, 0, s.screen.client.width, s.screen.client.height});
  }
}

// Makes the agent code for `mode` available; false when it cannot be sent.
bool makeCodeAvailable(ViewSession& s, uint8_t mode) {
  const uint8_t type = codeTypeForMode(mode, s.textMode.architecture);
  // If no code type is loaded yet and one is needed, the loaded type is set to 1 before the
  // download.
  if (s.transport.loadedCodeType() == kNoCodeTaken && type != kNoCodeTaken) {
    s.transport.setLoadedCodeType(1);
  }
  return s.transport.downloadCode(type) >= 0;
}

bool initialise(ViewSession& s) {
  Exchange& x = s.textMode.exchange;
  noteVideoMode(s, x.videoMode);
  if (!makeCodeAvailable(s, x.videoMode)) return false;
  resetBackOff(x);
  // Text reading alternates two interleaved planes, plane 0 starting at byte 0 and plane 1 at byte
  // 1. The low bit of a reply's position tells which plane it belongs to.
  x.readPosition = {0, 1};
  x.graphicsPolls = 0;
  x.cycleChanged = x.lastCycleChanged = x.cycleComplete = false;
  if (isGraphicsMode(x.videoMode, s.textMode.architecture)) {
    graphicsSetUp(s, x.videoMode);
  } else {
    textSetUp(s, x.videoMode);
  }
  x.initialised = true;
  return true;
}

uint8_t requestCodeType(ViewSession& s) {
  if (nec(s)) return 0;
  const uint8_t loaded = s.transport.loadedCodeType();
  // Loaded code types above 7 are requested as type 2.
  return loaded > 7 ? 2 : loaded;
}

// The initial request of a re-initialisation, then the way on: display
// orders when the agent asked for them, else the exchange starts afresh.
void reinitialise(ViewSession& s) {
  Exchange& x = s.textMode.exchange;
  x.initialised = false;
  x.reinitialisePending = false;
  PollRequest r;
  r.codeType = requestCodeType(s);
  // With stuffing off, the modifier releases are queued as keys so that no modifier stays held on
  // the agent.
  if (!s.settings.biosKeyboardStuffing) {
    r.keys.assign(std::begin(kModifierReleases), std::end(kModifierReleases));
  }
  r.biosStuffing = s.settings.biosKeyboardStuffing;
  std::array<uint8_t, kReplyLimit> buffer{};
  const auto bytes = buildPollRequest(r);
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  const int32_t n =
      s.transport.request(buffer, int32_t(bytes.size()), kReplyLimit, kRequestTimeoutMs);
  if (n == kNoRequestLink) {
    giveUp(s, "no request link");
    return;
  }
  // The reply only counts toward the silence limit, and its cells are not applied.
  const bool usable =
      n > 0 && parsePollReply(std::span<const uint8_t>(buffer.data(), size_t(n))).has_value();
  noteAnswer(x, usable);
  // When staying in text mode, initialised is now false, so the next step runs initialise again.
  if (!x.toDisplayOrders) return;
  // Back to display orders: the drawing state is built anew there.
  x.toDisplayOrders = false;
  {
    std::lock_guard lock(s.screen.drawing);
    endTextScreen(s);
    s.textMode.screen.unsupportedMode = false;
    setUpPalette(s);
  }
  s.stream.reinitialise = true;
  s.stream.mode = SessionMode::DisplayOrders;
}

// Waits until the poll interval has passed; false when it has not (input
// arriving or a stop ends the wait early).
bool intervalPassed(ViewSession& s) {
  Exchange& x = s.textMode.exchange;
  // Pending input drops the back-off, which makes the poll due immediately.
  const bool input = s.upstream.waiting() || !x.pendingKeys.empty() || !x.pendingMouse.empty();
  if (input) resetBackOff(x);
  const auto due = x.lastPoll + std::chrono::milliseconds(x.intervalMs);
  if (Clock::now() >= due) return true;
  std::unique_lock lock(s.stream.wakeLock);
  // The wait ends early on stop or on new upstream input. It still returns false, so the next step
  // checks the interval again.
  s.stream.wake.wait_until(lock, due, [&] { return s.stream.stop.load() || s.upstream.waiting(); });
  return false;
}

void backOffBookkeeping(ViewSession& s) {
  Exchange& x = s.textMode.exchange;
  const bool input = !x.pendingKeys.empty() || !x.pendingMouse.empty() || s.upstream.waiting();
  if (input || x.lastCycleChanged || x.cycleChanged) {
    resetBackOff(x);
  } else if (x.cycleComplete && x.level < std::size(kBackOff)) {
    const uint8_t mode = x.videoMode;
    // Mode 6 and modes above 7 count three per unchanged cycle. If a level needed 9, mode 3 would
    // wait 9 cycles and mode 13 only 3.
    x.unchangedCount += (mode == 6 || mode > 7) ? 3 : 1;
    if (x.unchangedCount >= kBackOff[x.level].cyclesBeforeStep) {
      x.intervalMs = kBackOff[x.level].intervalAfterMs;
      ++x.level;
      x.unchangedCount = 0;
    }
  }
  x.cycleComplete = false;
  // lastPoll is taken before the request is sent.
  x.lastPoll = Clock::now();
}

// Takes the operator's key and mouse records out of the send buffer into
// the request: at most ten keys (the rest wait for the next poll) and, at
// least 54 ms after the last ones, up to three mouse events.
void packInput(ViewSession& s, PollRequest& r) {
  Exchange& x = s.textMode.exchange;
  const std::vector<uint8_t> records = s.upstream.takeAll();
  for (size_t pos = 0; pos < records.size();) {
    const uint8_t code = records[pos];
    const size_t length = upstreamRule(code).length;
    // An unknown code (length 0) or a truncated record stops parsing, and the bytes after it are
    // not queued.
    if (length == 0 || records.size() - pos < length) break;
    if (code == UP_KEY) {
      std::array<uint8_t, 4> key{};
      std::copy_n(records.begin() + std::ptrdiff_t(pos), 4, key.begin());
      x.pendingKeys.push_back(key);
    } else if (code == UP_MOUSE) {
      std::array<uint8_t, 6> mouse{};
      std::copy_n(records.begin() + std::ptrdiff_t(pos), 6, mouse.begin());
      // Consecutive moves replace each other, as in the send buffer.
      if (mouse[1] == input::kMouseMove && !x.pendingMouse.empty() &&
          x.pendingMouse.back()[1] == input::kMouseMove) {
        x.pendingMouse.back() = mouse;
      } else {
        x.pendingMouse.push_back(mouse);
      }
    }
    pos += length;
  }
  size_t used = 0;
  // At most kMaxKeys keys go into one request, and the rest stay pending.
  for (; used < x.pendingKeys.size() && r.keys.size() < kMaxKeys; ++used) {
    const auto& key = x.pendingKeys[used];
    const uint16_t word = uint16_t(key[1] | (key[2] << 8));
    const uint8_t scan = key[3];
    const bool release = (word & input::kKeyReleaseBit) || (scan & input::kScanReleaseBit);
    if (r.biosStuffing) {
      // With stuffing, releases are consumed but not sent. Presses go as the scan code in the high
      // byte and the low byte of the word.
      if (!release) r.keys.push_back(uint16_t((scan << 8) | (word & 0xFF)));
    } else {
      r.keys.push_back(scan);
    }
  }
  x.pendingKeys.erase(x.pendingKeys.begin(), x.pendingKeys.begin() + std::ptrdiff_t(used));
  // Mouse events wait until kMouseSpacing has passed since the last batch.
  if (x.pendingMouse.empty() || Clock::now() - x.lastMouseSent < kMouseSpacing) return;
  size_t taken = 0;
  for (; taken < x.pendingMouse.size() && taken < kMaxMouseEvents; ++taken) {
    const auto& m = x.pendingMouse[taken];
    // Both coordinates are little-endian signed 16-bit values taken from bytes 2..3 and 4..5.
    r.mouse.push_back(MouseEvent{m[1], int16_t(m[2] | (m[3] << 8)), int16_t(m[4] | (m[5] << 8))});
  }
  x.pendingMouse.erase(x.pendingMouse.begin(), x.pendingMouse.begin() + std::ptrdiff_t(taken));
  x.lastMouseSent = Clock::now();
}

uint16_t videoSegment(const ViewSession& s, uint8_t mode) {
  if (nec(s)) return (s.textMode.architecture & 1) ? 0xE000 : 0xA000;
  if (mode == 7 || mode == 255) return 0xB000;
  if (mode >= 13 && mode <= 19) return 0xA000;
  return 0xB800;
}

uint16_t rowsFromReply(uint8_t rowsLessOne) {
  if (rowsLessOne < 24) return 25;
  // The reply carries rows less one, clamped to 25..50. For example, 42 gives 43, and both 10 and
  // 60 give the bounds.
  if (rowsLessOne <= 49) return uint16_t(rowsLessOne + 1);
  return 50;
}

// Every plane has been read up to its end: the cycle is complete.
void completeCycle(Exchange& x) {
  x.cycleComplete = true;
  ++x.cyclesCompleted;
  // Keeping the previous cycle's flag makes the back-off wait a full unchanged cycle after any
  // change.
  x.lastCycleChanged = x.cycleChanged;
  x.cycleChanged = false;
}

// A reply of the stored text mode: screen size, cells, cursor, positions.
void applyTextReply(ViewSession& s, const PollReply& reply, int requestedPlane) {
  Exchange& x = s.textMode.exchange;
  TextScreen& t = s.textMode.screen;
  // Modes 0 and 1 are 40 x 25; every other text mode has 80 columns and
  // the rows the agent reports.
  uint16_t columns = x.columns;
  uint16_t rows = x.rows;
  if (!nec(s)) {
    const bool narrow = x.videoMode <= 1;
    columns = narrow ? 40 : 80;
    rows = narrow ? 25 : rowsFromReply(reply.rowsLessOne);
  }
  const bool codePageBit = (reply.flags & kFlagCodePage932) != 0;
  std::lock_guard lock(s.screen.drawing);
  const bool codePageChanged =
      s.textMode.codePage == kCodePageJapanese && codePageBit != x.codePageBit;
  x.codePageBit = codePageBit;
  // The screen is rebuilt when inactive, when it is resized, or when the code-page bit flips under
  // the Japanese code page.
  if (!t.active || codePageChanged || t.rows != rows || t.columns != columns) {
    s.host.windowDrawn(gdi::Rect{0, 0, s.screen.client.width, s.screen.client.height});
    // If the build fails, the reply is dropped without moving any read position.
    if (!buildTextScreen(s, columns, rows, false)) return;
    x.columns = columns;
    x.cellBytes = t.cellBytes;
  }
  const size_t changed = updateCells(s, reply.position, reply.cells);
  if (!reply.cells.empty() && reply.cells[0] != 0) x.cycleChanged = true;
  (void)changed;
  moveCursor(s, reply.cursor);
  const int plane = reply.position & 1;
  const uint32_t end = x.cellBytes;
  // Each plane ends at cellBytes plus its own start. With 4000 cell bytes, plane 0 finishes at
  // 4000 and plane 1 at 4001. A reply for another plane than requested marks the requested one
  // finished.
  x.readPosition[size_t(plane)] = std::min<uint32_t>(reply.nextOffset, end + uint32_t(plane));
  if (plane != requestedPlane)
    x.readPosition[size_t(requestedPlane)] = end + uint32_t(requestedPlane);
  if (x.readPosition[0] >= end && x.readPosition[1] >= end) {
    x.readPosition = {0, 1};
    completeCycle(x);
  }
}

// A reply of the stored graphics mode: plane data and read positions.
void applyGraphicsReply(ViewSession& s, const PollReply& reply, uint8_t plane) {
  Exchange& x = s.textMode.exchange;
  std::lock_guard lock(s.screen.drawing);
  GraphicsScreen& g = s.textMode.graphics;
  if (updatePlane(s, plane, reply.position, reply.cells) > 0) x.cycleChanged = true;
  const uint32_t end = g.mode.planeBytes;
  // The cycle completes only when every plane of the mode has reached planeBytes, and then all
  // positions restart at 0.
  g.readPosition[plane] = std::min<uint32_t>(reply.nextOffset, end);
  for (uint8_t p = 0; p < g.mode.planes; ++p) {
    if (g.readPosition[p] < end) return;
  }
  g.readPosition.fill(0);
  completeCycle(x);
}

void poll(ViewSession& s) {
  Exchange& x = s.textMode.exchange;
  if (!intervalPassed(s)) return;
  backOffBookkeeping(s);
  const bool graphics = isGraphicsMode(x.videoMode, s.textMode.architecture);
  const GraphicsScreen& g = s.textMode.graphics;
  if (graphics && ++x.graphicsPolls > kGraphicsPollsPerPalette) {
    x.graphicsPolls = 0;
    requestPalettes(s, true);
  }
  PollRequest r;
  r.codeType = requestCodeType(s);
  // Text reads the plane with the lower read position, with ties going to plane 0.
  const int plane = g.active ? planeToRequest(g) : (x.readPosition[0] <= x.readPosition[1] ? 0 : 1);
  if (g.active) {
    r.offset = uint16_t(g.readPosition[size_t(plane)]);
    r.cellBytes = uint16_t(g.mode.planeBytes);
    r.planeIndex = uint8_t(plane);
  } else {
    r.offset = uint16_t(x.readPosition[size_t(plane)]);
    r.cellBytes = uint16_t(x.cellBytes);
  }
  r.segment = videoSegment(s, x.videoMode);
  // Modes 4..6 and 255 set the flag even where isGraphicsMode is false, such as on NEC agents.
  r.graphics = graphics || (x.videoMode >= 4 && x.videoMode <= 6) || x.videoMode == 255;
  input::KeyboardForwarder* keyboard = s.hooks.keyboard();
  r.shiftState = keyboard ? keyboard->shiftState() : 0;
  r.keyboardStatus = x.keyboardStatus;
  r.biosStuffing = s.settings.biosKeyboardStuffing;
  packInput(s, r);

  std::array<uint8_t, kReplyLimit> buffer{};
  const auto bytes = buildPollRequest(r);
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  ++x.polls;
  const int32_t n =
      s.transport.request(buffer, int32_t(bytes.size()), kReplyLimit, kRequestTimeoutMs);
  if (n == kNoRequestLink) {
    giveUp(s, "no request link");
    return;
  }
  if (n <= 0) {
    noteAnswer(x, false);
    x.reinitialisePending = true;
    // Non-NEC agents get a follow-up long request whose answer counts separately, so one poll can
    // add two failures. The back-off is reset so that re-initialisation is not delayed.
    if (!nec(s)) {
      std::array<uint8_t, kReplyLimit> follow{};
      follow[0] = r.codeType;
      follow[1] = kKindLong;
      noteAnswer(x, s.transport.request(follow, int32_t(kLongRequestBytes), kReplyLimit,
                                        kRequestTimeoutMs) > 0);
      resetBackOff(x);
    }
    return;
  }
  const std::optional<PollReply> reply =
      parsePollReply(std::span<const uint8_t>(buffer.data(), size_t(n)));
  if (!reply) {
    s.trace(1, "Text-mode reply too short: %d bytes", n);
    noteAnswer(x, false);
    x.reinitialisePending = true;
    return;
  }
  // A busy reply keeps the silence clock fresh but applies nothing and leaves the read positions
  // as they were.
  if (reply->status == kStatusBusy) {
    ++x.busyReplies;
    noteAnswer(x, true);
    return;
  }
  if (reply->status != kStatusData) {
    s.trace(1, "Text-mode poll failed: status %d", reply->status);
    noteAnswer(x, false);
    x.reinitialisePending = true;
    return;
  }
  noteAnswer(x, true);
  // On a mode change the reply's data is discarded. The code is sent again, the read positions
  // restart, the new mode is set up and the whole window is redrawn.
  if (reply->videoMode != x.videoMode) {
    x.videoMode = reply->videoMode;
    noteVideoMode(s, x.videoMode);
    // The agent code differs between text and graphics modes.
    if (!makeCodeAvailable(s, x.videoMode)) {
      x.reinitialisePending = true;
      return;
    }
    x.readPosition = {0, 1};
    if (!isGraphicsMode(x.videoMode, s.textMode.architecture)) {
      {
        std::lock_guard lock(s.screen.drawing);
        endTextScreen(s);
      }
      textSetUp(s, x.videoMode);
    } else {
      graphicsSetUp(s, x.videoMode);
    }
    s.host.windowDrawn(gdi::Rect{0, 0, s.screen.client.width, s.screen.client.height});
  } else if (!isGraphicsMode(x.videoMode, s.textMode.architecture)) {
    applyTextReply(s, *reply, plane);
  } else if (g.active) {
    applyGraphicsReply(s, *reply, uint8_t(plane));
  }
  {
    std::lock_guard lock(s.screen.drawing);
    // The area marked dirty while applying is reported to the host once and then cleared.
    if (!s.screen.windowDrawn.empty()) {
      s.host.windowDrawn(s.screen.windowDrawn);
      s.screen.windowDrawn = gdi::Rect{};
    }
  }
  // The switch happens on the next step, in reinitialise.
  if (reply->flags & kFlagDisplayOrders) {
    x.toDisplayOrders = true;
    x.reinitialisePending = true;
  }
  x.keyboardStatus = reply->keyboardStatus;
  if (keyboard && s.screen.viewActive && !s.settings.biosKeyboardStuffing) {
    // Lock states in keepMask are cleared before they are passed to the local keyboard.
    keyboard->agentLocks(uint8_t(reply->keyboardStatus & ~reply->keepMask), true);
  }
}

}  // namespace

uint8_t codeTypeForMode(uint8_t mode, uint16_t architecture) {
  if (isNecArchitecture(architecture)) {
    // The uint8_t cast drops the high byte, so NEC agents get 1 or 2 by architecture bit 0. In the
    // same way the other results come out as 3, 1 or 4.
    return uint8_t(((architecture & 0xFF00) | (architecture & 1)) + 1);
  }
  const uint16_t h = architecture & 0xFF00;
  if ((mode >= 4 && mode <= 6) || (mode >= 8 && mode <= 253)) {
    return uint8_t(mode < 20 ? (h | 3) : (h | 1));
  }
  if (mode == 255) return uint8_t(h | 4);
  return 1;
}

bool isGraphicsMode(uint8_t mode, uint16_t architecture) {
  // NEC agents are always treated as being in text modes.
  if (isNecArchitecture(architecture)) return false;
  return (mode >= 4 && mode <= 6) || (mode >= 8 && mode <= 19);
}

// Must run before the exchange starts, since every NEC test reads the architecture stored here.
void startTextMode(ViewSession& s) {
  s.textMode.codePage = s.transport.codePage();
  s.textMode.architecture = uint16_t(s.transport.architecture());
}

void exchangeStep(ViewSession& s) {
  Exchange& x = s.textMode.exchange;
  // The silence clock starts at the first step, so an agent that never answers is measured from
  // the start of the exchange.
  if (!x.answerClockStarted) {
    x.answerClockStarted = true;
    x.lastAnswer = Clock::now();
  }
  // Each step does only one of these actions: give up, initialise, re-initialise or poll.
  if (silentTooLong(s)) {
    giveUp(s, "the agent does not answer");
    return;
  }
  if (!x.initialised) {
    if (!initialise(s)) giveUp(s, "the agent code could not be sent");
    return;
  }
  if (x.reinitialisePending) {
    reinitialise(s);
    return;
  }
  poll(s);
}

}  // namespace zel::remoteview::textmode
