#include "viewer/container_settings.h"

#include <algorithm>
#include <string>

#include "platform/registry/batch.h"
#include "platform/registry/registry.h"

namespace zel::viewer {

namespace {

using registry::Hive;

uint32_t number(std::string_view name, uint32_t fallback) {
  return readContainerNumber(kContainerKey, name).value_or(fallback);
}

uint8_t lowByte(std::string_view name, uint8_t fallback) {
  return static_cast<uint8_t>(number(name, fallback) & 0xFF);
}

constexpr std::array<std::string_view, 6> kHotkeyNames{"Refresh", "Restart",       "Hotkey Enable",
                                                       "Stop",    "SuperMaximize", "Kbhook"};
// The frame's edges as stored: left, top, right, bottom.
constexpr std::array<std::string_view, 4> kEdgeNames{"x", "y", "width", "height"};

constexpr HotkeyTable kDefaultHotkeys{
    {{0x52, 6}, {0x54, 6}, {0x48, 6}, {0x51, 6}, {0x4D, 6}, {0x31, 6}, {0, 0}}};

}  // namespace

std::optional<uint32_t> readContainerNumber(std::string_view keyPath, std::string_view name) {
  const std::optional<registry::Value> value =
      registry::queryValue(Hive::kLocalMachine, keyPath, name);
  if (!value || (value->type & 4) == 0 || value->data.size() > 4) return std::nullopt;
  uint32_t result = 0;
  for (size_t i = 0; i < value->data.size(); ++i) {
    result |= static_cast<uint32_t>(value->data[i]) << (8 * i);
  }
  return result;
}

ViewerSettings loadViewerSettings() {
  ViewerSettings s;
  s.force16Colors = number("Force 16 Color Mode", s.force16Colors);
  s.suppressWallpaper = number("Suppress Wallpaper", s.suppressWallpaper);
  s.hotkeysEnable = number("Hotkeys enable", s.hotkeysEnable);
  s.autoScroll = number("AutoScroll", s.autoScroll);
  s.blankClientScreen = lowByte("Blank Client Screen", s.blankClientScreen);
  s.inputLockout = lowByte("Keyboard and Mouse Lockout", s.inputLockout);
  s.jpegQuality = number("Jpeg Quality", s.jpegQuality);
  s.colorDepth = lowByte("Color Depth", s.colorDepth);
  s.syncClipboards = number("SyncClipboards", s.syncClipboards);
  s.endOfSessionLock = lowByte("EOSLock", s.endOfSessionLock);
  return s;
}

ViewState loadViewState() {
  ViewState v;
  v.sessionInfoVisible = number("Session Info Visible", 1) != 0;
  v.toolbarVisible = number("Toolbar Visible", 1) != 0;
  v.executeVisible = number("Execute Visible", 1) != 0;
  v.showKeyboardButtons = number("Show Keyboard Buttons", 0) != 0;
  return v;
}

FramePlacement loadFramePlacement(int32_t desktopRight, int32_t desktopBottom) {
  FramePlacement p;
  p.showState = number("style", kShowNormal);
  const std::optional<uint32_t> x = readContainerNumber(kContainerKey, "x");
  if (!x || static_cast<int32_t>(*x) > desktopRight) return p;
  auto y = static_cast<int32_t>(number("y", 0));
  if (y > desktopBottom) y = 0;
  p.rectangle =
      std::array<int32_t, 4>{static_cast<int32_t>(*x), y, static_cast<int32_t>(number("width", 0)),
                             static_cast<int32_t>(number("height", 0))};
  return p;
}

HotkeyTable loadHotkeys() {
  HotkeyTable table = kDefaultHotkeys;
  for (size_t i = 0; i < kHotkeyNames.size(); ++i) {
    const std::string key =
        std::string(kContainerKey) + "\\HOTKEYS\\" + std::string(kHotkeyNames[i]);
    const std::optional<uint32_t> modifiers = readContainerNumber(key, "Key Modifiers");
    const std::optional<uint32_t> code = readContainerNumber(key, "Virtual Key Code");
    if (modifiers && code) {
      table[i] = Hotkey{static_cast<uint8_t>(*code), static_cast<uint8_t>(*modifiers)};
    }
  }
  table[6] = Hotkey{};
  return table;
}

registry::Status saveHotkeys(const HotkeyTable& hotkeys) {
  registry::Batch batch(Hive::kLocalMachine);
  for (size_t i = 0; i < kHotkeyNames.size(); ++i) {
    const std::string key =
        std::string(kContainerKey) + "\\HOTKEYS\\" + std::string(kHotkeyNames[i]);
    batch.writeNumber(key, "Key Modifiers", hotkeys[i].modifiers);
    batch.writeNumber(key, "Virtual Key Code", hotkeys[i].keyCode);
  }
  return batch.commit();
}

uint32_t hotkeySetting(size_t index, const Hotkey& hotkey) {
  return static_cast<uint32_t>(index) * 65536 + hotkey.keyCode * 256u + hotkey.modifiers;
}

registry::Status saveViewerState(const ViewerSettings& s, const ViewState& v,
                                 const FramePlacement& p) {
  registry::Batch batch(Hive::kLocalMachine);
  auto put = [&](std::string_view name, uint32_t value) {
    batch.writeNumber(kContainerKey, name, value);
  };
  put("Force 16 Color Mode", s.force16Colors);
  put("Suppress Wallpaper", s.suppressWallpaper);
  put("AutoScroll", s.autoScroll);
  put("Blank Client Screen", s.blankClientScreen);
  put("Keyboard and Mouse Lockout", s.inputLockout);
  put("Hotkeys enable", s.hotkeysEnable);
  put("Session Info Visible", v.sessionInfoVisible ? 8 : 0);
  put("Toolbar Visible", v.toolbarVisible ? 8 : 0);
  put("Execute Visible", v.executeVisible ? 1 : 0);
  put("Jpeg Quality", s.jpegQuality);
  put("Color Depth", s.colorDepth);
  put("SyncClipboards", s.syncClipboards);
  put("Show Keyboard Buttons", v.showKeyboardButtons ? 8 : 0);
  put("EOSLock", s.endOfSessionLock);
  if (p.showState == kShowNormal && p.rectangle) {
    for (size_t i = 0; i < kEdgeNames.size(); ++i) {
      put(kEdgeNames[i], static_cast<uint32_t>(std::max((*p.rectangle)[i], 0)));
    }
  }
  put("style", p.showState == kShowMinimized ? kShowNormal : p.showState);
  return batch.commit();
}

}  // namespace zel::viewer
