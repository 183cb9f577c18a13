// The codes of the key and mouse records: virtual-key numbers of the keys the
// forwarding rules name, set-1 scan codes, the key word's release bit, the
// prefix scan codes and the mouse events.
#pragma once

#include <array>
#include <cstdint>

namespace zel::remoteview::input {

// Virtual keys.
inline constexpr uint8_t kVkCancel = 0x03;
inline constexpr uint8_t kVkBack = 0x08;
inline constexpr uint8_t kVkTab = 0x09;
inline constexpr uint8_t kVkClear = 0x0C;
inline constexpr uint8_t kVkReturn = 0x0D;
inline constexpr uint8_t kVkShift = 0x10;
inline constexpr uint8_t kVkControl = 0x11;
inline constexpr uint8_t kVkMenu = 0x12;  // Alt
inline constexpr uint8_t kVkPause = 0x13;
inline constexpr uint8_t kVkCapital = 0x14;
inline constexpr uint8_t kVkKana = 0x15;
inline constexpr uint8_t kVkKanji = 0x19;
inline constexpr uint8_t kVkEscape = 0x1B;
inline constexpr uint8_t kVkConvert = 0x1C;
inline constexpr uint8_t kVkNonConvert = 0x1D;
inline constexpr uint8_t kVkSpace = 0x20;
inline constexpr uint8_t kVkPrior = 0x21;
inline constexpr uint8_t kVkNext = 0x22;
inline constexpr uint8_t kVkEnd = 0x23;
inline constexpr uint8_t kVkHome = 0x24;
inline constexpr uint8_t kVkLeft = 0x25;
inline constexpr uint8_t kVkUp = 0x26;
inline constexpr uint8_t kVkRight = 0x27;
inline constexpr uint8_t kVkDown = 0x28;
inline constexpr uint8_t kVkSnapshot = 0x2C;
inline constexpr uint8_t kVkInsert = 0x2D;
inline constexpr uint8_t kVkDelete = 0x2E;
inline constexpr uint8_t kVkLeftWindows = 0x5B;
inline constexpr uint8_t kVkRightWindows = 0x5C;
inline constexpr uint8_t kVkApps = 0x5D;
inline constexpr uint8_t kVkNumpad0 = 0x60;
inline constexpr uint8_t kVkMultiply = 0x6A;
inline constexpr uint8_t kVkAdd = 0x6B;
inline constexpr uint8_t kVkSubtract = 0x6D;
inline constexpr uint8_t kVkDecimal = 0x6E;
inline constexpr uint8_t kVkDivide = 0x6F;
inline constexpr uint8_t kVkF1 = 0x70;
inline constexpr uint8_t kVkNumLock = 0x90;
inline constexpr uint8_t kVkScroll = 0x91;
inline constexpr uint8_t kVkLeftShift = 0xA0;
inline constexpr uint8_t kVkRightShift = 0xA1;
inline constexpr uint8_t kVkLeftControl = 0xA2;
inline constexpr uint8_t kVkRightControl = 0xA3;
inline constexpr uint8_t kVkLeftMenu = 0xA4;
inline constexpr uint8_t kVkRightMenu = 0xA5;
inline constexpr uint8_t kVkOem1 = 0xBA;  // ;:
inline constexpr uint8_t kVkOemPlus = 0xBB;
inline constexpr uint8_t kVkOemComma = 0xBC;
inline constexpr uint8_t kVkOemMinus = 0xBD;
inline constexpr uint8_t kVkOemPeriod = 0xBE;
inline constexpr uint8_t kVkOem2 = 0xBF;  // /?
inline constexpr uint8_t kVkOem3 = 0xC0;  // `~
inline constexpr uint8_t kVkOem4 = 0xDB;  // [{
inline constexpr uint8_t kVkOem5 = 0xDC;  // \|
inline constexpr uint8_t kVkOem6 = 0xDD;  // ]}
inline constexpr uint8_t kVkOem7 = 0xDE;  // '"
inline constexpr uint8_t kVkOem102 = 0xE2;
inline constexpr uint8_t kVkOemCopy = 0xF2;
inline constexpr uint8_t kVkOemAuto = 0xF3;

// Set-1 make codes the rules name.
inline constexpr uint8_t kScanEscape = 0x01;
inline constexpr uint8_t kScanTab = 0x0F;
inline constexpr uint8_t kScanControl = 0x1D;
inline constexpr uint8_t kScanLeftShift = 0x2A;
inline constexpr uint8_t kScanRightShift = 0x36;
inline constexpr uint8_t kScanAlt = 0x38;
inline constexpr uint8_t kScanCapsLock = 0x3A;
inline constexpr uint8_t kScanNumLock = 0x45;
inline constexpr uint8_t kScanScrollLock = 0x46;
inline constexpr uint8_t kScanInsert = 0x52;
inline constexpr uint8_t kScanLeftWindows = 0x5B;
// The prefix records of extended keys (0xE0) and of the pause key (0xE1).
inline constexpr uint8_t kScanExtendedPrefix = 0xE0;
inline constexpr uint8_t kScanPausePrefix = 0xE1;
// Bit 7 of a scan code marks a release.
inline constexpr uint8_t kScanReleaseBit = 0x80;

// Bit 15 of the key word marks a release.
inline constexpr uint16_t kKeyReleaseBit = 0x8000;

// Modifier bits of the hotkey table and of the modifiers a key arrives with.
inline constexpr uint8_t kModShift = 1;
inline constexpr uint8_t kModControl = 2;
inline constexpr uint8_t kModAlt = 4;
inline constexpr uint8_t kModAny = 8;

// Events of the mouse record.
inline constexpr uint8_t kMouseMove = 1;
inline constexpr uint8_t kMouseLeftDown = 2;
inline constexpr uint8_t kMouseLeftUp = 4;
inline constexpr uint8_t kMouseRightDown = 8;
inline constexpr uint8_t kMouseRightUp = 16;

// The record bytes.
std::array<uint8_t, 4> keyRecord(uint16_t keyWord, uint8_t scanCode);
std::array<uint8_t, 6> mouseRecord(uint8_t event, int16_t x, int16_t y);

}  // namespace zel::remoteview::input
