// Runs the text-mode exchange of a session against replies taken from the
// input, as a text-mode agent would send them: each request is answered
// with the next reply (a u16 length and its bytes); when the input is used
// up the agent stops answering. Input: one byte of set-up (bit 0: NEC
// architecture; bit 1: BIOS keyboard stuffing), then the replies.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "gdi/display.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

class ReplyTransport final : public zel::remoteview::ViewTransport {
 public:
  explicit ReplyTransport(std::span<const uint8_t> replies) : replies_(replies) {}
  int32_t receive(std::span<uint8_t>, int32_t) override { return 0; }
  void wakeReceive() override {}
  bool send(std::span<const uint8_t>) override { return true; }
  void reset() override {}
  int32_t osType() override { return 16; }
  int32_t version() override { return 0x800; }
  int32_t protocolType() override { return 3; }
  void resetSecurity() override {}
  int32_t architecture() override { return architecture_; }
  int32_t request(std::span<uint8_t> buffer, int32_t, int32_t replyLimit, int32_t) override {
    if (replies_.size() < 2) return 0;
    const size_t length = replies_[0] | (size_t(replies_[1]) << 8);
    replies_ = replies_.subspan(2);
    const size_t n = std::min({length, replies_.size(), size_t(replyLimit), buffer.size()});
    std::copy_n(replies_.begin(), n, buffer.begin());
    replies_ = replies_.subspan(std::min(length, replies_.size()));
    return int32_t(n);
  }
  int32_t architecture_ = 0;

 private:
  std::span<const uint8_t> replies_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel::remoteview;
  if (size < 1) return 0;
  ReplyTransport transport(std::span<const uint8_t>(data + 1, size - 1));
  transport.architecture_ = (data[0] & 1) ? 0x0200 : 0;
  NullViewHost host;
  ViewSession session(transport, host, zel::gdi::Display::trueColor());
  session.trace.setSink({});
  session.settings.textModeSilenceMs = 0;
  session.settings.biosKeyboardStuffing = (data[0] & 2) != 0;
  session.screen.resizeWindow(Size{64, 32});
  startSession(session);
  // Every reply is used once; a bounded number of steps covers them all.
  for (size_t step = 0; step < size + 16 && sessionLoopStep(session); ++step) {
  }
  return 0;
}
