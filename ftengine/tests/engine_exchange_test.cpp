// The request/reply exchange against a small in-process peer that answers on
// its own thread, as the host's receive thread would deliver the reply.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ftengine/engine/ft_exchange.h"
#include "ftengine/wire/ft_protocol.h"
#include "ftengine/wire/ft_replies.h"
#include "ftengine/wire/ft_requests.h"
#include "ftengine/wire/ft_status.h"

namespace zel::ftengine {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Answers each request it is sent with the reply the test queued for it, on
// a thread of its own; an empty reply means "stay silent".
class FakePeer {
 public:
  // thread_ is the last member, so it starts only after the lock, queue reference and containers
  // that run() uses have been built. Moving it earlier would let run() touch members that do not
  // exist yet.
  explicit FakePeer(FtQueue& queue) : queue_(queue), thread_([this] { run(); }) {}
  // stop_ is set under the lock so that run()'s wait predicate sees it. Requests still pending at
  // that point get no answer before the join.
  ~FakePeer() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void answerWith(Bytes reply) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_.push_back(std::move(reply));
  }
  // Copies each request and counts it as pending, then returns true so the exchange treats the
  // send as done. The reply itself is pushed later from the peer's thread, never from inside this
  // call.
  SendMessage sender() {
    return [this](std::span<const std::uint8_t> request) {
      std::lock_guard<std::mutex> hold(lock_);
      requests_.emplace_back(request.begin(), request.end());
      ++pending_;
      wake_.notify_all();
      return true;
    };
  }
  // Delivers a message as if it arrived late.
  void deliver(const Bytes& m) { queue_.push(m); }
  std::size_t requestCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_.size();
  }

 private:
  // For each pending request, takes the next queued answer in order. If no answer was queued, or
  // the answer is empty, nothing is pushed, so extra requests also get silence. The lock stays
  // held while pushing into the queue.
  void run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
      wake_.wait(hold, [this] { return stop_ || pending_ > 0; });
      if (stop_) return;
      --pending_;
      Bytes reply;
      if (!answers_.empty()) {
        reply = std::move(answers_.front());
        answers_.pop_front();
      }
      if (!reply.empty()) queue_.push(reply);
    }
  }

  FtQueue& queue_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Bytes> answers_;
  std::vector<Bytes> requests_;
  int pending_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

// Builds a status reply of 11 + extra bytes whose header length field equals that total. With the
// default extra of 1 that is 12 bytes; with extra 2 it is 13, one more than the room the tests
// give.
Bytes statusReply(std::uint8_t op, std::int32_t status, std::size_t extra = 1) {
  Bytes m(11 + extra, 0);
  writeHeader(m, FtHeader{op, static_cast<std::uint16_t>(m.size()), 1, status, 0});
  return m;
}

class Exchange : public ::testing::Test {
 protected:
  // Resets the reply buffer to room zero bytes, sends one delete request through the fake peer,
  // and returns the exchange's status. length_ is left holding the received length.
  std::int32_t run(std::size_t room, std::chrono::milliseconds timeout = 60s) {
    reply_.assign(room, 0);
    return exchange(&queue_, peer_.sender(), encodeDeleteRequest(), reply_, length_, timeout);
  }
  static WireMessage encodeDeleteRequest() { return encodePathRequest(FTM_DELETE, 1, 1, "C:\\x"); }

  FtQueue queue_;
  FakePeer peer_{queue_};
  Bytes reply_;
  std::size_t length_ = 0;
};

TEST_F(Exchange, TakesTheReply) {
  peer_.answerWith(statusReply(132, 5));
  // A 12-byte reply fits a 12-byte room exactly. Decoding those 12 bytes gives back the status 5
  // the peer was told to send.
  ASSERT_EQ(run(12), FT_OK);
  EXPECT_EQ(length_, 12u);
  EXPECT_EQ(decodeStatusReply(std::span(reply_).first(length_), FTM_DELETE), 5);
}

TEST_F(Exchange, ReplyLongerThanRoomIsRefusedAndFlushed) {
  peer_.answerWith(statusReply(132, 0, 2));  // 13 bytes for a room of 12
  EXPECT_EQ(run(12), FTERR_RECEIVE);
  // The oversized reply is flushed as well as refused, so a later exchange cannot take it as its
  // own answer.
  EXPECT_FALSE(queue_.hasData());
}

TEST_F(Exchange, SilenceTimesOutAndALateReplyDoesNotAnswerTheNextRequest) {
  peer_.answerWith({});
  // The first request gets no answer, so after 30 ms it times out. The reply carrying 99 is then
  // pushed straight into the queue before the second request is sent.
  EXPECT_EQ(run(12, 30ms), FTERR_TIMEOUT);
  peer_.deliver(statusReply(132, 99));  // the late answer to the first request
  peer_.answerWith(statusReply(132, 7));
  ASSERT_EQ(run(12), FT_OK);
  // Getting 7 and not 99 shows the exchange throws away what was left queued from the earlier
  // request before it waits for this one.
  EXPECT_EQ(decodeStatusReply(std::span(reply_).first(length_), FTM_DELETE), 7);
  EXPECT_EQ(peer_.requestCount(), 2u);
}

TEST_F(Exchange, AWaitEndedOtherwiseThanByReplyOrTimeOutIsAProtocolFailure) {
  peer_.answerWith({});
  // wake() ends the wait with nothing queued, and the empty answer keeps the peer silent. The wake
  // is therefore the only thing that can end this wait.
  queue_.wake();
  EXPECT_EQ(run(12), FTERR_PROTOCOL);
  EXPECT_EQ(peer_.requestCount(), 1u);
}

// The first call uses its own sender that returns false, so the peer never sees it. The second
// call passes no queue, and its request is not recorded either, which shows it is rejected before
// anything is sent.
TEST_F(Exchange, FailedSendAndMissingQueue) {
  Bytes reply(12);
  std::size_t length = 0;
  EXPECT_EQ(exchange(
                &queue_, [](std::span<const std::uint8_t>) { return false; }, encodeDeleteRequest(),
                reply, length, 60s),
            FTERR_SEND);
  EXPECT_EQ(exchange(nullptr, peer_.sender(), encodeDeleteRequest(), reply, length, 60s),
            FTERR_RECEIVE);
  EXPECT_EQ(peer_.requestCount(), 0u);
}

}  // namespace
}  // namespace zel::ftengine
