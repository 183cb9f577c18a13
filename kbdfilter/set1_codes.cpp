#include "kbdfilter/set1_codes.h"

namespace zel::kbd {
namespace {

// The set-1 make code that equals the Linux code below this one.
constexpr uint16_t kPlainCodesEnd = 89;

struct Entry {
  uint16_t linuxCode;
  Set1Key key;
};

constexpr Entry kOthers[] = {
    {96, {0x1C, kKeyE0}},   // keypad Enter
    {97, {0x1D, kKeyE0}},   // right Ctrl
    {98, {0x35, kKeyE0}},   // keypad /
    {99, {0x37, kKeyE0}},   // Print Screen
    {100, {0x38, kKeyE0}},  // right Alt
    {102, {0x47, kKeyE0}},  // Home
    {103, {0x48, kKeyE0}},  // Up
    {104, {0x49, kKeyE0}},  // Page Up
    {105, {0x4B, kKeyE0}},  // Left
    {106, {0x4D, kKeyE0}},  // Right
    {107, {0x4F, kKeyE0}},  // End
    {108, {0x50, kKeyE0}},  // Down
    {109, {0x51, kKeyE0}},  // Page Down
    {110, {0x52, kKeyE0}},  // Insert
    {111, {0x53, kKeyE0}},  // Delete
    {119, {0x45, kKeyE1}},  // Pause
    {125, {0x5B, kKeyE0}},  // left Super (Windows)
    {126, {0x5C, kKeyE0}},  // right Super
    {127, {0x5D, kKeyE0}},  // Menu
    {89, {0x73, 0}},        // Japanese Ro
    {92, {0x79, 0}},        // Henkan
    {93, {0x70, 0}},        // Katakana/Hiragana
    {94, {0x7B, 0}},        // Muhenkan
    {124, {0x7D, 0}},       // Yen
};

}  // namespace

std::optional<Set1Key> set1FromLinux(uint16_t linuxCode) {
  // 85 (Zenkaku/Hankaku) shares 0x29 with the grave key; 84 is unused.
  if (linuxCode == 85) return Set1Key{0x29, 0};
  if (linuxCode > 0 && linuxCode < kPlainCodesEnd && linuxCode != 84) {
    return Set1Key{linuxCode, 0};
  }
  for (const Entry& e : kOthers) {
    if (e.linuxCode == linuxCode) return e.key;
  }
  return std::nullopt;
}

uint16_t linuxFromSet1(uint16_t makeCode, uint16_t prefix) {
  prefix &= kKeyE0 | kKeyE1;
  for (const Entry& e : kOthers) {
    if (e.key.makeCode == makeCode && e.key.prefix == prefix) return e.linuxCode;
  }
  if (prefix == 0 && makeCode > 0 && makeCode < kPlainCodesEnd && makeCode != 84) return makeCode;
  return 0;
}

}  // namespace zel::kbd
