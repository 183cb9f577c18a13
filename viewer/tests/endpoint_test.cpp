// The local endpoint of a viewer: the address query and tool activation as
// another process sends them, and the answer's layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <future>

#include "viewer/external_endpoint.h"
#include "viewer/external_interface.h"

namespace zel::viewer {
namespace {

TEST(ExternalInterface, TheAnswerFillsTheBlockOnlyForARequest) {
  AddressQueryBlock block{};
  block.fill(0xEE);
  AddressQueryBlock unchanged = block;
  answerAddressQuery(block, "10.1.2.3", 0x01020304);
  EXPECT_EQ(block, unchanged) << "first word not 1";

  block.fill(0xEE);
  block[0] = 1;
  block[1] = block[2] = block[3] = 0;
  answerAddressQuery(block, "10.1.2.3", 0x01020304);
  EXPECT_EQ(block[4], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 12)), "10.1.2.3");
  for (size_t i = 12 + 8; i <= 92; ++i)
    EXPECT_EQ(block[i], 0) << i;
  EXPECT_EQ(block[93], 0xEE) << "padding untouched";
  EXPECT_EQ(block[96], 0x04);
  EXPECT_EQ(block[99], 0x01);

  block[0] = 1;
  answerAddressQuery(block, std::string(200, 'h'), 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 12)), std::string(80, 'h'));
}

TEST(ExternalEndpoint, OtherProcessesQueryTheAddressAndActivateTools) {
  std::vector<uint32_t> activated;
  ExternalEndpoint endpoint(
      {[](AddressQueryBlock& block) { answerAddressQuery(block, "127.77.0.2", 4242); },
       [&](uint32_t index) { activated.push_back(index); }});
  ASSERT_TRUE(endpoint.listen());
  EXPECT_EQ(endpoint.path(), viewerEndpointPath(::getpid()));
  const auto listed = listViewerEndpoints();
  EXPECT_NE(std::find(listed.begin(), listed.end(), endpoint.path()), listed.end());

  // The asker blocks; this thread serves the endpoint meanwhile.
  auto query = std::async(std::launch::async, [&] {
    ViewerAddress answer;
    const bool answered = queryViewerAddress(endpoint.path(), answer);
    return std::make_pair(answered, answer);
  });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return query.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
  const auto [answered, answer] = query.get();
  EXPECT_TRUE(answered);
  EXPECT_EQ(answer.address, "127.77.0.2");
  EXPECT_EQ(answer.frameWindow, 4242u);

  auto activation =
      std::async(std::launch::async, [&] { return activateViewerTool(endpoint.path(), 1); });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return activation.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      10000));
  EXPECT_TRUE(activation.get());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !activated.empty(); }, 5000));
  EXPECT_EQ(activated, std::vector<uint32_t>{1});

  // Nobody listens at a path without a viewer.
  ViewerAddress none;
  EXPECT_FALSE(queryViewerAddress(viewerEndpointPath(999999999), none, 500));
}

}  // namespace
}  // namespace zel::viewer
