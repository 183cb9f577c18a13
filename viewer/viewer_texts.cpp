/*
 * Serves the viewer's texts by number from one text resource that lasts for the whole program.
 * That resource is built on first use from the built-in English table below and the program's
 * directory, which is found through kModuleAnchor. Command texts are stored as two lines, and this
 * file splits them into a prompt and a tooltip. Menu labels sit at a fixed offset from the command
 * id, so both share one numbering. Every returned view points into that resource, which is never
 * freed, so callers may keep the views indefinitely.
 */
#include "viewer/viewer_texts.h"

#include <array>

#include "platform/modules/module_directory.h"
#include "platform/texts/text_resources.h"
#include "viewer/command_ids.h"

namespace zel::viewer {

namespace {

using texts::BuiltinText;
// Maps a command id to its menu label's number by adding 100000; for example, command id 200 gives
// 100200. Labels and command texts stay apart only while command ids lie in 0..99999: id 100000
// would collide with the label of command 0, and a negative id wraps around in the cast.
constexpr uint32_t label(int commandId) {
  return text_number::kMenuLabelBase + static_cast<uint32_t>(commandId);
}
// A command's own text shares the command's number, so the id is used unchanged.
constexpr uint32_t id(int commandId) {
  return static_cast<uint32_t>(commandId);
}

// Holds three groups of texts: fixed numbers, command texts written as "prompt\ntooltip", and menu
// labels in which '&' marks the mnemonic letter. kEndOfSessionLock has only a label here, so its
// prompt and tooltip depend on the catalogue. Placeholders such as %1 and %2 are left for callers
// to fill.
const std::array kBuiltin{
    BuiltinText{text_number::kCaption, "Remote Control"},
    BuiltinText{text_number::kSynopsis, "zelconsole [-Aaddress] [-c\"function\"]"},
    BuiltinText{text_number::kFileMenu, "&File"},
    BuiltinText{text_number::kViewMenu, "&View"},
    BuiltinText{text_number::kToolsMenu, "&Tools"},
    BuiltinText{text_number::kOptionsMenu, "&Options"},
    BuiltinText{text_number::kHelpMenu, "&Help"},
    BuiltinText{text_number::kAboutTitle, "About Remote Control Viewer"},
    BuiltinText{text_number::kAboutProduct, "Remote Control Viewer 8"},
    BuiltinText{text_number::kAboutLine, "Views and drives managed workstations."},
    BuiltinText{text_number::kHotkeyTitle, "Hotkey Settings"},
    BuiltinText{text_number::kHotkeyRefresh, "Refresh viewer:"},
    BuiltinText{text_number::kHotkeyRestart, "Restart viewer:"},
    BuiltinText{text_number::kHotkeyEnable, "Enable hot keys:"},
    BuiltinText{text_number::kHotkeyStop, "Close viewing session:"},
    BuiltinText{text_number::kHotkeyFullScreen, "Full-screen toggle:"},
    BuiltinText{text_number::kHotkeyKeyboard, "Release or capture keyboard:"},
    BuiltinText{text_number::kHotkeyMenu, "Remote View Hot&keys"},
    BuiltinText{text_number::kPerformanceTitle, "Performance Settings"},
    BuiltinText{text_number::kPerformanceGeneral, "General"},
    BuiltinText{text_number::kSuppressWallpaper, "&Suppress client wallpaper"},
    BuiltinText{text_number::kColorReduction, "&Color depth reduction"},
    BuiltinText{text_number::kReductionNone, "None"},
    BuiltinText{text_number::kReductionFull, "Full Reduction"},
    BuiltinText{text_number::kHigherQuality, "(higher quality)"},
    BuiltinText{text_number::kFaster, "(faster)"},
    BuiltinText{text_number::kKeyboardHooked, "KB"},
    BuiltinText{text_number::kKeyboardHookedTip,
                "KB: the keyboard is captured, so system key combinations go to the remote "
                "machine. %1 releases it (and captures it again)."},
    BuiltinText{text_number::kDiagnosticsTitle, "Diagnostics"},
    BuiltinText{text_number::kChatTitle, "Chat"},
    BuiltinText{text_number::kDuplicateHotkey,
                "A duplicate hot key was found.  Please enter a unique hot key."},
    BuiltinText{text_number::kToolbarTitle, "Toolbar"},
    BuiltinText{text_number::kRunLabel, "   Run:"},
    BuiltinText{text_number::kConnectedTitle, "Remote Control - %1  (%2)"},

    BuiltinText{id(command::kSaveSessionMessages), "Save session messages\nSave Messages"},
    BuiltinText{id(command::kExit), "Exit Remote Control Viewer\nExit"},
    BuiltinText{id(command::kToolbar), "Show/Hide Toolbar\nToggle Toolbar"},
    BuiltinText{id(command::kStatusBar), "Show/Hide Status Bar\nToggle Status Bar"},
    BuiltinText{id(command::kRemoteExecuteView),
                "View Remote Execute command line\nRemote Execute"},
    BuiltinText{id(command::kSessionMessages), "Session diagnostic information\nDiagnostics"},
    BuiltinText{id(command::kKeystrokeButtons),
                "Show buttons for special keystroke combinations\nKeystroke Buttons"},
    BuiltinText{id(command::kRemoteControl), "Start/Stop Remote Control session\nRemote Control"},
    BuiltinText{id(command::kChat), "Start/Stop Chat session\nChat"},
    BuiltinText{id(command::kFileTransfer), "Start File Transfer session\nFile Transfer"},
    BuiltinText{id(command::kReboot), "Reboot the remote machine\nReboot"},
    BuiltinText{id(command::kAutoScroll), "Use autoscroll to move screen\nAutoScroll"},
    BuiltinText{id(command::kHotkeySettings), "Hotkey settings\nHotkey Settings"},
    BuiltinText{id(command::kPerformanceSettings), "Performance Settings\nPerformance Settings"},
    BuiltinText{id(command::kBlankClientScreen), "Blank the client screen\nBlank Screen"},
    BuiltinText{id(command::kInputLockout),
                "Lockout client's keyboard and mouse\nKeyboard and Mouse Lockout"},
    BuiltinText{id(command::kSyncClipboards),
                "Synchronize the local clipboard with the remote clipboard\nSynchronize "
                "Clipboards"},
    BuiltinText{id(command::kSendCtrlAltDel),
                "Send Ctrl-Alt-Delete to the remote machine\nSend Ctrl-Alt-Delete"},
    BuiltinText{id(command::kSendAltTab), "Send Alt-Tab to the remote machine\nSend Alt-Tab"},
    BuiltinText{id(command::kSendCtrlEsc), "Send Ctrl-Esc to the remote machine\nSend Ctrl-Esc"},
    BuiltinText{id(command::kHelpTopics), "Help Topics\nHelp Topics"},
    BuiltinText{id(command::kAbout), "About Remote Control Viewer\nAbout"},
    BuiltinText{id(command::kMoveRemoteScreen), "Move Remote Screen\nMove Remote Screen"},
    BuiltinText{id(command::kAddressBox), "Edit remote machine address\nRemote machine address"},
    BuiltinText{id(command::kRecordSession),
                "Record the remote control session into a file\nRecord Session"},
    BuiltinText{id(command::kRecordingSettings),
                "Settings for recording sessions\nRecording Settings"},

    BuiltinText{label(command::kSaveSessionMessages), "&Save Session Messages"},
    BuiltinText{label(command::kExit), "E&xit"},
    BuiltinText{label(command::kToolbar), "&Toolbar"},
    BuiltinText{label(command::kStatusBar), "Status &Bar"},
    BuiltinText{label(command::kRemoteExecuteView), "&Remote Execute"},
    BuiltinText{label(command::kSessionMessages), "&Session Messages"},
    BuiltinText{label(command::kKeystrokeButtons), "Show &Keystroke Buttons"},
    BuiltinText{label(command::kRemoteControl), "&Remote Control"},
    BuiltinText{label(command::kChat), "&Chat"},
    BuiltinText{label(command::kFileTransfer), "&File Transfer"},
    BuiltinText{label(command::kReboot), "R&eboot"},
    BuiltinText{label(command::kAutoScroll), "&AutoScroll"},
    BuiltinText{label(command::kHotkeySettings), "&Hotkey Settings..."},
    BuiltinText{label(command::kPerformanceSettings), "&Performance Settings..."},
    BuiltinText{label(command::kBlankClientScreen), "&Blank Client Screen"},
    BuiltinText{label(command::kInputLockout), "&Keyboard and Mouse Lockout"},
    BuiltinText{label(command::kEndOfSessionLock), "&Lock Client Workstation When Session Ends"},
    BuiltinText{label(command::kSyncClipboards), "&Synchronize Clipboards"},
    BuiltinText{label(command::kSendCtrlAltDel), "Send &Control-Alt-Delete"},
    BuiltinText{label(command::kSendAltTab), "Send Alt-&Tab"},
    BuiltinText{label(command::kSendCtrlEsc), "Send Control-&Esc"},
    BuiltinText{label(command::kHelpTopics), "&Help Topics"},
    BuiltinText{label(command::kAbout), "&About Remote Control Viewer"},
    BuiltinText{label(command::kMoveRemoteScreen), "Move Remote Screen"},
    BuiltinText{label(command::kRecordSession), "Record &Session..."},
    BuiltinText{label(command::kRecordingSettings), "&Recording Settings..."},
};

// Anchors the lookup of the program's directory.
const int kModuleAnchor = 0;

// Builds the resource on the first call only; C++ makes that static initialisation run once even
// across threads. Because nothing deletes it, the string_views handed out below never dangle, even
// during shutdown.
const texts::TextResources& resources() {
  // Never destroyed: texts may be wanted from static destructors.
  static const texts::TextResources* loaded = new texts::TextResources(texts::TextResources::load(
      kBuiltin, modules::moduleDirectory(&kModuleAnchor), "console.dll"));
  return *loaded;
}

// Returns line `index` of `text`, counting from 0, without the newline.
std::string_view line(std::string_view text, int index) {
  // Each pass drops one line and its '\n'. For "Exit Remote Control Viewer\nExit" with index 1,
  // one pass leaves "Exit".
  for (int i = 0; i < index; ++i) {
    const size_t end = text.find('\n');
    // A text with fewer lines than asked for yields an empty view rather than the last line, so a
    // one-line text has no tooltip.
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  // When there is no further '\n', find gives npos and substr takes the rest of the text.
  return text.substr(0, text.find('\n'));
}

}  // namespace

// Looks a number up in the shared resource and loads it first if this is the first call.
std::string_view viewerText(uint32_t number) {
  return resources().text(number);
}

// Gives the status-bar prompt; for a one-line text it is the whole text.
std::string_view commandPrompt(int commandId) {
  return line(viewerText(id(commandId)), 0);
}

// Gives the tooltip: the second line of the command's text, or empty when that text has no second
// line.
std::string_view commandTooltip(int commandId) {
  return line(viewerText(id(commandId)), 1);
}

// Labels are stored whole, with no line splitting; the mnemonic '&' is kept.
std::string_view menuLabel(int commandId) {
  return viewerText(label(commandId));
}

// Copies the path into a std::string the caller owns, unlike the views returned above.
std::string viewerCataloguePath() {
  return resources().cataloguePath().string();
}

}  // namespace zel::viewer
