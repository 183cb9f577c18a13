// The zel:// link handler and the zellaunch command: links and addresses
// start the viewer (a stand-in that records its arguments) with exactly the
// expected arguments after the operator's confirmation; hostile ones are
// refused with a message and start nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "launchers/confirmed_launch.h"
#include "launchers/tests/box_answer.h"
#include "launchers/tests/standin_viewer.h"
#include "launchers/trusted_addresses.h"
#include "platform/components/tests/registration_step.h"
#include "platform/registry/tests/registry_dir_fixture.h"

namespace zel::launchers {
namespace {

using components::testing::exitCodeOf;
using components::testing::startBuildProgram;
using testing::answerNextBox;
using testing::SeenBox;
using testing::StandinViewer;

class UrlHandlerTest : public testing::StandinViewerTest {
 protected:
  // The handler's exit code for `url`, run in this process.
  static int open(const std::string& url) {
    std::optional<int> code;
    openLaunchUrl(url, [&code](int exitCode) { code = exitCode; });
    if (!code) (void)QTest::qWaitFor([&code] { return code.has_value(); }, 60000);
    return code.value_or(-1);
  }
  static int runZellaunch(const std::vector<std::string>& arguments) {
    return exitCodeOf(startBuildProgram("zellaunch", arguments));
  }
};

TEST_F(UrlHandlerTest, HostileLinksAreRefusedWithABoxAndStartNothing) {
  ASSERT_TRUE(trustAddress("10.1.2.3"));
  for (const std::string& url : std::vector<std::string>{
           "zel://10.1.2.3%20-Sevil", "zel://-Sevil", "zel://10.1.2.3+-L",
           "zel://10.1.2.3?tool=chat%22%20-c%22File+List:x", "zel://10.1.2.3%00-S",
           "zel://a%3Btouch%20x", "http://10.1.2.3", "file:///bin/sh",
           "zel://" + std::string(3000, 'a'), "zel://10.1.2.3/../../bin/sh"}) {
    SeenBox box;
    answerNextBox(box);
    EXPECT_EQ(open(url), 2) << url;
    EXPECT_TRUE(box.shown) << url;
    EXPECT_EQ(box.title, "Remote Control Error");
  }
  EXPECT_EQ(open("zel://10.1.2.3/?tool=Chat"), 0);
  EXPECT_EQ(viewer_->next().arguments, (std::vector<std::string>{"-c\"chat\"", "-a10.1.2.3"}));
}

TEST_F(UrlHandlerTest, AnUntrustedAddressWaitsForTheOperator) {
  std::optional<int> code;
  openLaunchUrl("zel://10.1.2.5", [&code](int exitCode) { code = exitCode; });
  EXPECT_FALSE(code);
  ASSERT_NE(testing::focusedInModal(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(code.has_value(), 60000);
  EXPECT_EQ(*code, 1);
  EXPECT_FALSE(isTrustedAddress("10.1.2.5"));

  code.reset();
  openLaunchUrl("zel://10.1.2.5?tool=file+transfer", [&code](int exitCode) { code = exitCode; });
  ASSERT_NE(testing::focusedInModal(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(code.has_value(), 60000);
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(viewer_->next().arguments,
            (std::vector<std::string>{"-c\"file transfer\"", "-a10.1.2.5"}));
  // Connecting once does not trust the address for the next time.
  EXPECT_FALSE(isTrustedAddress("10.1.2.5"));
}

TEST_F(UrlHandlerTest, TheHandlerProgramStartsTheViewerForATrustedLink) {
  ASSERT_TRUE(trustAddress("127.0.0.2"));
  EXPECT_EQ(runZellaunch({"--url", "zel://127.0.0.2"}), 0);
  EXPECT_EQ(viewer_->next().arguments,
            (std::vector<std::string>{"-c\"remote control\"", "-a127.0.0.2"}));
}

TEST_F(UrlHandlerTest, TheCommandStartsTheViewerAndRefusesOptionsInTheAddress) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"10.1.2.3 -Sevil"},
                                             {"-Sevil"},
                                             {"--", "-L"},
                                             {"a;id"},
                                             {"--tool", "evil", "pc7"},
                                             {"--tool", "chat -S", "pc7"},
                                             {"pc7", "pc8"},
                                             {},
                                             {"--bogus"}}) {
    EXPECT_EQ(runZellaunch(arguments), 2);
  }
  EXPECT_EQ(runZellaunch({"--tool", "Reboot", "pc7:2000"}), 0);
  EXPECT_EQ(viewer_->next().arguments, (std::vector<std::string>{"-c\"reboot\"", "-apc7:2000"}));
  EXPECT_EQ(runZellaunch({"--help"}), 0);
  EXPECT_EQ(runZellaunch({"--version"}), 0);
}

}  // namespace
}  // namespace zel::launchers
