// libzelplugin.so loaded and driven as a browser drives a plug-in: its entry
// points, its instances and streams; an embedded object for the viewer
// starts it (a stand-in that records its arguments) once the operator
// confirms, and every other object is refused with a box and starts nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include "launchers/plugin/plugin_api.h"
#include "launchers/tests/box_answer.h"
#include "launchers/tests/standin_viewer.h"
#include "launchers/trusted_addresses.h"
#include "platform/components/tests/registration_step.h"
#include "platform/modules/library.h"
#include "platform/registry/tests/registry_dir_fixture.h"

namespace zel::launchers {
namespace {

using testing::answerNextBox;
using testing::SeenBox;
using testing::StandinViewer;

using GetEntryPoints = int16_t(PluginFunctions*);
using Initialize = int16_t(BrowserFunctions*);
using Shutdown = int16_t();
using GetMimeDescription = const char*();

// When set, allocate returns null the way a failing browser memAlloc would, and newInstance must
// then answer kPluginOutOfMemoryError.
bool failAllocations = false;
void* allocate(uint32_t size) {
  return failAllocations ? nullptr : std::malloc(size);
}
void release(void* pointer) {
  std::free(pointer);
}

// The attributes of one embed tag, as the browser passes them.
struct Tag {
  // names[i] pairs with values[i]; embed passes both as argn and argv with names.size() as argc,
  // so the two vectors must be the same length.
  std::vector<std::string> names;
  std::vector<std::string> values;
};

// SetUp fills plugin_ through NP_GetEntryPoints and hands browser_ to NP_Initialize, which keeps a
// pointer to it. TearDown calls NP_Shutdown, which cancels pending confirmations and drops that
// pointer before browser_ is destroyed.
class PluginHostTest : public testing::StandinViewerTest {
 protected:
  void SetUp() override {
    StandinViewerTest::SetUp();
    ASSERT_TRUE(plugin().loaded()) << plugin().error();
    getEntryPoints_ = plugin().function<GetEntryPoints>("NP_GetEntryPoints");
    initialize_ = plugin().function<Initialize>("NP_Initialize");
    shutdown_ = plugin().function<Shutdown>("NP_Shutdown");
    // Any missing export stops the test before the tables are used.
    ASSERT_TRUE(getEntryPoints_ && initialize_ && shutdown_);
    ASSERT_EQ(getEntryPoints_(&plugin_), kPluginNoError);
    ASSERT_EQ(initialize_(&browser_), kPluginNoError);
  }
  void TearDown() override {
    // shutdown_ stays null when SetUp stopped before finding it.
    if (shutdown_ != nullptr) shutdown_();
    StandinViewerTest::TearDown();
  }

  // Creates an instance for the tag, as a page that embeds it does, and
  // destroys it again.
  int16_t embed(const Tag& tag) {
    // The char pointers point into the tag's strings and stay valid while the tag lives.
    // const_cast is needed only because the interface takes char*.
    std::vector<char*> names;
    std::vector<char*> values;
    for (const std::string& name : tag.names)
      names.push_back(const_cast<char*>(name.c_str()));
    for (const std::string& value : tag.values)
      values.push_back(const_cast<char*>(value.c_str()));
    PluginInstance instance{nullptr, nullptr};
    // Attributes are parsed and any refusal box is shown inside this call; newInstance returns
    // kPluginNoError even for a refused tag.
    const int16_t result = plugin_.newInstance("application/x-Omrex-Exec-Helper", &instance, 1,
                                               static_cast<int16_t>(names.size()), names.data(),
                                               values.data(), nullptr);
    if (result == kPluginNoError) {
      // The handle value is only stored by setWindow, never used.
      PluginWindow window{reinterpret_cast<void*>(0x1234), 0, 0, 100, 20};
      EXPECT_EQ(plugin_.setWindow(&instance, &window), kPluginNoError);
      // destroy runs the InstanceData destructor and frees it through release, while a
      // confirmation dialog it opened can stay up afterwards.
      EXPECT_EQ(plugin_.destroy(&instance, nullptr), kPluginNoError);
    }
    return result;
  }

  // Loaded once and kept until the process ends, as a browser keeps its
  // plug-ins (what the library allocated stays reachable from it).
  static const modules::Library& plugin() {
    // The pointer is never deleted, so the library is never unloaded during the run.
    static const auto* library = new modules::Library(
        modules::Library::load(components::testing::testProgramDirectory(), "libzelplugin.so"));
    return *library;
  }
  GetEntryPoints* getEntryPoints_ = nullptr;
  Initialize* initialize_ = nullptr;
  Shutdown* shutdown_ = nullptr;
  PluginFunctions plugin_{};
  // 0x0013 >> 8 is 0, the one major version NP_Initialize accepts.
  BrowserFunctions browser_{sizeof(BrowserFunctions), 0x0013, &allocate, &release};
};

TEST_F(PluginHostTest, EntryPointsTablesAndStreams) {
  EXPECT_EQ(getEntryPoints_(nullptr), kPluginInvalidFunctableError);
  EXPECT_EQ(initialize_(nullptr), kPluginInvalidFunctableError);
  // 0x0100 >> 8 is 1, so this table is refused.
  BrowserFunctions newer{sizeof(BrowserFunctions), 0x0100, &allocate, &release};
  EXPECT_EQ(initialize_(&newer), kPluginIncompatibleVersionError);
  auto* mime = plugin().function<GetMimeDescription>("NP_GetMIMEDescription");
  ASSERT_NE(mime, nullptr);
  EXPECT_STREQ(mime(), "application/x-Omrex-Exec-Helper:neh:Netscape Execution Helper (*.neh)");

  // The null instance is checked before any allocation is attempted.
  EXPECT_EQ(plugin_.newInstance("application/x-Omrex-Exec-Helper", nullptr, 1, 0, nullptr, nullptr,
                                nullptr),
            kPluginInvalidInstanceError);
  failAllocations = true;
  PluginInstance instance{nullptr, nullptr};
  EXPECT_EQ(plugin_.newInstance("application/x-Omrex-Exec-Helper", &instance, 1, 0, nullptr,
                                nullptr, nullptr),
            kPluginOutOfMemoryError);
  failAllocations = false;

  char data[64] = {};
  uint16_t streamType = 0;
  SeenBox box;  // an object without attributes names no program
  answerNextBox(box);
  // With no attributes, the parse fails, the box shows, and the instance is still created.
  ASSERT_EQ(plugin_.newInstance("application/x-Omrex-Exec-Helper", &instance, 1, 0, nullptr,
                                nullptr, nullptr),
            kPluginNoError);
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.title, "Zelplugin Error");
  EXPECT_EQ(plugin_.newStream(&instance, "text/plain", nullptr, 0, &streamType), kPluginNoError);
  // writeReady offers a positive amount and write reports the whole 64 bytes as taken, so the
  // browser sees the stream consumed.
  EXPECT_GT(plugin_.writeReady(&instance, nullptr), 0);
  EXPECT_EQ(plugin_.write(&instance, nullptr, 0, sizeof data, data), 64);
  EXPECT_EQ(plugin_.destroyStream(&instance, nullptr, 0), kPluginNoError);
  EXPECT_EQ(plugin_.destroy(&instance, nullptr), kPluginNoError);
  // destroy clears pluginData whether or not memory was freed.
  EXPECT_EQ(instance.pluginData, nullptr);
}

TEST_F(PluginHostTest, AViewerTagStartsTheViewerAfterTheOperatorConfirms) {
  // CMDLINE as the tag's first attribute is taken like any other.
  const Tag tag{
      {"CMDLINE", "TYPE", "PARAMS"},
      {"zelconsole.exe", "application/x-Omrex-Exec-Helper", "-c\"remote control\" -a10.1.2.3"}};
  EXPECT_EQ(embed(tag), kPluginNoError);
  // The confirmation dialog is still shown after embed has returned; Return on its focused widget
  // connects.
  ASSERT_NE(testing::focusedInModal(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(viewer_->next().arguments,
            (std::vector<std::string>{"-c\"remote control\"", "-a10.1.2.3"}));
}

// The address is trusted, so an accepted tag would start at once without a dialog; each tag below
// must instead show the error box.
TEST_F(PluginHostTest, EveryOtherTagIsRefusedAndStartsNothing) {
  ASSERT_TRUE(trustAddress("10.1.2.3"));
  const std::string type = "application/x-Omrex-Exec-Helper";
  // Refused are: another program, an extra option, a tool other than those allowed, shell text, a
  // %VAR%, a second -a, -L, empty PARAMS, REGKEY, a value of 10 + 300 = 310 characters (over 259),
  // and a relative path to the viewer.
  const std::vector<Tag> tags = {
      {{"TYPE", "CMDLINE", "PARAMS"}, {type, "/bin/sh", "-c id"}},
      {{"TYPE", "cmdline", "params"}, {type, "zelconsole.exe", "-a10.1.2.3 -Sevil"}},
      {{"TYPE", "CMDLINE", "PARAMS"}, {type, "zelconsole.exe", "-c\"File List:x\" -a10.1.2.3"}},
      {{"TYPE", "CMDLINE", "PARAMS"}, {type, "zelconsole.exe", "-a$(id)"}},
      {{"TYPE", "CMDLINE", "PARAMS"}, {type, "zelconsole.exe", "-a%HOME%"}},
      {{"TYPE", "CMDLINE", "PARAMS"}, {type, "zelconsole.exe", "-a10.1.2.3 -a10.1.2.4"}},
      {{"TYPE", "CMDLINE", "PARAMS"}, {type, "zelconsole.exe", "-L -a10.1.2.3"}},
      {{"TYPE", "CMDLINE", "PARAMS"}, {type, "zelconsole.exe", ""}},
      {{"TYPE", "REGKEY", "CMDLINE", "PARAMS"},
       {type, "SOFTWARE\\Tools", "\\prog.exe", "-a10.1.2.3"}},
      {{"TYPE", "CMDLINE", "PARAMS"},
       {type, "zelconsole.exe", "-a10.1.2.3" + std::string(300, ' ')}},
      {{"TYPE", "CMDLINE", "PARAMS"}, {type, "../zelconsole.exe", "-a10.1.2.3"}},
  };
  for (const Tag& tag : tags) {
    SeenBox box;
    answerNextBox(box);
    EXPECT_EQ(embed(tag), kPluginNoError);
    // The last value identifies the tag that failed to show a box.
    EXPECT_TRUE(box.shown) << tag.values.back();
    EXPECT_EQ(box.title, "Zelplugin Error");
  }
  // The first start the stand-in reports is this one.
  EXPECT_EQ(
      embed({{"TYPE", "CMDLINE", "PARAMS"}, {type, "ZELCONSOLE.EXE", "/a10.1.2.3 /c\"chat\""}}),
      kPluginNoError);
  // An upper-case name and options marked with '/' are accepted, and the arguments come out as -c
  // first and then -a, whatever their order in PARAMS.
  EXPECT_EQ(viewer_->next().arguments, (std::vector<std::string>{"-c\"chat\"", "-a10.1.2.3"}));
}

}  // namespace
}  // namespace zel::launchers
