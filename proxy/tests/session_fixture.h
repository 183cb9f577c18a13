// A session of its own for in-process tests of the proxy's pieces, with no
// agent behind it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "proxy/object_namer.h"
#include "proxy/relay_settings.h"
#include "proxy/relay_texts.h"
#include "proxy/session.h"
#include "shared/request_codes.h"

namespace zel::proxy {

class SessionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = Session::create(shared::ClientAddress::ip({127, 0, 0, 2}, 1761),
                               SessionEnvironment{&namer_, &texts_, RelaySettings{}});
    ASSERT_TRUE(session_);
  }

  // The next entry of a channel through the receive request: its length and
  // body (a notification has a length of 0 or less and no body; 1000 stands
  // for a request that did not succeed).
  std::pair<int32_t, std::vector<uint8_t>> receive(int channel) {
    shared::SessionArea& area = session_->area();
    area.code = shared::session_request::kReceive;
    area.data.receive.channel = channel;
    session_->handleRequest();
    int32_t length = area.data.receiveReply.length;
    std::vector<uint8_t> body;
    if (area.code == shared::session_status::kOk && length > 0)
      body.assign(area.data.receiveReply.message, area.data.receiveReply.message + length);
    return {area.code == shared::session_status::kOk ? length : 1000, body};
  }

  ObjectNamer namer_;
  RelayTexts texts_;
  std::unique_ptr<Session> session_;
};

}  // namespace zel::proxy
