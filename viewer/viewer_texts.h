// The viewer's texts by number, taken from the catalogue in the user's
// language beside the program when one is installed ("<LLL>console.cat").
// A command's text has the id of the command: its first line is the prompt
// shown in the status bar, its second the button's tooltip. Menu titles and
// item labels have numbers of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel::viewer {

namespace text_number {
inline constexpr uint32_t kCaption = 128;
inline constexpr uint32_t kSynopsis = 129;
inline constexpr uint32_t kFileMenu = 130;
inline constexpr uint32_t kViewMenu = 131;
inline constexpr uint32_t kToolsMenu = 132;
inline constexpr uint32_t kOptionsMenu = 133;
inline constexpr uint32_t kHelpMenu = 134;
inline constexpr uint32_t kAboutTitle = 140;
inline constexpr uint32_t kAboutProduct = 141;
inline constexpr uint32_t kAboutLine = 142;
inline constexpr uint32_t kHotkeyTitle = 10300;
inline constexpr uint32_t kHotkeyRefresh = 10310;
inline constexpr uint32_t kHotkeyRestart = 10311;
inline constexpr uint32_t kHotkeyEnable = 10312;
inline constexpr uint32_t kHotkeyStop = 10313;
inline constexpr uint32_t kHotkeyFullScreen = 10314;
inline constexpr uint32_t kHotkeyKeyboard = 10315;
inline constexpr uint32_t kHotkeyMenu = 10316;
inline constexpr uint32_t kKeyboardHookedTip = 61217;
inline constexpr uint32_t kPerformanceTitle = 14300;
inline constexpr uint32_t kPerformanceGeneral = 14301;
inline constexpr uint32_t kSuppressWallpaper = 14302;
inline constexpr uint32_t kColorReduction = 14303;
inline constexpr uint32_t kReductionNone = 14304;
inline constexpr uint32_t kReductionFull = 14305;
inline constexpr uint32_t kHigherQuality = 14306;
inline constexpr uint32_t kFaster = 14307;
inline constexpr uint32_t kKeyboardHooked = 61204;
inline constexpr uint32_t kDiagnosticsTitle = 61205;
inline constexpr uint32_t kChatTitle = 61206;
inline constexpr uint32_t kDuplicateHotkey = 61207;
inline constexpr uint32_t kToolbarTitle = 61212;
inline constexpr uint32_t kRunLabel = 61215;
inline constexpr uint32_t kConnectedTitle = 61216;
// The label of a command's menu item: this plus the command id.
inline constexpr uint32_t kMenuLabelBase = 100000;
}  // namespace text_number

// The text numbered `number`; empty when neither the catalogue nor the
// built-in table has it.
std::string_view viewerText(uint32_t number);
// The first line of a command's text (its prompt), and its second (tooltip).
std::string_view commandPrompt(int commandId);
std::string_view commandTooltip(int commandId);
// The label of a command's menu item.
std::string_view menuLabel(int commandId);

// The catalogue in use; empty with only the built-in texts.
std::string viewerCataloguePath();

}  // namespace zel::viewer
