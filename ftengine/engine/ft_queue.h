// FT_QUEUE: the first-in first-out list of received messages that a session
// (its replies) or a transfer (its stream) waits on. The receive thread pushes
// copies of messages; the waiting thread takes them into its own buffer. The
// "data" state is set exactly while at least one message is queued.
//
// Memory stays bounded: a queue with a capacity holds at most that many
// messages. push() then makes the receive thread wait for room, which passes
// the pressure back to the sender (a stream's reader is always draining it,
// or it closes the queue); offer() drops the message instead (a reply queue,
// where nobody waits for a flood of stale replies). A closed queue drops
// everything, so a late message never waits for a reader that has gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace zel::ftengine {

class FtQueue {
 public:
  enum class Wait : std::uint8_t {
    Ready,     // a message is queued
    TimedOut,  // the time passed first
    Woken,     // wake() was called (the reader is to look at its status)
  };
  enum class Take : std::uint8_t {
    Taken,    // copied into the buffer and removed
    Empty,    // nothing queued
    TooLong,  // the first message is longer than the room; it stays queued
  };

  // capacity 0: no limit.
  explicit FtQueue(std::size_t capacity = 0) : capacity_(capacity) {}

  // Appends a copy of the message and wakes the reader; waits for room while
  // the queue is full. Returns false when the queue is closed (the message is
  // dropped).
  bool push(std::span<const std::uint8_t> message);
  // Appends a copy unless the queue is full or closed; returns whether it did.
  bool offer(std::span<const std::uint8_t> message);

  // Copies the first message into buffer (its size is the room) and removes
  // it. length receives the message's length for Taken and TooLong.
  Take take(std::span<std::uint8_t> buffer, std::size_t& length);

  // As take(), but hands the message over in out (whose old content is
  // dropped) instead of copying it, when it is at most room bytes long.
  Take takeMessage(std::vector<std::uint8_t>& out, std::size_t room);

  // Discards every queued message.
  void flush();
  // Discards every queued and every later message and releases waiting
  // pushers.
  void close();

  // Waits until a message is queued, wake() is called or the time has passed.
  Wait waitForData(std::chrono::milliseconds timeout);
  // Ends the current (or the next) wait with Woken.
  void wake();

  bool hasData() const;
  std::size_t size() const;

 private:
  bool full() const { return capacity_ != 0 && messages_.size() >= capacity_; }

  const std::size_t capacity_;
  mutable std::mutex lock_;
  std::condition_variable data_;
  std::condition_variable room_;
  std::deque<std::vector<std::uint8_t>> messages_;
  bool closed_ = false;
  bool woken_ = false;
};

}  // namespace zel::ftengine
