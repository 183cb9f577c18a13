// The control's own texts, by their resource numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace zel::remoteview {

inline constexpr uint32_t kTextTransitioning = 5122;
inline constexpr uint32_t kTextRefreshing = 5116;
inline constexpr uint32_t kTextRefreshingAll = 5115;

// The text of a resource number; empty for an unknown one.
std::string_view viewText(uint32_t number);

}  // namespace zel::remoteview
