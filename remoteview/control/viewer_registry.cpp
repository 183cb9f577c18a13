#include "remoteview/control/viewer_registry.h"

#include <optional>
#include <string>

#include "platform/registry/registry.h"

namespace zel::remoteview {
namespace {

using registry::Hive;

bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool textIs(std::string_view name, std::string_view wanted) {
  const std::optional<std::string> text = registry::readText(Hive::kLocalMachine, kViewerKey, name);
  return text && sameText(*text, wanted);
}

uint32_t number(std::string_view key, std::string_view name) {
  return registry::readNumber(Hive::kLocalMachine, key, name).value_or(0);
}

// A switch read first as a text, then as a number that replaces it: a
// number counts by its value, and a value of any other type reads as its
// type code (a text as 1), so a text of any content counts as set.
bool textOrNumberSet(std::string_view name) {
  const std::optional<registry::Value> value =
      registry::queryValue(Hive::kLocalMachine, kViewerKey, name);
  if (!value) return false;
  if (const std::optional<uint32_t> n = registry::numberFromData(value->type, value->data)) {
    return *n != 0;
  }
  return value->type != registry::type::kNone;
}

}  // namespace

ViewerRegistry readViewerRegistry(bool japaneseCodePage) {
  ViewerRegistry r;
  r.biosKeyboardStuffing = textIs("Keyboard Stuffing Mode", "BIOS");
  r.extendedHerculesCheck = textIs("Extended Hercules Checking", "ON");
  r.textModeAccelerated = textIs("DOS Viewing Accelerated Mode", "ON");
  r.audibleSignal = textIs("Audible Signal", "ON");
  r.force16Colours = textIs("Force 16 Color Mode", "ON");
  r.suppressWallpaper = textOrNumberSet("Suppress Wallpaper");
  r.hotkeysEnabled = !textIs("Hotkeys Enable", "OFF");
  const uint32_t cellX = number(kViewerKey, "Dos Viewing Font Size X");
  const uint32_t cellY = number(kViewerKey, "Dos Viewing Font Size Y");
  r.textCellWidth = cellX != 0 ? cellX : (japaneseCodePage ? 6 : 8);
  r.textCellHeight = cellY != 0 ? cellY : (japaneseCodePage ? 13 : 12);
  if (japaneseCodePage) r.clientKeyboardType = number(kViewerKey, "Client Keyboard Type");
  r.maxPacketSize = number(kViewerKey, "MaxPacketSize");
  r.superMaximized = number(kMainWindowKey, "SuperMaximized") != 0;
  return r;
}

}  // namespace zel::remoteview
