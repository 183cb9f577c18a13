// The launcher object through its registration: created by ProgID from
// libzellaunch.so, it starts the viewer (a stand-in that records how it was
// started) with exactly the expected arguments, and refuses every address
// that would add options or reach a shell, starting nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <string>
#include <vector>

#include "launchers/iexec2.h"
#include "launchers/launch_texts.h"
#include "launchers/tests/box_answer.h"
#include "launchers/tests/standin_viewer.h"
#include "platform/components/class_registry.h"
#include "platform/components/component_factory.h"
#include "platform/components/tests/registration_step.h"
#include "platform/registry/tests/registry_dir_fixture.h"

namespace zel::launchers {
namespace {

using testing::answerNextBox;
using testing::SeenBox;
using testing::StandinViewer;

// Each test gets the registry directory of RegistryDirTest, registers libzellaunch.so into it and
// then creates the object by ProgID, so creation depends on registration having run first.
class Exec2LibraryTest : public registry::testing::RegistryDirTest {
 protected:
  void SetUp() override {
    RegistryDirTest::SetUp();
    // The registration step gets the library's path in the test program directory and must exit
    // with 0; otherwise the ProgID lookup below has nothing to find.
    ASSERT_EQ(components::testing::runRegistrationStep(
                  {(components::testing::testProgramDirectory() / "libzellaunch.so").string()}),
              0);
    exec_ = components::create<IExec2>(kProgId);
    ASSERT_TRUE(exec_);
  }
  void TearDown() override {
    // The object is released before the base teardown runs, so no component outlives the registry
    // directory it was created from.
    exec_.reset();
    RegistryDirTest::TearDown();
  }
  components::ComponentPtr<IExec2> exec_;
};

// The versioned and the version-independent ProgID both map to kClassId, and the class key opens
// under its braced class-id string.
TEST_F(Exec2LibraryTest, IsRegisteredUnderItsClassIdAndProgIds) {
  EXPECT_EQ(components::classIdFromProgId("Zellaunch.Exec2.1"), kClassId);
  EXPECT_EQ(components::classIdFromProgId("Zellaunch.Exec2"), kClassId);
  EXPECT_TRUE(components::classKeyOpens("{5C639F55-B0C0-4E69-BDB8-49066AEDB442}"));
  EXPECT_TRUE(components::create<IExec2>("Zellaunch.Exec2"));
}

// For each case the address must come back as one argument joined to -a, for example "pc7:2000"
// gives "-apc7:2000", after the default tool argument, and the viewer must start in scratch_.
TEST_F(Exec2LibraryTest, RemoteIpStartsTheViewerWithTheAddressAsOneArgument) {
  StandinViewer viewer(scratch_);
  struct Case {
    bool ipx;
    const char* address;
  };
  for (const Case& c :
       {Case{false, "10.1.2.3"}, Case{true, "00000001:00A0C9123456"}, Case{false, "pc7:2000"}}) {
    // Preparing before each call makes next() return the start caused by this call alone.
    viewer.prepare();
    const int32_t result = c.ipx ? exec_->RemoteIPX(c.address) : exec_->RemoteIP(c.address);
    ASSERT_EQ(result, components::kSuccess) << c.address;
    const StandinViewer::Start start = viewer.next();
    EXPECT_EQ(start.arguments,
              (std::vector<std::string>{"-c\"remote control\"", std::string("-a") + c.address}));
    EXPECT_EQ(start.directory, scratch_.string());
  }
}

TEST_F(Exec2LibraryTest, TheOtherMethodsStartNothing) {
  StandinViewer viewer(scratch_);
  viewer.prepare();
  // ExecuteApp reports kNotImplemented and RemoteName reports success; the RemoteIP call that
  // follows shows that neither started the viewer.
  EXPECT_EQ(exec_->ExecuteApp("/bin/sh"), kNotImplemented);
  EXPECT_EQ(exec_->RemoteName("pc7"), components::kSuccess);
  // The first start the stand-in reports is the one after them.
  ASSERT_EQ(exec_->RemoteIP("10.9.9.9"), components::kSuccess);
  EXPECT_EQ(viewer.next().arguments,
            (std::vector<std::string>{"-c\"remote control\"", "-a10.9.9.9"}));
}

// Each address adds an option, a shell metacharacter or a newline, or runs to 4096 characters.
TEST_F(Exec2LibraryTest, EveryInjectionAttemptIsRefusedWithABoxAndStartsNothing) {
  StandinViewer viewer(scratch_);
  viewer.prepare();
  for (const std::string& address :
       {std::string("10.1.2.3 -Sevil"), std::string("-Sevil"),
        std::string("10.1.2.3 -c\"File List:x\""), std::string("-L"), std::string("-T1:00"),
        std::string("a;touch x"), std::string("$(id)"), std::string(4096, 'a'),
        std::string("10.1.2.3\n-S")}) {
    SeenBox box;
    // The box is armed before the call because the error box is modal and the call does not return
    // until it is answered.
    answerNextBox(box);
    EXPECT_EQ(exec_->RemoteIP(address.c_str()), components::kInvalidArgument) << address;
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(box.title, "Remote Control Error");
    EXPECT_TRUE(box.text.contains("agent address")) << box.text.toStdString();
  }
  SeenBox box;
  answerNextBox(box);
  // A null address is refused the same way, with a box.
  EXPECT_EQ(exec_->RemoteIPX(nullptr), components::kInvalidArgument);
  ASSERT_EQ(exec_->RemoteIP("10.1.2.4"), components::kSuccess);
  EXPECT_EQ(viewer.next().arguments,
            (std::vector<std::string>{"-c\"remote control\"", "-a10.1.2.4"}));
}

// PATH is pointed at scratch_, so the viewer cannot be found, and kFail comes with the
// cannot-start text.
TEST_F(Exec2LibraryTest, AViewerThatCannotStartGivesText106) {
  // No App Paths entry, and no viewer on the search path.
  const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", scratch_.c_str(), 1);
  SeenBox box;
  answerNextBox(box);
  EXPECT_EQ(exec_->RemoteIP("10.1.2.3"), components::kFail);
  // PATH is restored right after the call and before the checks.
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.title, "Remote Control Error");
  EXPECT_EQ(box.text.toStdString(), cannotStartText("10.1.2.3"));
  // Beyond matching cannotStartText, the text is pinned to its opening line and to the blank line
  // before "Check".
  EXPECT_TRUE(box.text.startsWith("Unable to remote control the machine 10.1.2.3.\n\nCheck"));
}

}  // namespace
}  // namespace zel::launchers
