// A session of its own for in-process tests of the proxy's pieces, with no
// agent behind it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "proxy/object_namer.h"
#include "proxy/relay_settings.h"
#include "proxy/relay_texts.h"
#include "proxy/session.h"

namespace zel::proxy {

class SessionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = Session::create(shared::ClientAddress::ip({127, 0, 0, 2}, 1761),
                               SessionEnvironment{&namer_, &texts_, RelaySettings{}});
    ASSERT_TRUE(session_);
  }

  ObjectNamer namer_;
  RelayTexts texts_;
  std::unique_ptr<Session> session_;
};

}  // namespace zel::proxy
