// The control's own texts, by their resource numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace zel::remoteview {

inline constexpr uint32_t kTextTransitioning = 5122;
inline constexpr uint32_t kTextRefreshing = 5116;
inline constexpr uint32_t kTextRefreshingAll = 5115;
// The control's texts.
inline constexpr uint32_t kTextCaption = 100;
inline constexpr uint32_t kTextTitle = 102;  // "%s": the agent's name
inline constexpr uint32_t kTextNoThread = 107;
inline constexpr uint32_t kTextNotConnected = 109;
inline constexpr uint32_t kTextNeedAddress = 5111;
inline constexpr uint32_t kTextStopping = 5112;
inline constexpr uint32_t kTextInactivityEnd = 5113;
inline constexpr uint32_t kTextHotkeysEnabled = 5118;
inline constexpr uint32_t kTextHotkeysDisabled = 5119;
inline constexpr uint32_t kTextNoCtrlAltDel = 5123;
inline constexpr uint32_t kTextQuit = 5124;  // "%s": the agent's name
inline constexpr uint32_t kTextKeyboardFilter = 5125;
inline constexpr uint32_t kTextUnsupportedVideoMode = 5114;
// A text-mode exchange that cannot go on (no request link, or the agent
// stopped answering).
inline constexpr uint32_t kTextTextModeLost = 5140;

// The text of a resource number; empty for an unknown one.
std::string_view viewText(uint32_t number);

}  // namespace zel::remoteview
