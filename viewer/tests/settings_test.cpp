// The viewer's registry values: numbers taken only from number types,
// defaults, the order and form in which they are written, the pane and
// toolbar places, and the recent address list.
#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_dir_fixture.h"
#include "viewer/container_settings.h"
#include "viewer/pane_placement.h"
#include "viewer/recent_list.h"

namespace zel::viewer {
namespace {

using registry::Hive;

class SettingsTest : public registry::testing::RegistryDirTest {
 protected:
  void putNumber(std::string_view name, uint32_t value, std::string_view key = kContainerKey) {
    ASSERT_EQ(registry::writeNumber(Hive::kLocalMachine, key, name, value), registry::Status::kOk);
  }
  void putRaw(std::string_view name, uint32_t type, std::vector<uint8_t> data) {
    ASSERT_EQ(registry::setValue(Hive::kLocalMachine, kContainerKey, name, type, data),
              registry::Status::kOk);
  }
};

TEST_F(SettingsTest, DefaultsWithoutTheKey) {
  const ViewerSettings s = loadViewerSettings();
  EXPECT_EQ(s.autoScroll, 1u);
  EXPECT_EQ(s.colorDepth, 255);
  EXPECT_EQ(s.syncClipboards, 1u);
  EXPECT_EQ(s.hotkeysEnable, 1u);
  EXPECT_EQ(s.blankClientScreen, 0);
  const ViewState v = loadViewState();
  EXPECT_TRUE(v.sessionInfoVisible && v.toolbarVisible && v.executeVisible);
  EXPECT_FALSE(v.showKeyboardButtons);
  const HotkeyTable hotkeys = loadHotkeys();
  EXPECT_EQ(hotkeys[0].keyCode, 0x52);
  EXPECT_EQ(hotkeys[0].modifiers, 6);
  EXPECT_EQ(hotkeys[4].keyCode, 0x4D);
  EXPECT_EQ(hotkeys[6].keyCode, 0);
  EXPECT_EQ(hotkeySetting(3, hotkeys[3]), 3u * 65536 + 0x51 * 256 + 6);
}

TEST_F(SettingsTest, NumbersAreReadOnlyFromNumberTypes) {
  putNumber("Color Depth", 0x104);  // kept to its low byte
  putRaw("AutoScroll", registry::type::kString, {'0', 0});
  putRaw("Jpeg Quality", 5, {7, 0, 0, 0});  // a big-endian number type has bit 2 too
  putRaw("SyncClipboards", registry::type::kDword, {0, 0, 0, 0, 0});  // too long
  putRaw("Suppress Wallpaper", registry::type::kDword, {1});          // short is read
  const ViewerSettings s = loadViewerSettings();
  EXPECT_EQ(s.colorDepth, 4);
  EXPECT_EQ(s.autoScroll, 1u) << "text is ignored";
  EXPECT_EQ(s.jpegQuality, 7u);
  EXPECT_EQ(s.syncClipboards, 1u);
  EXPECT_EQ(s.suppressWallpaper, 1u);
}

TEST_F(SettingsTest, SavingWritesEveryValueAndThePlacementOfANormalFrame) {
  ViewerSettings s;
  s.blankClientScreen = 1;
  ViewState v;
  v.showKeyboardButtons = true;
  v.executeVisible = false;
  FramePlacement p;
  p.rectangle = std::array<int32_t, 4>{10, 20, 810, 620};
  saveViewerState(s, v, p);
  auto read = [](std::string_view name) {
    return registry::readNumber(Hive::kLocalMachine, kContainerKey, name);
  };
  EXPECT_EQ(read("Blank Client Screen"), 1u);
  EXPECT_EQ(read("Session Info Visible"), 8u);
  EXPECT_EQ(read("Show Keyboard Buttons"), 8u);
  EXPECT_EQ(read("Execute Visible"), 0u);
  EXPECT_EQ(read("Color Depth"), 255u);
  EXPECT_EQ(read("x"), 10u);
  EXPECT_EQ(read("height"), 620u);
  EXPECT_EQ(read("style"), 1u);
  // The values are written in their fixed order.
  const auto key = registry::Key::open(Hive::kLocalMachine, kContainerKey);
  ASSERT_TRUE(key);
  std::vector<std::string> names;
  for (const auto& value : key->values())
    names.push_back(value.name);
  const std::vector<std::string> expected{"Force 16 Color Mode",
                                          "Suppress Wallpaper",
                                          "AutoScroll",
                                          "Blank Client Screen",
                                          "Keyboard and Mouse Lockout",
                                          "Hotkeys enable",
                                          "Session Info Visible",
                                          "Toolbar Visible",
                                          "Execute Visible",
                                          "Jpeg Quality",
                                          "Color Depth",
                                          "SyncClipboards",
                                          "Show Keyboard Buttons",
                                          "EOSLock",
                                          "x",
                                          "y",
                                          "width",
                                          "height",
                                          "style"};
  EXPECT_EQ(names, expected);

  // Maximised: the edges stay those of the last normal frame.
  p.showState = kShowMaximized;
  p.rectangle = std::array<int32_t, 4>{0, 0, 1920, 1080};
  saveViewerState(s, v, p);
  EXPECT_EQ(read("x"), 10u);
  EXPECT_EQ(read("style"), 3u);
  const FramePlacement back = loadFramePlacement(1919, 1079);
  EXPECT_EQ(back.showState, kShowMaximized);
  ASSERT_TRUE(back.rectangle.has_value());
  EXPECT_EQ((*back.rectangle)[2], 810);
  // Minimised is written as normal.
  p.showState = kShowMinimized;
  saveViewerState(s, v, p);
  EXPECT_EQ(read("style"), 1u);
}

TEST_F(SettingsTest, EdgesLeftOfOrAboveTheDesktopAreSavedAsZero) {
  FramePlacement p;
  p.rectangle = std::array<int32_t, 4>{-1, -30, 700, 500};
  ASSERT_EQ(saveViewerState(ViewerSettings{}, ViewState{}, p), registry::Status::kOk);
  auto read = [](std::string_view name) {
    return registry::readNumber(Hive::kLocalMachine, kContainerKey, name);
  };
  EXPECT_EQ(read("x"), 0u) << "never 4294967295";
  EXPECT_EQ(read("y"), 0u);
  EXPECT_EQ(read("width"), 700u);
  EXPECT_EQ(read("height"), 500u);
}

TEST_F(SettingsTest, APlacementOffTheDesktopIsNotTaken) {
  EXPECT_FALSE(loadFramePlacement(1023, 767).rectangle.has_value()) << "missing x";
  putNumber("x", 2000);
  EXPECT_FALSE(loadFramePlacement(1023, 767).rectangle.has_value());
  putNumber("x", 100);
  putNumber("y", 5000);
  const FramePlacement p = loadFramePlacement(1023, 767);
  ASSERT_TRUE(p.rectangle.has_value());
  EXPECT_EQ((*p.rectangle)[1], 0);
}

TEST_F(SettingsTest, SavedHotkeysNeedBothValues) {
  const std::string refresh = std::string(kContainerKey) + "\\HOTKEYS\\Refresh";
  putNumber("Key Modifiers", 3, refresh);
  putNumber("Virtual Key Code", 0x70, refresh);
  const std::string stop = std::string(kContainerKey) + "\\HOTKEYS\\Stop";
  putNumber("Key Modifiers", 1, stop);
  const HotkeyTable hotkeys = loadHotkeys();
  EXPECT_EQ(hotkeys[0].keyCode, 0x70);
  EXPECT_EQ(hotkeys[0].modifiers, 3);
  EXPECT_EQ(hotkeys[3].keyCode, 0x51) << "the default";
}

TEST_F(SettingsTest, PanePlacementsAreCheckedAgainstDesktopAndFrame) {
  const Size desktop{1600, 1200};
  const Size client{800, 600};
  const PanePlacement fresh =
      loadPanePlacement("Session Info", dock_site::kBottom, desktop, client);
  EXPECT_TRUE(fresh.docked);
  EXPECT_EQ(fresh.dockSite, dock_site::kBottom);
  EXPECT_EQ(fresh.dockedSize.width, 200);
  EXPECT_EQ(fresh.dockedSize.height, 150);

  PanePlacement saved;
  saved.docked = false;
  saved.x = 5000;
  saved.y = 40;
  saved.dockSite = dock_site::kLeft;
  saved.dockedSize = Size{0, 900};
  saved.floatingSize = Size{300, 5000};
  savePanePlacement("Session Info", saved);
  const PanePlacement back = loadPanePlacement("Session Info", dock_site::kBottom, desktop, client);
  EXPECT_FALSE(back.docked);
  EXPECT_EQ(back.x, 0) << "off the desktop";
  EXPECT_EQ(back.y, 40);
  EXPECT_EQ(back.dockSite, dock_site::kLeft);
  EXPECT_EQ(back.dockedSize.width, 200);
  EXPECT_EQ(back.dockedSize.height, 150);
  EXPECT_EQ(back.floatingSize.width, 300);
  EXPECT_EQ(back.floatingSize.height, 300);

  putNumber("DockID", 12345, std::string(kContainerKey) + "\\Chat");
  EXPECT_EQ(loadPanePlacement("Chat", dock_site::kLeft, desktop, client).dockSite,
            dock_site::kLeft);

  saveToolbarPlacement(ToolbarPlacement{false, 30, 4000});
  const ToolbarPlacement toolbar = loadToolbarPlacement(desktop);
  EXPECT_FALSE(toolbar.docked);
  EXPECT_EQ(toolbar.x, 30);
  EXPECT_EQ(toolbar.y, 0);
}

TEST_F(SettingsTest, TheRecentListKeepsTenMostRecentFirst) {
  std::vector<std::string> list;
  for (int i = 1; i <= 11; ++i)
    addRecentEntry(list, "host" + std::to_string(i));
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "host11");
  EXPECT_EQ(list.back(), "host2") << "the oldest went";
  addRecentEntry(list, "HOST5");
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "HOST5") << "moved to the top, not added twice";
  EXPECT_EQ(std::count(list.begin(), list.end(), "host5"), 0);

  // A longer list written by hand is loaded whole and shrinks at the next
  // addition.
  std::vector<std::string> fifteen;
  for (int i = 0; i < 15; ++i)
    fifteen.push_back("a" + std::to_string(i));
  ASSERT_EQ(registry::writeMultiText(Hive::kLocalMachine, kContainerKey, "Addresses", fifteen),
            registry::Status::kOk);
  std::vector<std::string> loaded = loadRecentList(kContainerKey, "Addresses");
  EXPECT_EQ(loaded.size(), 15u);
  addRecentEntry(loaded, "new");
  EXPECT_EQ(loaded.size(), 10u);
  saveRecentList(kContainerKey, "Addresses", loaded);
  EXPECT_EQ(loadRecentList(kContainerKey, "Addresses"), loaded);
}

}  // namespace
}  // namespace zel::viewer
