/*
 * Maps a Qt key event to the virtual key, set-1 scan code and extended flag the agent expects.
 * mapKey first looks the key up in kKeys by the window system's code minus 8. When that fails, it
 * falls back to the Qt key, searching the keypad table first when the keypad modifier is set. The
 * entry it finds is then adjusted: keypad keys choose their digit or navigation virtual key,
 * letters take their virtual key from the Qt key, and Ctrl+Pause becomes a fixed Break record.
 */
#include "remoteview/input/key_map.h"

#include <QtCore/qnamespace.h>

#include "remoteview/input/key_codes.h"

namespace zel::remoteview::input {
namespace {

// Linux input codes of the keys the rules treat apart.
constexpr uint16_t kLinuxPause = 119;

// The arguments come in a different order from PhysicalKey's fields. extended and navigation
// default to off and 0.
constexpr PhysicalKey k(uint16_t code, uint8_t scan, uint8_t vk, int qt, bool extended = false,
                        uint8_t navigation = 0) {
  return PhysicalKey{code, scan, extended, vk, navigation, qt};
}

// clang-format off
constexpr PhysicalKey kKeys[] = {
    // Function row.
    k(1, 0x01, kVkEscape, Qt::Key_Escape),
    k(59, 0x3B, kVkF1, Qt::Key_F1),         k(60, 0x3C, kVkF1 + 1, Qt::Key_F2),
    k(61, 0x3D, kVkF1 + 2, Qt::Key_F3),     k(62, 0x3E, kVkF1 + 3, Qt::Key_F4),
    k(63, 0x3F, kVkF1 + 4, Qt::Key_F5),     k(64, 0x40, kVkF1 + 5, Qt::Key_F6),
    k(65, 0x41, kVkF1 + 6, Qt::Key_F7),     k(66, 0x42, kVkF1 + 7, Qt::Key_F8),
    k(67, 0x43, kVkF1 + 8, Qt::Key_F9),     k(68, 0x44, kVkF1 + 9, Qt::Key_F10),
    k(87, 0x57, kVkF1 + 10, Qt::Key_F11),   k(88, 0x58, kVkF1 + 11, Qt::Key_F12),
    k(99, 0x37, kVkSnapshot, Qt::Key_Print, true),
    k(70, 0x46, kVkScroll, Qt::Key_ScrollLock),
    k(kLinuxPause, 0x45, kVkPause, Qt::Key_Pause),
    // Number row.
    k(41, 0x29, kVkOem3, Qt::Key_QuoteLeft),
    k(2, 0x02, '1', Qt::Key_1), k(3, 0x03, '2', Qt::Key_2), k(4, 0x04, '3', Qt::Key_3),
    k(5, 0x05, '4', Qt::Key_4), k(6, 0x06, '5', Qt::Key_5), k(7, 0x07, '6', Qt::Key_6),
    k(8, 0x08, '7', Qt::Key_7), k(9, 0x09, '8', Qt::Key_8), k(10, 0x0A, '9', Qt::Key_9),
    k(11, 0x0B, '0', Qt::Key_0),
    k(12, 0x0C, kVkOemMinus, Qt::Key_Minus), k(13, 0x0D, kVkOemPlus, Qt::Key_Equal),
    k(14, 0x0E, kVkBack, Qt::Key_Backspace),
    // Top letter row.
    k(15, 0x0F, kVkTab, Qt::Key_Tab),
    k(16, 0x10, 'Q', Qt::Key_Q), k(17, 0x11, 'W', Qt::Key_W), k(18, 0x12, 'E', Qt::Key_E),
    k(19, 0x13, 'R', Qt::Key_R), k(20, 0x14, 'T', Qt::Key_T), k(21, 0x15, 'Y', Qt::Key_Y),
    k(22, 0x16, 'U', Qt::Key_U), k(23, 0x17, 'I', Qt::Key_I), k(24, 0x18, 'O', Qt::Key_O),
    k(25, 0x19, 'P', Qt::Key_P),
    k(26, 0x1A, kVkOem4, Qt::Key_BracketLeft), k(27, 0x1B, kVkOem6, Qt::Key_BracketRight),
    k(43, 0x2B, kVkOem5, Qt::Key_Backslash),
    // Home row.
    k(58, 0x3A, kVkCapital, Qt::Key_CapsLock),
    k(30, 0x1E, 'A', Qt::Key_A), k(31, 0x1F, 'S', Qt::Key_S), k(32, 0x20, 'D', Qt::Key_D),
    k(33, 0x21, 'F', Qt::Key_F), k(34, 0x22, 'G', Qt::Key_G), k(35, 0x23, 'H', Qt::Key_H),
    k(36, 0x24, 'J', Qt::Key_J), k(37, 0x25, 'K', Qt::Key_K), k(38, 0x26, 'L', Qt::Key_L),
    k(39, 0x27, kVkOem1, Qt::Key_Semicolon), k(40, 0x28, kVkOem7, Qt::Key_Apostrophe),
    k(28, 0x1C, kVkReturn, Qt::Key_Return),
    // Bottom letter row.
    k(42, 0x2A, kVkShift, Qt::Key_Shift),
    k(86, 0x56, kVkOem102, Qt::Key_Less),
    k(44, 0x2C, 'Z', Qt::Key_Z), k(45, 0x2D, 'X', Qt::Key_X), k(46, 0x2E, 'C', Qt::Key_C),
    k(47, 0x2F, 'V', Qt::Key_V), k(48, 0x30, 'B', Qt::Key_B), k(49, 0x31, 'N', Qt::Key_N),
    k(50, 0x32, 'M', Qt::Key_M),
    k(51, 0x33, kVkOemComma, Qt::Key_Comma), k(52, 0x34, kVkOemPeriod, Qt::Key_Period),
    k(53, 0x35, kVkOem2, Qt::Key_Slash),
    k(54, 0x36, kVkShift, 0),  // right Shift: found by its code only
    // Space row.
    k(29, 0x1D, kVkControl, Qt::Key_Control),
    k(125, 0x5B, kVkLeftWindows, Qt::Key_Meta, true),
    k(56, 0x38, kVkMenu, Qt::Key_Alt),
    k(57, 0x39, kVkSpace, Qt::Key_Space),
    k(100, 0x38, kVkMenu, Qt::Key_AltGr, true),
    k(126, 0x5C, kVkRightWindows, 0, true),
    k(127, 0x5D, kVkApps, Qt::Key_Menu, true),
    k(97, 0x1D, kVkControl, 0, true),  // right Ctrl
    // Navigation block.
    k(110, 0x52, kVkInsert, Qt::Key_Insert, true), k(102, 0x47, kVkHome, Qt::Key_Home, true),
    k(104, 0x49, kVkPrior, Qt::Key_PageUp, true),  k(111, 0x53, kVkDelete, Qt::Key_Delete, true),
    k(107, 0x4F, kVkEnd, Qt::Key_End, true),       k(109, 0x51, kVkNext, Qt::Key_PageDown, true),
    k(103, 0x48, kVkUp, Qt::Key_Up, true),         k(105, 0x4B, kVkLeft, Qt::Key_Left, true),
    k(108, 0x50, kVkDown, Qt::Key_Down, true),     k(106, 0x4D, kVkRight, Qt::Key_Right, true),
    // Numeric keypad.
    k(69, 0x45, kVkNumLock, Qt::Key_NumLock, true),
    k(98, 0x35, kVkDivide, 0, true),
    k(55, 0x37, kVkMultiply, 0), k(74, 0x4A, kVkSubtract, 0), k(78, 0x4E, kVkAdd, 0),
    k(96, 0x1C, kVkReturn, Qt::Key_Enter, true),
    k(71, 0x47, kVkNumpad0 + 7, 0, false, kVkHome),
    k(72, 0x48, kVkNumpad0 + 8, 0, false, kVkUp),
    k(73, 0x49, kVkNumpad0 + 9, 0, false, kVkPrior),
    k(75, 0x4B, kVkNumpad0 + 4, 0, false, kVkLeft),
    k(76, 0x4C, kVkNumpad0 + 5, 0, false, kVkClear),
    k(77, 0x4D, kVkNumpad0 + 6, 0, false, kVkRight),
    k(79, 0x4F, kVkNumpad0 + 1, 0, false, kVkEnd),
    k(80, 0x50, kVkNumpad0 + 2, 0, false, kVkDown),
    k(81, 0x51, kVkNumpad0 + 3, 0, false, kVkNext),
    k(82, 0x52, kVkNumpad0 + 0, 0, false, kVkInsert),
    k(83, 0x53, kVkDecimal, 0, false, kVkDelete),
    // The Japanese keyboard's own keys.
    k(85, 0x29, kVkOemAuto, Qt::Key_Zenkaku_Hankaku),
    k(89, 0x73, kVkOem102, Qt::Key_Underscore),
    k(92, 0x79, kVkConvert, Qt::Key_Henkan),
    k(93, 0x70, kVkOemCopy, Qt::Key_Hiragana_Katakana),
    k(94, 0x7B, kVkNonConvert, Qt::Key_Muhenkan),
    k(124, 0x7D, kVkOem5, Qt::Key_yen),
};
// clang-format on

// The keypad keys found by their Qt key (with the keypad modifier), on
// either side of Num Lock.
struct KeypadKey {
  // The Qt key reported with the keypad modifier.
  int qtKey;
  // Resolved through kKeys; a code missing there makes this keypad key map to nothing.
  uint16_t linuxCode;
};
// A keypad key appears once per face, because Qt reports a digit or a navigation key depending on
// Num Lock. For example, Key_7 and Key_Home both lead to code 71. Key_Period and Key_Comma both
// lead to the decimal key.
constexpr KeypadKey kKeypadByQtKey[] = {
    {Qt::Key_Slash, 98},  {Qt::Key_Asterisk, 55}, {Qt::Key_Minus, 74},    {Qt::Key_Plus, 78},
    {Qt::Key_Enter, 96},  {Qt::Key_7, 71},        {Qt::Key_Home, 71},     {Qt::Key_8, 72},
    {Qt::Key_Up, 72},     {Qt::Key_9, 73},        {Qt::Key_PageUp, 73},   {Qt::Key_4, 75},
    {Qt::Key_Left, 75},   {Qt::Key_5, 76},        {Qt::Key_Clear, 76},    {Qt::Key_6, 77},
    {Qt::Key_Right, 77},  {Qt::Key_1, 79},        {Qt::Key_End, 79},      {Qt::Key_2, 80},
    {Qt::Key_Down, 80},   {Qt::Key_3, 81},        {Qt::Key_PageDown, 81}, {Qt::Key_0, 82},
    {Qt::Key_Insert, 82}, {Qt::Key_Period, 83},   {Qt::Key_Comma, 83},    {Qt::Key_Delete, 83},
};

// Linear scan in which the first matching entry wins.
const PhysicalKey* byLinuxCode(uint32_t code) {
  for (const PhysicalKey& key : kKeys) {
    if (key.linuxCode == code) return &key;
  }
  return nullptr;
}

// With the keypad modifier, a match in the keypad table returns directly, even if kKeys has no
// entry for that code. Without the modifier, Key_7 finds the number row's '7' instead of keypad 7.
const PhysicalKey* byQtKey(int qtKey, bool keypad) {
  if (keypad) {
    for (const KeypadKey& key : kKeypadByQtKey) {
      if (key.qtKey == qtKey) return byLinuxCode(key.linuxCode);
    }
  }
  // Lowercase ASCII is folded to uppercase so that it matches the letter keys; 'q' (0x71) becomes
  // 'Q' (0x51), which equals Qt::Key_Q.
  if (qtKey >= 'a' && qtKey <= 'z') qtKey -= 'a' - 'A';
  for (const PhysicalKey& key : kKeys) {
    // Entries whose Qt key is 0 are skipped, so right Shift, right Ctrl and right Windows can be
    // found only by their native code.
    if (key.qtKey != 0 && key.qtKey == qtKey) return &key;
  }
  return nullptr;
}

// Qt::Key_0..Key_9 have the same values as ASCII '0'..'9'.
bool isDigitOrSeparator(int qtKey) {
  return (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || qtKey == Qt::Key_Period ||
         qtKey == Qt::Key_Comma;
}

}  // namespace

std::span<const PhysicalKey> physicalKeys() {
  return kKeys;
}

std::optional<MappedKey> mapKey(const KeyIdentity& id) {
  const PhysicalKey* key = nullptr;
  // Codes of 8 or less, including 0 for unknown, skip this lookup. For example, window-system code
  // 38 becomes Linux code 30, which is the 'A' key.
  if (id.nativeScanCode > kWindowSystemCodeOffset) {
    key = byLinuxCode(id.nativeScanCode - kWindowSystemCodeOffset);
  }
  if (key == nullptr) key = byQtKey(id.qtKey, id.keypad);
  // The caller drops keys that map to nothing.
  if (key == nullptr) return std::nullopt;
  MappedKey m{key->virtualKey, key->scanCode, key->extended};
  // The Qt key decides which face applies when one is present. Keypad 7 reporting Key_7 keeps
  // kVkNumpad0 + 7 (0x67), while Key_Home switches to kVkHome. Only when the Qt key is 0 does the
  // local Num Lock state decide.
  if (key->navigationKey != 0) {
    // The keypad's two faces: digits with Num Lock on, navigation keys
    // without it (or with Shift), as the window system says.
    const bool digits = id.qtKey != 0 ? isDigitOrSeparator(id.qtKey) : id.numLock;
    // For a key with two faces, the navigation virtual key replaces the digit.
    if (!digits) m.virtualKey = key->navigationKey;
  } else if (id.qtKey >= Qt::Key_A && id.qtKey <= Qt::Key_Z) {
    // Letters take their virtual key from the layout, as on the agent's side.
    m.virtualKey = uint8_t(id.qtKey);
  }
  // Matches only the Pause entry, whether it was found by code 119 or by Qt::Key_Pause. The whole
  // mapping is replaced, scan code and extended flag included.
  if (key->linuxCode == kLinuxPause && id.control) {
    // Ctrl+Pause is Break.
    m = MappedKey{kVkCancel, kScanScrollLock, true};
  }
  return m;
}

}  // namespace zel::remoteview::input
