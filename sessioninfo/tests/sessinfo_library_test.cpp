// libzelstats.so as a host uses it: registered by its registration step,
// created by ProgID, talking to the real transport and proxy.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QTest>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/components/class_registry.h"
#include "platform/components/component_factory.h"
#include "platform/registry/tests/registry_dir_fixture.h"
#include "sessioninfo/isessinfo.h"
#include "transport/zellink.h"

extern char** environ;

namespace zel::sessinfo {
namespace {

std::filesystem::path programDirectory() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

int registrationStep(const std::vector<std::string>& arguments) {
  const std::string program = (programDirectory() / "zelregsvr").string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class Recorder final : public IsessinfoEvents {
 public:
  void SessionStarted(int32_t state) override { started.push_back(state); }
  void SessionEnded() override { ++ended; }
  std::vector<int32_t> started;
  int ended = 0;
};

class SessinfoLibraryTest : public registry::testing::RegistryDirTest {
 protected:
  void SetUp() override {
    RegistryDirTest::SetUp();
    ASSERT_EQ(registrationStep({(programDirectory() / "libzelstats.so").string()}), 0);
  }
};

TEST_F(SessinfoLibraryTest, TheRegistrationNamesTheClassAndItsLibrary) {
  EXPECT_TRUE(components::classKeyOpens(kClassId));
  EXPECT_EQ(components::classIdFromProgId("Zelstats.SessInfo.1"), kClassId);
  EXPECT_EQ(components::classIdFromProgId(kVersionIndependentProgId), kClassId);
  EXPECT_EQ(components::serverLibraryOf(kClassId)->filename(), "libzelstats.so");
  ASSERT_EQ(registrationStep({"-u", (programDirectory() / "libzelstats.so").string()}), 0);
  EXPECT_FALSE(components::classKeyOpens(kClassId));
  EXPECT_FALSE(components::create<Isessinfo>(kProgId)) << "absent without an error";
}

TEST_F(SessinfoLibraryTest, AnAddressWithoutAgentReportsTheTransportsFailure) {
  auto control = components::create<Isessinfo>("Zelstats.SessInfo.1");
  ASSERT_TRUE(control);
  QWidget* widget = control->widget();
  ASSERT_NE(widget, nullptr);
  widget->resize(400, 200);
  widget->show();
  Recorder events;
  const uint32_t cookie = control->Advise(&events);
  // Nothing listens on this loopback address.
  control->SetClientAddress(0, "127.77.5.9");
  control->StartSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !events.started.empty(); }, 60000));
  EXPECT_EQ(events.started, std::vector<int32_t>{ZEL_ERR_NO_AGENT});
  char address[64];
  control->GetClientAddress(address, sizeof address);
  EXPECT_STREQ(address, "127.77.5.9");
  control->Unadvise(cookie);
  control.reset();
}

}  // namespace
}  // namespace zel::sessinfo
