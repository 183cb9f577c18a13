// The TCP view link's reading against a session's queues, with the test as
// the agent on a loopback socket: bodies that arrive in pieces after the
// link has taken a node for them are read straight into it, what follows
// them in the same receive is kept, and a body cut off by the link's end or
// by its channel closing gives its node back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/kernel/wait.h"
#include "proxy/session.h"
#include "proxy/tests/session_fixture.h"
#include "proxy/view_link.h"
#include "proxy/view_routing.h"
#include "shared/request_codes.h"
#include "shared/view_frame.h"

namespace zel::proxy {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

constexpr uint32_t kGenerousMs = 20000;

// A body for channel 1 of `size` bytes whose payload tells where it is.
Bytes channelBody(size_t size, uint8_t seed) {
  Bytes body(size);
  for (size_t i = 0; i < size; ++i)
    body[i] = static_cast<uint8_t>(seed + i / 251);
  body[0] = kRoutingByte;
  body[1] = static_cast<uint8_t>(size);
  body[2] = static_cast<uint8_t>(size >> 8);
  body[3] = 1;
  return body;
}

Bytes frame(const Bytes& body) {
  Bytes out;
  EXPECT_TRUE(shared::appendViewFrame(body, 0, out));
  return out;
}

// Hands the link's bodies to a real session and lets the test wait until the
// link has taken a node for a body, that is until it reads the rest of that
// body straight into the node.
class SessionHost : public ViewLinkHost {
 public:
  explicit SessionHost(Session& session) : session_(session) {}

  bool remoteViewOpen() const override { return false; }
  void deliverFromAgent(std::span<const uint8_t> body, const FlowWaitContext&) override {
    session_.deliverFromAgent(body);
  }
  std::optional<PendingMessage> reserveFromAgent(std::span<const uint8_t> head,
                                                 const FlowWaitContext& flow) override {
    RoutedBody routed = routeViewBody(head);
    std::optional<PendingMessage> pending;
    if (routed.kind == RoutedBody::Kind::kChannel) {
      pending = session_.reserveMessage(routed.channel, &flow);
    }
    std::lock_guard lock(mutex_);
    ++reserved_;
    changed_.notify_all();
    return pending;
  }
  void commitFromAgent(PendingMessage pending, size_t length,
                       const FlowWaitContext& flow) override {
    session_.commitMessage(std::move(pending), length, &flow);
  }
  void abandonFromAgent(PendingMessage pending) override {
    session_.abandonMessage(std::move(pending));
  }
  void viewLinkLost() override {
    std::lock_guard lock(mutex_);
    lost_ = true;
    changed_.notify_all();
  }

  int reserved() {
    std::lock_guard lock(mutex_);
    return reserved_;
  }
  bool waitReserved(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return reserved_ >= count; });
  }
  bool waitLost() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return lost_; });
  }

 private:
  Session& session_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int reserved_ = 0;
  bool lost_ = false;
};

class ViewLinkReading : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(session_->openChannel(1, 1));
    host_ = std::make_unique<SessionHost>(*session_);
    protection_ = std::make_unique<ViewProtection>(session_->area(), nullptr);

    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener_, 1), 0);
    ASSERT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size), 0);

    ViewLinkParts parts;
    parts.area = &session_->area();
    parts.host = host_.get();
    parts.protection = protection_.get();
    parts.log = &session_->log();
    parts.texts = &texts_;
    link_ = std::make_unique<TcpViewLink>(parts);
    ASSERT_TRUE(link_->open(shared::ClientAddress::ip({127, 0, 0, 1}, ntohs(address.sin_port))));
    agent_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(agent_, 0);
  }

  void TearDown() override {
    link_.reset();
    if (agent_ >= 0) close(agent_);
    if (listener_ >= 0) close(listener_);
  }

  void write(std::span<const uint8_t> bytes) {
    ASSERT_EQ(send(agent_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

  // The next message of channel 1 once its semaphore announces one.
  Bytes next() {
    kernel::Handle semaphore = session_->area().receiveSemaphore[1];
    if (kernel::wait_one(semaphore, kGenerousMs).status != kernel::WaitStatus::kSignalled) {
      return {};
    }
    return receive(1).second;
  }

  std::unique_ptr<SessionHost> host_;
  std::unique_ptr<ViewProtection> protection_;
  std::unique_ptr<TcpViewLink> link_;
  int listener_ = -1;
  int agent_ = -1;
};

TEST_F(ViewLinkReading, BodiesArrivingInPiecesAreReadIntoTheirNodesAndWhatFollowsIsKept) {
  // Each body's frame goes out as its header with `first` bytes of the
  // body; once the link has taken a node for it, the rest goes out in
  // `pieces`, the last one together with the next body's whole frame.
  struct Case {
    const char* name;
    size_t size;
    size_t first;
    int pieces;
  };
  const Case cases[] = {
      {"largest body, head only first", shared::kViewMaxBody, kRoutingHeadSize, 5},
      {"32 KB, some of it first", 32768, 1000, 3},
      {"just over the head", kRoutingHeadSize + 1, kRoutingHeadSize, 1},
      {"all but the last byte first", 60000, 59999, 1},
  };
  uint8_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes body = channelBody(c.size, seed++);
    const Bytes follower = channelBody(300 + c.size % 97, seed++);
    const Bytes framed = frame(body);
    const size_t split = shared::kViewHeaderSize + c.first;
    const int reserved = host_->reserved();
    write(std::span(framed).first(split));
    ASSERT_TRUE(host_->waitReserved(reserved + 1));

    const size_t rest = framed.size() - split;
    size_t sent = split;
    for (int piece = 1; piece <= c.pieces; ++piece) {
      size_t take = piece == c.pieces ? framed.size() - sent : rest / c.pieces;
      Bytes bytes(framed.begin() + static_cast<ptrdiff_t>(sent),
                  framed.begin() + static_cast<ptrdiff_t>(sent + take));
      sent += take;
      if (piece == c.pieces) {
        const Bytes next = frame(follower);
        bytes.insert(bytes.end(), next.begin(), next.end());
      }
      write(bytes);
    }
    EXPECT_EQ(next(), body);
    EXPECT_EQ(next(), follower);
  }
  EXPECT_EQ(session_->area().pendingCount, 0);
}

TEST_F(ViewLinkReading, BodyCutOffGivesItsNodeBack) {
  // By the link's end, or by its channel closing while the body is read.
  for (bool closeChannel : {false, true}) {
    SCOPED_TRACE(closeChannel ? "channel closed" : "link ended");
    if (closeChannel) {
      TearDown();
      SetUp();
    }
    const size_t pooled = session_->pool().size();
    const Bytes framed = frame(channelBody(40000, 9));
    const int reserved = host_->reserved();
    write(std::span(framed).first(shared::kViewHeaderSize + 500));
    ASSERT_TRUE(host_->waitReserved(reserved + 1));
    EXPECT_EQ(session_->pool().size(), pooled - 1);
    if (closeChannel) {
      session_->closeChannel(1);
      write(std::span(framed).subspan(shared::kViewHeaderSize + 500));
      shutdown(agent_, SHUT_WR);
    } else {
      write(std::span(framed).subspan(shared::kViewHeaderSize + 500, 1000));
      shutdown(agent_, SHUT_RDWR);
    }
    ASSERT_TRUE(host_->waitLost());
    EXPECT_EQ(session_->pool().size(), pooled);
    EXPECT_EQ(session_->area().pendingCount, 0);
  }
}

}  // namespace
}  // namespace zel::proxy
