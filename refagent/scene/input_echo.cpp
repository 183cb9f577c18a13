/*
 * Splits each upstream message from the console into records by a fixed length table, keeps the
 * newest of them with their arrival time, and echoes key presses as typed text on the console's
 * screen. On the view link's thread, onMessage hands each record to the observer, then, under
 * mutex_, feeds key records to type and sets redrawDue_. The redraw thread in redrawLoop waits for
 * redrawDue_, clears it and calls redraw, which draws the tail of typed_ as a run-length section
 * and sends it. All shared state sits behind mutex_, and changed_ wakes both the redraw thread and
 * waitFor callers.
 */
#include "refagent/scene/input_echo.h"

#include <algorithm>
#include <array>

namespace zel::refagent::scene {
namespace {

constexpr uint8_t kKey = 1;
constexpr uint8_t kSessionParams = 4;
constexpr uint8_t kRefreshAll = 6;
constexpr uint16_t kReleaseBit = 0x8000;
constexpr uint8_t kPrefixE0 = 0xE0;
constexpr uint8_t kPrefixE1 = 0xE1;
constexpr uint16_t kLineSlot = 40;
constexpr size_t kPiece = 8000;
constexpr size_t kLongestLine = 120;

// The console's upstream records and their lengths, as the agent reads them.
size_t recordLength(uint8_t code) {
  switch (code) {
    case 1:
      return 4;  // key
    case 2:
      return 6;  // mouse
    case 4:
      return 67;  // session parameters
    case 5:
      return 9;  // refresh a rectangle
    case 6:
    case 7:
    case 9:
      return 1;  // refresh all, bracket end, Ctrl+Alt+Del
    case 8:
      return 5;  // colour depth
    case 10:
    case 12:
    case 14:
      return 2;  // wallpaper, clipboard on/off, lock at the end
    default:
      return 0;
  }
}

// The character a US keyboard types for a virtual key, or 0.
char characterOf(uint8_t vk, bool shifted, bool capsLock) {
  // A letter is upper case when exactly one of shift and caps lock is on, so shift with caps lock
  // on types lower case.
  if (vk >= 'A' && vk <= 'Z') return char(shifted != capsLock ? vk : vk - 'A' + 'a');
  // A shifted digit indexes the string, so shifted '2' gives '@'.
  if (vk >= '0' && vk <= '9') return shifted ? ")!@#$%^&*("[vk - '0'] : char(vk);
  if (vk >= 0x60 && vk <= 0x69) return char('0' + vk - 0x60);  // keypad digits
  struct Pair {
    uint8_t vk;
    char plain;
    char shift;
  };
  // Keypad operator entries have the same character in both columns, so shift does not change
  // them.
  static constexpr Pair kPairs[] = {
      {0x20, ' ', ' '}, {0xBA, ';', ':'},  {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'},
      {0xBE, '.', '>'}, {0xBF, '/', '?'},  {0xC0, '`', '~'}, {0xDB, '[', '{'}, {0xDC, '\\', '|'},
      {0xDD, ']', '}'}, {0xDE, '\'', '"'}, {0x6A, '*', '*'}, {0x6B, '+', '+'}, {0x6D, '-', '-'},
      {0x6E, '.', '.'}, {0x6F, '/', '/'}};
  for (const Pair& p : kPairs) {
    if (p.vk == vk) return shifted ? p.shift : p.plain;
  }
  return 0;
}

}  // namespace

std::vector<std::vector<uint8_t>> splitUpstream(std::span<const uint8_t> body) {
  std::vector<std::vector<uint8_t>> out;
  for (size_t at = 0; at < body.size();) {
    const size_t n = recordLength(body[at]);
    // Splitting stops at an unknown code or at a record cut short by the end of the body, and the
    // rest of the body is dropped. For example, {1,a,b,c,6} gives two records and {1,a,b} gives
    // none.
    if (n == 0 || n > body.size() - at) break;
    out.emplace_back(body.begin() + long(at), body.begin() + long(at + n));
    at += n;
  }
  return out;
}

// The redraw thread starts here, before attach. Until a link is set, redraw returns without
// drawing.
InputEcho::InputEcho(Box line) : line_(line), font_(line.bottom - line.top - 3) {
  redrawer_ = std::thread([this] { redrawLoop(); });
}

InputEcho::~InputEcho() {
  stop();
}

void InputEcho::attach(AgentViewLink& link) {
  {
    std::lock_guard lock(mutex_);
    link_ = &link;
  }
  // link_ is set before the observer is registered, so the first message's redraw already finds
  // the link.
  link.addChannelObserver(0, [this](const ViewMessage& m, AgentViewLink&) { onMessage(m); });
}

void InputEcho::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Joining also waits for a redraw that is in the middle of its send.
  if (redrawer_.joinable()) redrawer_.join();
}

void InputEcho::setRecordObserver(std::function<void(const UpstreamRecord&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void InputEcho::onMessage(const ViewMessage& message) {
  const auto now = std::chrono::steady_clock::now();
  // The observer is copied under the lock and called without it, so it may call records() or
  // typed(); mutex_ is not recursive.
  std::function<void(const UpstreamRecord&)> observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  for (std::vector<uint8_t>& bytes : splitUpstream(message.body)) {
    UpstreamRecord record{std::move(bytes), now};
    if (observer) observer(record);
    std::lock_guard lock(mutex_);
    // type is reached only for code 1 records, which splitUpstream guarantees are 4 bytes long. A
    // line change asks for a redraw now, while session parameters or refresh-all push it
    // kRedrawAfterScene later.
    if (record.code() == kKey && type(record.bytes)) {
      redrawDue_ = now;
    } else if (record.code() == kSessionParams || record.code() == kRefreshAll) {
      redrawDue_ = now + kRedrawAfterScene;
    }
    records_.push_back(std::move(record));
    // Past kKeptRecords, the oldest record is dropped.
    if (records_.size() > kKeptRecords) records_.pop_front();
  }
  changed_.notify_all();
}

bool InputEcho::type(const std::vector<uint8_t>& key) {
  // Bytes 1 and 2 form a little-endian word whose low byte is the virtual key and whose bit 15
  // marks a release; byte 3 is the scan byte.
  const uint16_t word = uint16_t(key[1] | (key[2] << 8));
  const uint8_t scan = key[3];
  if (scan == kPrefixE0 || scan == kPrefixE1) return false;
  const bool release = (word & kReleaseBit) != 0;
  const auto vk = uint8_t(word);
  if (vk == 0x10) {
    ((scan & 0x7F) == 0x36 ? rightShift_ : leftShift_) = !release;
    return false;
  }
  // Every other key acts only on press.
  if (release) return false;
  switch (vk) {
    case 0x14:
      capsLock_ = !capsLock_;
      return false;
    case 0x08:
      // A backspace on an empty line reports no change, so it schedules no redraw.
      if (typed_.empty()) return false;
      typed_.pop_back();
      return true;
    case 0x0D:
    case 0x1B:
      typed_.clear();
      return true;
    default:
      break;
  }
  const char c = characterOf(vk, leftShift_ || rightShift_, capsLock_);
  if (c == 0) return false;
  typed_.push_back(c);
  // Only the last kLongestLine characters are kept.
  if (typed_.size() > kLongestLine) typed_.erase(0, typed_.size() - kLongestLine);
  return true;
}

void InputEcho::redrawLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!redrawDue_) {
      changed_.wait(lock);
      continue;
    }
    // The predicate is true only once stopping_ is set. A timeout or a wake-up falls through to
    // the check below.
    if (changed_.wait_until(lock, *redrawDue_, [&] { return stopping_; })) break;
    // redrawDue_ may have been cleared or moved later while waiting, in which case the loop waits
    // again.
    if (!redrawDue_ || std::chrono::steady_clock::now() < *redrawDue_) continue;
    redrawDue_.reset();
    // The lock is released during redraw so the link thread can keep recording; redraw takes the
    // lock itself for its copies.
    lock.unlock();
    redraw();
    lock.lock();
  }
}

void InputEcho::redraw() {
  std::string text;
  AgentViewLink* link = nullptr;
  {
    std::lock_guard lock(mutex_);
    text = typed_;
    link = link_;
  }
  if (link == nullptr) return;
  const int width = line_.right - line_.left;
  const int height = line_.bottom - line_.top;
  if (width <= 0 || height <= 0) return;
  // Only the end of a line too long for the window is shown.
  const size_t fits = size_t(std::max(1, width / std::max(1, (height - 3) * 6 / 10) - 1));
  if (text.size() > fits) text.erase(0, text.size() - fits);
  std::vector<uint8_t> picture = font_.line(text, width, height);
  const Bytes rle = rle8(picture, uint16_t(width), uint16_t(height));
  const std::array<std::array<uint8_t, 4>, 2> colours = {{{250, 250, 250, 0}, {48, 40, 40, 0}}};
  Bytes body =
      rleSection(kLineSlot, uint16_t(width), int16_t(height), colours, uint32_t(rle.size()));
  // The run-length data goes in kPiece-byte pieces placed at the line's top-left, all appended
  // after the section order in one message.
  for (const Bytes& bits : rleSectionBits(uint8_t(kLineSlot), rle, line_.left, line_.top, kPiece))
    body.insert(body.end(), bits.begin(), bits.end());
  // Only sends that report success are counted.
  if (link->send(body)) {
    std::lock_guard lock(mutex_);
    ++redraws_;
  }
  // The notify lets waitFor callers check again after a redraw.
  changed_.notify_all();
}

std::vector<UpstreamRecord> InputEcho::records() const {
  std::lock_guard lock(mutex_);
  return {records_.begin(), records_.end()};
}

std::string InputEcho::typed() const {
  std::lock_guard lock(mutex_);
  return typed_;
}

uint32_t InputEcho::redraws() const {
  std::lock_guard lock(mutex_);
  return redraws_;
}

bool InputEcho::waitFor(const std::function<bool(const std::vector<UpstreamRecord>&)>& condition,
                        std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The records are copied each time the predicate is checked. condition runs with mutex_ held, so
  // it must not call this object's locking methods.
  return changed_.wait_for(lock, timeout, [&] {
    const std::vector<UpstreamRecord> all(records_.begin(), records_.end());
    return condition(all);
  });
}

}  // namespace zel::refagent::scene
