// The upstream send buffer: records for the agent (keys, mouse, refresh
// requests, session parameters) gathered by any thread and sent by the
// session loop in one message per cycle. Each record kind is appended only
// while the buffer holds less than its own limit, so that every kind keeps
// room; a record that does not fit is dropped without notice. The first
// record gathered after a flush calls the waker, which ends the session
// loop's receive wait so that input leaves at once rather than after it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace zel::remoteview {

class ViewTransport;

enum UpstreamCode : uint8_t {
  UP_KEY = 1,
  UP_MOUSE = 2,
  UP_SESSION_PARAMS = 4,
  UP_REFRESH_RECT = 5,
  UP_REFRESH_ALL = 6,
  UP_BRACKET_END = 7,
  UP_COLOUR_DEPTH = 8,
  UP_CTRL_ALT_DEL = 9,
  UP_SUPPRESS_WALLPAPER = 10,
  UP_CLIPBOARD_ENABLE = 12,
  UP_CLIPBOARD_DATA = 13,
  UP_EOS_LOCK = 14,
};

// The fixed length of a record kind, and the buffer use below which it is
// appended (0 for kinds that do not go through the buffer).
struct UpstreamRule {
  size_t length = 0;
  size_t appendBelow = 0;
};
UpstreamRule upstreamRule(uint8_t code);

class SendBuffer;

// Appends a refresh request (5) for a rectangle of remote coordinates
// (left, top, right, bottom, each kept within 16 bits); returns the
// record's offset, or -1 when it was dropped.
int32_t appendRefreshRect(SendBuffer& buffer, int32_t left, int32_t top, int32_t right,
                          int32_t bottom);

class SendBuffer {
 public:
  static constexpr size_t kCapacity = 2048;

  // Called (outside the lock) whenever an empty buffer takes a record; set
  // before any other thread uses the buffer.
  void setWaker(std::function<void()> waker) { waker_ = std::move(waker); }

  // Appends a whole record (its first byte is the code) when it has the
  // kind's length and the buffer is below the kind's limit. Returns the
  // record's offset, or -1 when it was dropped.
  int32_t append(std::span<const uint8_t> record);
  // Appends several records together or none of them: each must fit its
  // kind's limit at the place it would take. True when all were appended.
  bool appendAll(std::initializer_list<std::span<const uint8_t>> records);
  // A mouse-move record: replaces the pending move when there is one, else
  // is appended (by the mouse record's limit) and becomes the pending move.
  // Returns its offset, or -1 when it was dropped.
  int32_t appendMouseMove(std::span<const uint8_t> record);
  // Sends what was gathered in one message (nothing when empty), then
  // empties the buffer. False when the send failed.
  bool flush(ViewTransport& transport);
  // Takes out every record gathered, in order, and empties the buffer (the
  // text-mode exchange packs them into its requests).
  std::vector<uint8_t> takeAll();
  // Sends a record at once under the same lock (the clipboard record).
  bool sendDirect(ViewTransport& transport, std::span<const uint8_t> record);

  // The pending mouse-move record that later moves replace, or -1.
  int32_t lastMouseMove() const;
  void setLastMouseMove(int32_t offset);
  size_t length() const;
  // Whether records are waiting to be sent; without the lock, for a loop
  // that looks often.
  bool waiting() const { return waiting_.load(std::memory_order_relaxed); }
  std::array<uint8_t, kCapacity> snapshot() const;

 private:
  // Whether `record` is a whole record of its kind that fits at `at`.
  static bool fitsAt(std::span<const uint8_t> record, size_t at);

  // Appends `records` together or none of them, under the lock; returns the
  // first one's offset or -1, and tells whether the buffer was empty.
  int32_t gather(std::initializer_list<std::span<const uint8_t>> records, bool& wasEmpty);
  // Calls the waker when `wasEmpty`; after the lock is released.
  void wakeIf(bool wasEmpty) const;

  std::function<void()> waker_;
  mutable std::mutex mutex_;
  std::array<uint8_t, kCapacity> bytes_{};
  size_t length_ = 0;
  std::atomic<bool> waiting_{false};
  int32_t lastMouseMove_ = -1;
};

}  // namespace zel::remoteview
